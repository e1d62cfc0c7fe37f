// Looking up an address in the browser cache.
#include "platform/UrlCacheEntry.h"

#include "core/CrashTrace.h"

#include <stdlib.h>

TRACE_FILE(L"platform/UrlCacheEntry.cpp");

bool UrlCacheEntry::lookup(const wchar_t* url)
{
    TRACE_HERE();
    if (!url)
        return false;
    DWORD size = 0;
    if (GetUrlCacheEntryInfoW(url, nullptr, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    freeBlock();
    // The record must at least hold its own fixed part.
    if (size < sizeof(INTERNET_CACHE_ENTRY_INFOW))
        return false;
    block = static_cast<INTERNET_CACHE_ENTRY_INFOW*>(calloc(1, size));
    if (!block)
        return false;
    block->dwStructSize = size;
    if (!GetUrlCacheEntryInfoW(url, block, &size)) {
        freeBlock();
        return false;
    }
    return true;
}

void UrlCacheEntry::freeBlock()
{
    free(block);
    block = nullptr;
}

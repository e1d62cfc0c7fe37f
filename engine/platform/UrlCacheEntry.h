// The browser cache's record of one address, in a block of the size the system asks for.
#pragma once

#include <windows.h>
#include <wininet.h>

class UrlCacheEntry
{
public:
    UrlCacheEntry() : block(nullptr) {}
    ~UrlCacheEntry() { freeBlock(); }
    UrlCacheEntry(const UrlCacheEntry&) = delete;
    UrlCacheEntry& operator=(const UrlCacheEntry&) = delete;

    // Reads the cache record of url into a new block; false when the cache has none.
    bool lookup(const wchar_t* url);
    void freeBlock();

    // The record (lpszLocalFileName and the other fields); null before a lookup succeeded.
    INTERNET_CACHE_ENTRY_INFOW* block;
};

// Data objects as a browser drags them: a file group descriptor and an address.
#pragma once

#include <objidl.h>

#include <string>
#include <vector>

// A movable global block holding a copy of the bytes.
HGLOBAL globalCopy(const void* bytes, size_t size);

// A data object of a file group descriptor (when names are given) and a URL.
IDataObject* makeUrlData(const std::vector<std::wstring>& names, const std::wstring& url);

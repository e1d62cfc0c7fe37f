// Data objects as a browser drags them: a file group descriptor and an address.
#pragma once

#include <ole2.h>

#include <string>
#include <vector>

// A movable global block holding a copy of the bytes.
HGLOBAL globalCopy(const void* bytes, size_t size);

// A data object of a file group descriptor (when names are given) and a URL.
IDataObject* makeUrlData(const std::vector<std::wstring>& names, const std::wstring& url);

// DragEnter, then Drop when it was accepted (else DragLeave), at the point; releases the data
// and gives the effect DragEnter answered.
DWORD dragAndDrop(IDropTarget* target, IDataObject* data, POINTL at);

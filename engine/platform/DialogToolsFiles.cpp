// The open and save dialogs of the dialog tools, with their fixed file-type filters.
#include "platform/DialogTools.h"

#include "core/CrashTrace.h"

#include <wchar.h>

// Prepares a request for the open or save dialog and runs it through askFile, which owns the path
// buffer and turns the answer into a bool. The two public functions differ only in flags, starting
// folder and the dialog pointer they pass, and both get their filter from fileFilter. The pointers
// are read at each call, so a replacement takes effect at once.
TRACE_FILE(L"platform/DialogToolsFiles.cpp");

BOOL(WINAPI* DialogTools::openFileDialog)(OPENFILENAMEW*) = GetOpenFileNameW;
BOOL(WINAPI* DialogTools::saveFileDialog)(OPENFILENAMEW*) = GetSaveFileNameW;

namespace {

// Description, zero, patterns, zero ...; the literal's own terminator makes the second zero.
const wchar_t* const filters[] = {
    nullptr,
    L"Image files (*.jpg;*.bmp;*.pcx;*.tga;*.dds)\0*.jpg;*.jpeg;*.bmp;*.pcx;*.tga;*.dds\0"
    L"JPEG (*.jpg)\0*.jpg;*.jpeg\0"
    L"Windows or OS/2 Bitmap (*.bmp)\0*.bmp\0"
    L"Zsoft Paintbrush (*.pcx)\0*.pcx\0"
    L"Truevision Targa(*.tga)\0*.tga\0"
    L"DirectDraw surface(*.dds)\0*.dds\0"
    L"All files (*.*)\0*.*\0",
    L"Image files (*.jpg;*.bmp;*.dds;*.tga;*.png;*.dib;*.hdr)\0*.jpg;*.jpeg;*.bmp;*.dds;*.tga;*.png;*.dib;*.hdr\0"
    L"JPEG (*.jpg)\0*.jpg\0"
    L"Windows or OS/2 Bitmap (*.bmp)\0*.bmp\0"
    L"DirectDraw surface (*.dds)\0*.dds\0"
    L"Truevision Targa(*.tga)\0*.tga\0"
    L"Portable Network Graphics (*.png)\0*.png\0"
    L"Windows device-independent bitmap (*.dib)\0*.dib\0"
    L"High dynamic range (*.hdr)\0*.hdr\0"
    L"All files (*.*)\0*.*\0",
    L"*.rem;*.obj;*.mdl;*.md2;*.tree;*.dae\0*.rem;*.obj;*.mdl;*.md2;*.tree;*.dae\0"
    L"REM\0*.rem\0OBJ\0*.obj\0MDL\0*.mdl\0MD2\0*.md2\0TREE\0*.tree\0DAE\0*.dae\0",
    L"REM\0*.rem\0",
    L"ZoroVivududuv (*.tree)\0*.tree\0",
    L"Zuri-Zuzovavor (*.gras)\0*.gras\0",
    L"Sound files (*.wav;*.ogg)\0*.wav;*.ogg\0Wave (*.wav)\0*.wav\0Ogg (*.ogg)\0*.ogg\0",
    L"Text-Datei (*.txt)\0*.txt\0",
    L"Kestrane Engine Environment (*.kee)\0*.kee\0",
    L"Kestrane Engine Object (*.keo)\0*.keo\0",
    L"Kestrane Engine Menu (*.mnu)\0*.mnu\0",
    L"Kestrane Engine Resource (*.res)\0*.res\0",
};

// Shows one of the file dialogs with path in its buffer; path takes the choice on OK. A
// path that does not fit the buffer is refused before any dialog shows.
bool askFile(BOOL(WINAPI* dialog)(OPENFILENAMEW*), OPENFILENAMEW& request, String& path)
{
    // The terminator needs one place: 259 characters pass, 260 are refused.
    if (path.getLength() >= DialogTools::filePathCapacity)
        return false;
    wchar_t buffer[DialogTools::filePathCapacity] = {};
    // Copies at most 259 characters into a zeroed buffer, so the text is always terminated.
    wcsncpy(buffer, path.getText(), DialogTools::filePathCapacity - 1);
    request.lStructSize = sizeof(request);
    // The buffer lives in this frame, so callers must take the result from path and not from
    // request after the return.
    request.lpstrFile = buffer;
    request.nMaxFile = DialogTools::filePathCapacity;
    // False stands for cancel and for a failed dialog alike, and path is still untouched.
    if (!dialog(&request))
        return false;
    buffer[DialogTools::filePathCapacity - 1] = 0;
    path = buffer;
    return true;
}

} // namespace

const wchar_t* DialogTools::fileFilter(int type, const wchar_t* filter)
{
    // Handled before the table, whose null first entry only keeps each index equal to its type.
    if (type == 0)
        return filter;
    // The bound follows the table's size, so a filter appended there becomes a valid type by
    // itself.
    if (type < 0 || type >= static_cast<int>(sizeof(filters) / sizeof(filters[0])))
        return nullptr;
    return filters[type];
}

bool DialogTools::askOpenFile(const wchar_t* initialFolder, String& path, HWND owner, int type,
                              const wchar_t* filter)
{
    TRACE_HERE();
    OPENFILENAMEW request = {};
    request.hwndOwner = owner;
    request.lpstrFilter = fileFilter(type, filter);
    request.lpstrInitialDir = initialFolder;
    // The dialog itself refuses a name whose file or folder does not exist, so OK means the file
    // was there at that moment.
    request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    return askFile(openFileDialog, request, path);
}

bool DialogTools::askSaveFile(HWND owner, String& path, int type, const wchar_t* filter)
{
    TRACE_HERE();
    OPENFILENAMEW request = {};
    request.hwndOwner = owner;
    request.lpstrFilter = fileFilter(type, filter);
    request.lpstrDefExt = L"";
    // The overwrite question is asked inside the dialog; declining it does not end the dialog with
    // OK.
    request.Flags = OFN_EXTENSIONDIFFERENT | OFN_OVERWRITEPROMPT;
    return askFile(saveFileDialog, request, path);
}

// Pictures of shell items: item icons through the folder's icon extractor, system icons
// (with the shell's icon overrides), and thumbnails drawn into engine surfaces.
// The calling thread must have initialised COM.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <stdint.h>

class ItemIDList;
class ShellFolder;
struct Color;
struct Image;
template<class T> class surface1d;

namespace WinShell {

// Icon of a child of the folder through its IExtractIconW: the first of the sizes 256,
// 128, 96, 64, 48, 32 within [smallest, largest] for which the extractor gives an icon
// exactly that wide. Null when there is no extractor, no location or no size fits. The
// caller destroys the icon.
HICON extractItemIcon(const ShellFolder& folder, const ItemIDList& child, int smallest, int largest);

// Large or small icon of a shell icon index; the override under HKLM's Explorer\Shell Icons
// key (a "file,index" text) comes first, then SHELL32.DLL. Null when neither has it.
HICON extractSystemIcon(bool large, int index);

// Thumbnail of a child of the folder through its IExtractImage, of the requested size, into
// output (released first). exact: a picture of another size, or one without alpha, is
// centred on a transparent-white canvas of the requested size (see fitThumbnail). True when
// output holds pixels afterwards.
bool extractThumbnail(const ShellFolder& folder, const ItemIDList& child, SIZE requested,
                      surface1d<Color>& output, bool exact);

// IExtractImage::Extract under the exception guard; a fault gives 0 and no bitmap (which
// counts as failure).
HRESULT extractImageGuarded(IExtractImage* extractor, HBITMAP* bitmap);

// Output of a 32-bit picture (rows bottom first) for a requested size. With exact and a
// picture that lacks alpha or differs in size: width x height of transparent white with the
// picture centred (an arithmetic shift, so a larger picture is cut), its alpha forced to
// 255 when it has none. Otherwise the picture as it is (Image::toSurface). True when
// output holds pixels.
bool fitThumbnail(const Image& picture, int width, int height, bool exact, surface1d<Color>& output);

// ---- The shell's icon cache.

// "Shell Icon Size" under HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics.
extern const wchar_t iconMetricsKey[];
extern const wchar_t iconSizeValue[];
// FileIconInit of the shell (ordinal 660); tests replace it.
extern BOOL(WINAPI* fileIconInit)(BOOL restoreCache);
// Makes the shell rebuild its icon cache: "Shell Icon Size" one below the icon size, then
// back. The value is always written back as it was (the icon size when there was none),
// whatever step failed. False when a step failed.
bool refreshShellIconCache();

} // namespace WinShell

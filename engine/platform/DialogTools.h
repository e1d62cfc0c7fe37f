// Stateless helpers for the controls of Win32 dialogs: placement, numbers, check boxes,
// trackbars, scroll-bar edit pairs, fonts, the colour picker and the open and save dialogs.
#pragma once

#include "core/Array.h"
#include "core/String.h"

#include <windows.h>
#include <commdlg.h>

#include <stdint.h>

struct Color;

class DialogTools
{
public:
    class HyperLink;
    class Bitmap;
    class Slider;
    class ValueSlider;
    class IntValueSlider;
    class Vec2ValueSlider;
    class Vec3ValueSlider;

    // Characters of the open and save dialogs' file buffer, terminator included.
    static constexpr int filePathCapacity = 260;
    // Custom colours kept by the colour picker.
    static constexpr int customColourCount = 16;

    // The modal common dialogs; tests replace them to answer without a person.
    static BOOL(WINAPI* chooseColorDialog)(CHOOSECOLORW* choice);
    static BOOL(WINAPI* openFileDialog)(OPENFILENAMEW* request);
    static BOOL(WINAPI* saveFileDialog)(OPENFILENAMEW* request);

    // Moves window, keeping its size, so that its centre lies on reference's centre.
    static void centreOver(HWND reference, HWND window);
    // The item's number from at most 12 characters of its text (0 when it reads none);
    // also stored in out.
    static int getItemInt(int id, int& out, HWND dialog);
    // Removes WS_EX_LAYOUTRTL from the window and repaints it; nothing when it has none.
    static void clearRtlLayout(HWND window);
    // Couples an edit with a scroll bar drawn inside its right edge; the edit shows position.
    static void initScrollEdit(HWND dialog, int editId, int scrollId, int minimum, int maximum,
                               int position);
    // SB_LINEUP adds step to the edit's number, SB_LINEDOWN subtracts it; the scroll bar
    // takes the number (beeping when it stops at an end) and the edit shows its position.
    static void stepScrollEdit(HWND scrollBar, HWND dialog, int code, int editId, int step);
    // EnableThemeDialogTexture(ETDT_ENABLETAB) of uxtheme.dll; its result, or
    // HRESULT_FROM_WIN32(ERROR_CALL_NOT_IMPLEMENTED) when the library or function is missing.
    static HRESULT enableThemeDialogTexture(HWND window);
    static void setCheck(int id, HWND dialog, bool checked);
    static bool isChecked(int id, HWND dialog);
    static bool isButtonChecked(HWND button);
    static void initTrackbar(HWND dialog, int id, int minimum, int maximum, int pageSize, int position);
    static int getTrackbarPos(int id, HWND dialog);
    // The colour picker with the first count colours of customColours (at most 16 are taken)
    // as its custom colours. 1 on OK: colour takes the choice with alpha 255 and owner is
    // invalidated; 0 on cancel or failure, colour unchanged.
    static int chooseColor(Array<Color>& customColours, Color& colour, HWND owner, int count);
    // Places page over the tab control's display area, in dialog's client coordinates.
    static void layoutPage(HWND tabControl, HWND dialog, HWND page);
    // Owner-draw painting of a preview button showing bitmap and/or colour (either may be
    // null); 1.
    static int drawPreviewButton(Bitmap* bitmap, const DRAWITEMSTRUCT* drawItem, const Color* colour);
    // Gives the control (window itself for id -1) its current font at points size (96 dpi).
    static void setFontSize(HWND window, int id, int points);
    // Deletes the control's current font (the one setFontSize made).
    static void deleteFont(HWND window, int id);

    // The open dialog, starting in initialFolder with path in its file buffer. True on OK
    // with path the chosen file; false on cancel, or when path does not fit the buffer
    // (no dialog then), path unchanged.
    static bool askOpenFile(const wchar_t* initialFolder, String& path, HWND owner, int type,
                            const wchar_t* filter);
    // The save dialog (asks before overwriting); results as askOpenFile.
    static bool askSaveFile(HWND owner, String& path, int type, const wchar_t* filter);
    // The double-zero-terminated filter of a file type (1-12); filter for type 0; null for
    // any other type.
    static const wchar_t* fileFilter(int type, const wchar_t* filter);
};

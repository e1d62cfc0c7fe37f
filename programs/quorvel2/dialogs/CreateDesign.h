// The design editor: a modal tab dialog that makes a new design or edits one, with the room
// of its window as the live preview (Surface, Lettering and Selection pages).
#pragma once

#include "dialogs/Dialog.h"

#include "decorations/Design.h"

#include "core/Color.h"
#include "core/String.h"
#include "platform/DialogBitmap.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTab.h"
#include "platform/Tooltip.h"

#include <windows.h>

#include <stdint.h>

class Window;

class Dialog::CreateDesign : public Tab
{
public:
    // Mode 0 makes a new design, 1 edits one.
    static constexpr int modeCreate = 0;
    static constexpr int modeEdit = 1;
    // The six surfaces in the room mesh's order: right, left, back, front, floor, ceiling.
    static constexpr int surfaceCount = 6;
    static const int surfaceButtons[surfaceCount];
    static const int repeatTrackbars[surfaceCount];

    CreateDesign();
    // Deletes the package it made (mode 0).
    ~CreateDesign() override;

    // Runs the whole editing and returns when the dialog has ended: the window's room shows
    // the edited design meanwhile and gets the restore name's design at the end. A design
    // that cannot be loaded shows "DesignDamagedCT" and opens nothing; an unknown name opens
    // nothing.
    void open(Window* owner, int editMode, const String& designName);
    // Releases the surface previews, then ends the dialog and its pages.
    void close(INT_PTR result) override;
    // Centred over the window, when there is one.
    void centerOnWindow();
    // The window's next frame refreshed in full and drawn now (the modal loop keeps the main
    // loop from drawing).
    void redrawPreview();
    // The six preview bitmaps take the room surfaces' textures; their buttons repaint.
    void refreshSurfacePreviews(HWND page);
    // The Lettering page's example static in the package's font (the former font deleted).
    void updateLetteringExample(HWND page);
    // The room takes the edited design (surfaces and colours) and the preview is drawn.
    void applyToRoom();

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The random scheme of the Surface page for rand() value r (0 to 32767): inside is the
    // quadratic red-green-blue curve at t = r / 32767 with alpha 0, outside the curve at
    // t - 0.08 (at least 0) shaded 0.65 toward white, all four channels interpolated.
    static void randomScheme(int r, Color& inside, Color& outside);
    // The Surface page's 16 custom colours of the colour picker.
    static void customColours(Color (&colours)[16]);

    // The page procedures; they reach the editor through Dialog::getCreateDesign.
    static INT_PTR CALLBACK surfacePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK letteringPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK selectionPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

    int32_t mode;
    Window* window;
    DialogTools::Bitmap surfacePreviews[surfaceCount];
    // Mode 0: the editor's own package; mode 1: the design manager's.
    Design::Package* package;
    // The design the room gets back at the end; empty keeps the room's current design.
    String restoreName;
    Tooltip tooltip;
    DialogTools::HyperLink hyperlink;

private:
    void setTexts();
    void onOk();
    // The Surface page's handlers.
    void initSurfacePage(HWND page);
    void setSurfaceTexts(HWND page);
    static void setItemTextKey(HWND page, int id, const wchar_t* key);
    void changeMode(HWND page);
    void enableForMode(HWND page);
    void pickSchemeColour(HWND page, int id);
    void randomScheme(HWND page);
    void pickSurfacePicture(HWND page, int index);
    void onTrackbar(HWND page, int id);
    // The example font the Lettering page made last.
    HFONT exampleFont;
    // The run ended with a successful save.
    int32_t saved;
};

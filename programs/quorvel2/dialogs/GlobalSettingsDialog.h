// The global settings dialog: a modeless tab dialog (General and Language pages) whose every
// control writes its setting at once and applies it to every window; closing saves the file.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogHyperLink.h"
#include "platform/DialogTab.h"
#include "platform/DialogValueSlider.h"

#include <windows.h>

class Window;

class Dialog::GlobalSettings : public Tab
{
public:
    // The menu-bar positions of the position list.
    static constexpr int menuTop = 0;
    static constexpr int menuBottom = 1;

    GlobalSettings();
    ~GlobalSettings() override;

    // Stores the window and opens the dialog modeless over it; an open dialog only comes to
    // the front (the window is stored all the same).
    void open(Window* owner);
    // Centred over the stored window; nothing without one.
    void centerOnWindow();
    // Destroys the windows, asks the registry to delete the dialog, saves the settings file.
    void close(INT_PTR result) override;
    // Tab titles, caption and OK in the current language.
    void setTitles();

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The page procedures; they reach the dialog through Dialog::getGlobalSettings.
    static INT_PTR CALLBACK generalPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK languagePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

    Window* window;
    DialogTools::IntValueSlider sensitivitySlider;
    DialogTools::IntValueSlider textWidthSlider;
    DialogTools::ValueSlider velocitySlider;
    DialogTools::HyperLink hyperlink;

private:
    void initGeneralPage(HWND page);
    void setGeneralTexts(HWND page);
    void onGeneralCommand(HWND page, int id);
    void initLanguagePage(HWND page);
    void onLanguageChosen(HWND page);
};

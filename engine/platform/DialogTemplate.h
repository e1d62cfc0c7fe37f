// The base of every Win32 dialog: binds a dialog resource (or a plain window) to an object
// whose dialogProc / windowProc receive its messages.
#pragma once

#include "platform/DialogTools.h"

#include <windows.h>

#include <stdint.h>

class Template : public DialogTools
{
public:
    Template() : hwnd(nullptr), modeless(0) {}
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;
    virtual ~Template() = default;

    // A live dialog comes to the foreground (0). Otherwise the dialog resourceId of the
    // program's module is created: modal, the result of EndDialog once it ends (-1 when it
    // cannot be made); modeless, shown, 0.
    virtual INT_PTR open(int resourceId, HWND parent, bool modeless);
    // Modeless: destroys the dialog; modal: ends it with result.
    virtual void close(INT_PTR result);
    // The dialog's message handler; 0 (not handled).
    virtual INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The handler of a plain window backed by the object; DefWindowProcW.
    virtual LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The dialog procedure of every Template: WM_INITDIALOG binds the object (lParam).
    static INT_PTR CALLBACK sharedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The window procedure for windows created with a Template as creation parameter.
    static LRESULT CALLBACK sharedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd;
    int32_t modeless;
};

// A static text of a dialog turned into a clickable link that opens its address.
#pragma once

#include "platform/DialogTools.h"

#include <windows.h>
#include <shellapi.h>

#include <stdint.h>

class DialogTools::HyperLink
{
public:
    HyperLink();
    HyperLink(const HyperLink&) = delete;
    HyperLink& operator=(const HyperLink&) = delete;
    // Frees url; a control still linked is given back its procedure and font first.
    virtual ~HyperLink();

    // Called when the link gets the focus or the mouse; nothing.
    virtual void onEnter();
    // Opens url with the verb "open" when it is an http, https or mailto address; the
    // result of ShellExecuteExW, FALSE for any other address.
    virtual BOOL openLink();
    // Called when the link loses the focus or the mouse; nothing.
    virtual void onLeave();

    // Makes control a link to url (copied). False when the copy cannot be made, control is
    // no window, or either is linked already; nothing changes then.
    bool attach(const wchar_t* url, HWND control);
    // The same for a dialog item.
    static bool attachItem(int id, HWND dialog, HyperLink& link, const wchar_t* url);

    // True for an address starting with "http://", "https://" or "mailto:" (any case).
    static bool isAllowedUrl(const wchar_t* url);

    // The shell's open call; tests replace it.
    static BOOL(WINAPI* shellExecute)(SHELLEXECUTEINFOW* info);

    // The link object of a control; null when it is none.
    static HyperLink* fromControl(HWND control);

    wchar_t* url;
    int32_t hovering;
    int32_t visited;
    HFONT savedFont;
    WNDPROC savedProc;

private:
    // The linked control while it lives.
    HWND control;

    static LRESULT CALLBACK controlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK parentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
    void drawFocus(HWND control);
    // Gives the control back its procedure and font and drops the shared state.
    LRESULT detach(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
};

#if defined(__i386__)
static_assert(sizeof(SHELLEXECUTEINFOW) == 60, "SHELLEXECUTEINFOW is 60 bytes");
#endif

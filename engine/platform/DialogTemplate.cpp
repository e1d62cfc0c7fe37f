// The dialog base: opening, closing and the shared dialog and window procedures.
#include "platform/DialogTemplate.h"

#include "core/CrashTrace.h"
#include "platform/ModuleInstance.h"

TRACE_FILE(L"platform/DialogTemplate.cpp");

namespace {

// Set on a modeless dialog while close destroys it.
const wchar_t closingProperty[] = L"QuorvelTemplateClosing";

HINSTANCE dialogModule()
{
    return programModule();
}

} // namespace

INT_PTR Template::open(int resourceId, HWND parent, bool asModeless)
{
    TRACE_HERE();
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return 0;
    }
    modeless = asModeless ? 1 : 0;
    hwnd = nullptr;
    const wchar_t* resource = MAKEINTRESOURCEW(static_cast<uint16_t>(resourceId));
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    if (!asModeless)
        return DialogBoxParamW(dialogModule(), resource, parent, sharedDialogProc, self);
    CreateDialogParamW(dialogModule(), resource, parent, sharedDialogProc, self);
    if (hwnd)
        ShowWindow(hwnd, SW_SHOW);
    return 0;
}

void Template::close(INT_PTR result)
{
    if (modeless) {
        // The handle stays while the window goes, so that the handlers of its destruction
        // (WM_DESTROY, a focused edit's EN_KILLFOCUS) still reach its controls; WM_NCDESTROY
        // clears it. A close from those handlers does nothing.
        HWND window = hwnd;
        if (!window || GetPropW(window, closingProperty))
            return;
        SetPropW(window, closingProperty, window);
        if (DestroyWindow(window))
            return;
        RemovePropW(window, closingProperty);
        if (hwnd == window)
            hwnd = nullptr;
    } else {
        EndDialog(hwnd, result);
    }
}

INT_PTR Template::dialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

LRESULT Template::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR CALLBACK Template::sharedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        Template* object = reinterpret_cast<Template*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        if (object)
            object->hwnd = window;
    }
    Template* object = reinterpret_cast<Template*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!object)
        return 0;
    INT_PTR result = object->dialogProc(window, message, wParam, lParam);
    // A destroyed dialog no longer reaches its object.
    if (message == WM_NCDESTROY) {
        RemovePropW(window, closingProperty);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (object->hwnd == window)
            object->hwnd = nullptr;
    }
    return result;
}

LRESULT CALLBACK Template::sharedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        Template* object = static_cast<Template*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        if (object)
            object->hwnd = window;
    }
    Template* object = reinterpret_cast<Template*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!object)
        return DefWindowProcW(window, message, wParam, lParam);
    return object->windowProc(window, message, wParam, lParam);
}

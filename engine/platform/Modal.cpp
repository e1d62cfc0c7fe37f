// The modal calls: message boxes and dialog boxes through replaceable functions.
#include "platform/Modal.h"

#include "platform/ModuleInstance.h"

namespace Modal {

MessageBoxFunction messageBoxFunction = MessageBoxW;
DialogBoxFunction dialogBoxFunction = DialogBoxParamW;

int messageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    return messageBoxFunction(owner, text, caption, type);
}

INT_PTR dialogBox(int resourceId, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    return dialogBoxFunction(moduleInstance, MAKEINTRESOURCEW(resourceId), owner, procedure, parameter);
}

} // namespace Modal

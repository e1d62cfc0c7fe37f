// The modal seam: message boxes and dialog boxes of the program.
#include "base/Modal.h"

#include "base/LanguageManager.h"

#include "platform/ModuleInstance.h"

namespace Modal {

MessageBoxFunction messageBoxFunction = MessageBoxW;
DialogBoxFunction dialogBoxFunction = DialogBoxParamW;

int messageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    return messageBoxFunction(owner, text, caption, type);
}

int messageBoxKeys(HWND owner, const wchar_t* textKey, const wchar_t* captionKey, UINT type)
{
    const String text = LanguageManager::getText(textKey);
    const String caption = LanguageManager::getText(captionKey);
    return messageBox(owner, text.getText(), caption.getText(), type);
}

INT_PTR dialogBox(int resourceId, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    return dialogBoxFunction(moduleInstance, MAKEINTRESOURCEW(resourceId), owner, procedure, parameter);
}

} // namespace Modal

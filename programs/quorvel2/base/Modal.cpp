// Message boxes by language key, through the engine's modal seam.
#include "base/Modal.h"

#include "base/LanguageManager.h"

namespace Modal {

int messageBoxKeys(HWND owner, const wchar_t* textKey, const wchar_t* captionKey, UINT type)
{
    const String text = LanguageManager::getText(textKey);
    const String caption = LanguageManager::getText(captionKey);
    return messageBox(owner, text.getText(), caption.getText(), type);
}

} // namespace Modal

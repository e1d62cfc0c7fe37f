// Helpers shared by the folder model's source files.
#include "items/FolderShared.h"

#include "core/Language.h"
#include "items/ItemInterfaces.h"

#include <shlobj.h>
#include <string.h>

FolderShared::WorkerPause::WorkerPause() : pausedHere(false)
{
    FileImageManager* manager = FileImageManager::instance();
    // In nested scopes the inner one finds the worker parked already, leaves pausedHere false and
    // so resumes nothing; the worker runs again when the outer scope ends.
    if (manager && !manager->isPaused()) {
        manager->pauseWorker();
        pausedHere = true;
    }
}

FolderShared::WorkerPause::~WorkerPause()
{
    // The manager is looked up again rather than kept, so one that has gone during the scope is
    // not touched.
    FileImageManager* manager = FileImageManager::instance();
    if (pausedHere && manager)
        manager->resumeWorker();
}

bool FolderShared::isDesktopList(const ItemIDList& list)
{
    return ItemIDList::countItems(list.getRaw()) == 0;
}

bool FolderShared::sameList(const ItemIDList& a, const ItemIDList& b)
{
    bool emptyA = isDesktopList(a), emptyB = isDesktopList(b);
    // Past this test both lists hold items, so the shell's comparison is not asked about an empty
    // one.
    if (emptyA || emptyB)
        return emptyA == emptyB;
    return ItemIDList::isEqual(a, b);
}

String FolderShared::languageText(const wchar_t* key)
{
    Language* language = Language::instance();
    if (!language)
        return String(key);
    const String* text = language->getText(nullptr, -1, String(key), true);
    return text ? String(*text) : String(key);
}

String FolderShared::escapePercent(const String& text)
{
    String escaped(text);
    escaped.replaceAll(L"%", L"%%");
    return escaped;
}

String FolderShared::formatOneText(const String& format, const wchar_t* argument)
{
    const wchar_t* text = format.getText();
    int textConversions = 0;
    bool other = false;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p != L'%')
            continue;
        // Both characters are skipped, so in "%%s" the "s" is not taken for a conversion.
        if (p[1] == L'%') {
            ++p;
        } else if (p[1] == L's') {
            ++textConversions;
            ++p;
        } else {
            // Anything else, such as "%d", "%5s" or a "%" at the very end, sends the text to the
            // plain join below, so format() is not asked for an argument that was not passed.
            other = true;
        }
    }
    String result;
    if (textConversions == 1 && !other)
        result.format(text, argument);
    else
        result = format.concatText(argument);
    return result;
}

bool FolderShared::showsExtensions(FolderWindow* window)
{
    if (window)
        return window->showsFileExtensions();
    SHELLFLAGSTATE settings;
    memset(&settings, 0, sizeof settings);
    SHGetSettings(&settings, SSF_SHOWEXTENSIONS);
    return settings.fShowExtensions != 0;
}

// Language packs and the language choice.
#include "base/LanguageManager.h"

#include "base/ProgramHost.h"

#include "platform/Modal.h"

#include "core/DynArray.h"
#include "core/FileArray.h"
#include "core/Language.h"
#include "core/MD5.h"
#include "platform/ServiceSettings.h"

#include <mmsystem.h>
#include <string.h>

// Chooses the program's language at start-up, loads its text file and keeps the downloaded
// language files up to date. After start, the work is done in small steps by repeated calls of
// checkForUpdates: it waits for the due time, asks the server about one file after another, then
// fetches the newer ones if the user agrees. nextCheck holds either the due time or a marker for
// one of these two phases, and checkCursor points at the entry whose request is under way. A
// missing file for the current language is fetched separately through ownDownload. Each entry is
// itself an HTTP download and records its outcome in its status, which the steps read once it has
// stopped running.
LanguageManager* languageManager = nullptr;

namespace {

// One built-in language; start copies the two numbers into the pack ids of the Language object.
struct PackRecord
{
    const wchar_t* name;
    int32_t programTexts;
    int32_t baseTexts;
};

// The names matter beyond display: collectFiles matches file names against the language names, and
// the download paths are built from them.
const PackRecord packs[LanguageManager::packCount] = {
    {L"German", 159, 225},   {L"English", 141, 108}, {L"Brazilian", 270, 104}, {L"Italian", 271, 111},
    {L"Spanish", 273, 114}, {L"Russian", 272, 125}, {L"Ukrainian", 269, 136},
};

const wchar_t choiceValue[] = L"Language";

} // namespace

DWORD(WINAPI* LanguageManager::clock)() = timeGetTime;
DLGPROC LanguageManager::languageDialogProc = nullptr;

LanguageManager::LanguageManager()
    : checking(1), checkCursor(nullptr), ownDownload(nullptr), nextCheck(int32_t(clock() + checkDelay))
{
    // A due time that happens to equal a phase marker would be taken for that phase, so it is
    // replaced by 0.
    if (nextCheck == comparingVersions || nextCheck == downloadingUpdates)
        nextCheck = 0;
    if (ProgramHost::instance) {
        languageFolder = ProgramHost::instance->getAppDataFolder().concatText(L"Language");
        decorationFolder = languageFolder.concatText(L"\\Decoration");
        // The outer folder comes first, because CreateDirectoryW makes just the last level of a
        // path. For a folder that already exists the call fails and changes nothing.
        CreateDirectoryW(languageFolder.getText(), nullptr);
        CreateDirectoryW(decorationFolder.getText(), nullptr);
    }
}

LanguageManager::~LanguageManager()
{
    delete ownDownload;
    ownDownload = nullptr;
    emptyList();
}

// The text is used as a format string when its sole conversion is %s; otherwise the title is
// appended after a space. "Open %s" with "A" gives "Open A", and "Open" gives "Open A" as well.
// Any other conversion would make format read arguments that are not passed.
String LanguageManager::insertTitle(const String& text, const String& title)
{
    int conversions = 0;
    bool onlyS = true;
    const wchar_t* t = text.getText();
    for (int i = 0; t[i]; ++i) {
        if (t[i] != L'%')
            continue;
        // A doubled percent sign is no conversion; both characters are stepped over.
        if (t[i + 1] == L'%') {
            ++i;
            continue;
        }
        // A percent sign at the end of the text counts too: the terminator after it is not an s,
        // so the text is not used as a format.
        ++conversions;
        if (t[i + 1] != L's')
            onlyS = false;
    }
    String out;
    if (conversions == 1 && onlyS)
        out.format(t, title.getText());
    else
        out = text.concatText(L" ").concatString(title);
    return out;
}

String LanguageManager::getText(const wchar_t* key)
{
    Language* language = Language::instance();
    if (!language)
        return Language::missingText();
    const String* text = language->getText(nullptr, -1, String(key), false);
    return text ? *text : Language::missingText();
}

// Package captions.
String LanguageManager::getPackageText(const String& name)
{
    // A package without a caption in the "Dec" texts is shown under its own name.
    Language* language = Language::instance();
    const String* text = language ? language->getText(L"Dec", -1, name, true) : nullptr;
    return text ? *text : name;
}

// The packs are registered before a language can be selected, and the selection is settled before
// the folder is searched, because the search compares files with the current language.
void LanguageManager::start()
{
    if (!Language::instance())
        Language::createInstance();
    Language* language = Language::instance();
    if (!language)
        return;
    DynArray<Language::Pack> records(packCount);
    for (int i = 0; i < packCount; ++i) {
        Language::Pack* record = records.at(i);
        if (!record)
            return;
        *record = Language::Pack();
        record->programPackId = packs[i].programTexts;
        record->enginePackId = packs[i].baseTexts;
        wcsncpy(record->name, packs[i].name, 63);
    }
    language->addPacks(packCount, records);
    const String kept(L"MyLanguage");
    language->setWantedKeys(&kept, 1);

    const HKEY key = ProgramHost::instance ? ProgramHost::instance->getRegistryKey() : nullptr;
    if (language->hasSavedSelection(key, choiceValue)) {
        language->loadSelection(key, choiceValue);
    } else {
        // The system's language is selected before the dialog opens, so it stays in force if the
        // dialog is left without a choice. In that case nothing is saved, and the question comes
        // again at the next start.
        const int32_t systemLanguage = language->getDefaultLanguage();
        if (systemLanguage >= 0)
            language->select(systemLanguage);
        if (Modal::dialogBox(dialogId, nullptr, languageDialogProc, 0) > 0)
            language->saveSelection(key, choiceValue);
    }

    scanFolder(decorationFolder);
    if (hasFileForCurrent()) {
        for (SCList<Data>::Node* node = files.getHead(); node; node = node->next)
            if (node->element->getLanguage() == language->getCurrent())
                loadFile(node->element);
        // The list has done its work here; the later update check scans the folder afresh.
        emptyList();
    } else {
        downloadFile(language->getCurrent());
    }
}

void LanguageManager::emptyList()
{
    // The cursor points into the list, so it is reset before the nodes go.
    checkCursor = nullptr;
    files.clear(true);
}

// Appends to list without emptying it first, which lets setLanguage use a list of its own.
void LanguageManager::collectFiles(const String& folder, SCList<Data>& list)
{
    Language* language = Language::instance();
    if (!language || folder.isEmpty())
        return;
    WIN32_FIND_DATAW found;
    const String pattern = folder.concatText(L"\\*.lng");
    const HANDLE search = FindFirstFileW(pattern.getText(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const size_t length = wcslen(found.cFileName);
        // The search also matches longer extensions that begin with "lng".
        if (length <= 4 || _wcsicmp(found.cFileName + length - 4, L".lng") != 0)
            continue;
        // cFileName holds at most MAX_PATH characters with its terminator, so the shortened name
        // fits. For "German.lng" the length is 10 and six characters are copied; wcsncpy adds no
        // terminator here, hence the next line.
        wchar_t languageName[MAX_PATH];
        wcsncpy(languageName, found.cFileName, length - 4);
        languageName[length - 4] = 0;
        const int32_t index = language->findByName(languageName);
        // A file whose name is no known language is passed over.
        if (index < 0)
            continue;
        const String path = folder.concatChar(L'\\').concatText(found.cFileName);
        // A size beyond the int32 range is stored as the largest int32 value.
        const int32_t size = found.nFileSizeHigh || found.nFileSizeLow > 0x7FFFFFFF ? 0x7FFFFFFF
                                                                                     : int32_t(found.nFileSizeLow);
        Data* entry = new (std::nothrow) Data(path, index, size);
        // An entry that the list did not take has no other owner.
        if (entry && !list.append(entry))
            delete entry;
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void LanguageManager::scanFolder(const String& folder)
{
    emptyList();
    collectFiles(folder, files);
}

bool LanguageManager::hasFileForCurrent() const
{
    const Language* language = Language::instance();
    if (!language)
        return false;
    for (SCList<Data>::Node* node = files.getHead(); node; node = node->next)
        if (node->element->getLanguage() == language->getCurrent())
            return true;
    return false;
}

void LanguageManager::loadFile(Data* entry)
{
    if (entry && Language::instance())
        Language::instance()->loadPackFromFile(entry->getPath(), entry->getLanguage());
}

void LanguageManager::downloadFile(int32_t language)
{
    const Language* store = Language::instance();
    if (!store || language < 0 || language >= store->getCount())
        return;
    // At most one such download exists; deleting an earlier one stops it through Data's
    // destructor.
    delete ownDownload;
    const String path = decorationFolder.concatChar(L'\\').concatString(store->getNameAt(language)).concatText(L".lng");
    ownDownload = new (std::nothrow) Data(path, language, 0);
    if (ownDownload)
        ownDownload->startDownload();
}

// Finds the next entry marked newer. includeFrom is true to begin at the list's head and false to
// move on from an entry already dealt with; a null start gives null.
SCList<LanguageManager::Data>::Node* LanguageManager::nextNewer(SCList<Data>::Node* from, bool includeFrom)
{
    SCList<Data>::Node* node = from && !includeFrom ? from->next : from;
    while (node && node->element->getStatus() != Data::newer)
        node = node->next;
    return node;
}

void LanguageManager::askForUpdate()
{
    const int answer = Modal::messageBox(nullptr, getText(L"NewLanguageAvailableCT").getText(),
                                         getText(L"NewLanguageAvailableHL").getText(), MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) {
        // Starts the first download; downloadStep takes the remaining entries in turn.
        checkCursor = nextNewer(files.getHead(), true);
        if (checkCursor)
            checkCursor->element->startDownload();
        return;
    }
    emptyList();
    // After a refusal checkForUpdates skips the update phases and just looks after ownDownload.
    checking = 0;
}

// Runs one comparison at a time: nothing happens while the current request is under way, then the
// cursor moves on and starts the next one. Past the last entry, or with an empty list, the phase
// ends.
void LanguageManager::compareStep()
{
    if (checkCursor && checkCursor->element->isRunning())
        return;
    if (checkCursor)
        checkCursor = checkCursor->next;
    if (checkCursor) {
        checkCursor->element->startCheck();
        return;
    }
    nextCheck = downloadingUpdates;
    if (nextNewer(files.getHead(), true)) {
        askForUpdate();
        return;
    }
    emptyList();
    checking = 0;
}

void LanguageManager::downloadStep()
{
    if (checkCursor && checkCursor->element->isRunning())
        return;
    // Whether the last download succeeded makes no difference here; a failed entry is left behind
    // and the search goes on after it.
    checkCursor = nextNewer(checkCursor, false);
    if (checkCursor) {
        checkCursor->element->startDownload();
        return;
    }
    bool anyUpdated = false;
    // Texts are loaded after the last download has ended, so the new files take effect together.
    for (SCList<Data>::Node* node = files.getHead(); node; node = node->next)
        if (node->element->isUpdated()) {
            loadFile(node->element);
            anyUpdated = true;
        }
    emptyList();
    checking = 0;
    // Only a run that really replaced a file says so.
    if (anyUpdated)
        Modal::messageBox(nullptr, getText(L"LanguageUpdatedCT").getText(), getText(L"LanguageUpdatedHL").getText(),
                          MB_OK);
}

void LanguageManager::ownDownloadStep()
{
    if (!ownDownload || ownDownload->isRunning())
        return;
    if (ownDownload->getStatus() == Data::current) {
        loadFile(ownDownload);
        delete ownDownload;
        ownDownload = nullptr;
        return;
    }
    // Read before the entry is deleted, as the fallback below still needs it.
    const int32_t failedLanguage = ownDownload->getLanguage();
    delete ownDownload;
    ownDownload = nullptr;
    const Language* language = Language::instance();
    const int32_t english = language ? language->findByName(L"English") : -1;
    // English is the fallback for another language that could not be fetched. When English itself
    // failed it is not tried again, which keeps this from repeating without end.
    if (language && language->getCurrent() != english && failedLanguage != english)
        downloadFile(english);
}

// Meant to be called again and again; each call does at most one step of the update check and one
// of the own download, and neither waits for the network.
void LanguageManager::checkForUpdates()
{
    if (checking == 1) {
        // The due test takes the sign of the difference, so it survives the clock's wrap to 0:
        // with the clock at 0xFFFFFFF0 and a due time of 0x10 the difference is -32, which is not
        // due yet.
        if (nextCheck != comparingVersions && nextCheck != downloadingUpdates) {
            // The check waits for the own-language download, which the scan would disturb.
            if (!ownDownload && int32_t(clock() - uint32_t(nextCheck)) >= 0) {
                nextCheck = comparingVersions;
                scanFolder(decorationFolder);
                // With no files the cursor is null, and the next call's compareStep ends the
                // check.
                checkCursor = files.getHead();
                if (checkCursor)
                    checkCursor->element->startCheck();
            }
        } else if (nextCheck == comparingVersions) {
            compareStep();
        } else {
            downloadStep();
        }
    }
    ownDownloadStep();
}

void LanguageManager::setLanguage(int32_t index)
{
    Language* language = Language::instance();
    if (!language)
        return;
    language->select(index);
    // Saved at once, so the choice also holds when no file for the language is found below.
    if (ProgramHost::instance)
        language->saveSelection(ProgramHost::instance->getRegistryKey(), choiceValue);
    // A list of its own, so that a running update check keeps its entries.
    SCList<Data> chosen;
    collectFiles(decorationFolder, chosen);
    for (SCList<Data>::Node* node = chosen.getHead(); node; node = node->next)
        if (node->element->getLanguage() == language->getCurrent())
            loadFile(node->element);
    // Comes last, so the menus pick up the texts just loaded.
    if (ProgramHost::instance)
        ProgramHost::instance->refreshMenuTexts();
}

LanguageManager::Data::Data(const String& filePath, int32_t languageIndex, int32_t size)
    : Network::HTTPDownload(ProgramHost::webHost(),
                            uint16_t(ServiceSettings::getInt(L"HttpPort", Network::HTTPClient::defaultPort))),
      path(filePath), language(languageIndex), localSize(size), status(unknown), stage(0), updated(0)
{
}

LanguageManager::Data::~Data()
{
    // Stopped here, while path and the other members still exist, because onDone uses them.
    stop();
}

String LanguageManager::Data::name() const
{
    const Language* store = Language::instance();
    return store ? store->getNameAt(language) : String();
}

void LanguageManager::Data::startCheck()
{
    // The stage is set before start because onDone tells by it which kind of answer has come.
    stage = 1;
    setPath(String(L"/getDecoLangChange.php?lang=").concatString(name()));
    start();
}

void LanguageManager::Data::startDownload()
{
    stage = 2;
    setPath(String(L"/Language/Decoration/").concatString(name()).concatText(L".lng"));
    start();
}

// The digest is taken over the size written in decimal digits: for 1024 bytes it is the MD5 of the
// text "1024".
String LanguageManager::Data::sizeDigest(int32_t size)
{
    return md5Hex(String::fromInt(size));
}

// In stage 1 the reply is searched for the language's name, "::" and a 32-digit digest, which is
// compared with that of the local size. If the body is missing or has no such entry, the status
// stays unchanged and the file is not offered as newer. In stage 2 the body becomes the language
// file.
void LanguageManager::Data::onDone(FileArray* body)
{
    if (stage == 1 && body) {
        String reply;
        body->seek(0, SEEK_SET);
        if (!reply.loadFromFileArray(*body))
            return;
        const String marker = name().concatText(L"::");
        // For "German" the marker has 8 characters; found at 0, the reply must be at least 40
        // long, or the comparison below would run past its end.
        const int at = reply.find(marker, 0);
        // A reply cut short of the 32 digits holds no entry.
        if (at < 0 || reply.getLength() - (at + marker.getLength()) < 32)
            return;
        const wchar_t* digest = reply.getText() + at + marker.getLength();
        status = wcsncmp(digest, sizeDigest(localSize).getText(), 32) == 0 ? current : newer;
    } else if (stage == 2) {
        if (body && body->size() > 0 && body->saveToFile(path)) {
            // Tells a replaced file from a first download: the entry made by downloadFile has not
            // been through a check, so its status is not newer and updated stays 0.
            if (status == newer)
                updated = 1;
            status = current;
        } else {
            // An empty body or a failed save counts as a failure too; for the own download this is
            // what leads ownDownloadStep to English.
            status = failed;
        }
    }
}

// The program's language: the seven language packs, the choice stored under the program
// key, the language dialog of the first start, and the decoration language files kept
// current from the maker's web server.
#pragma once

#include "core/SCList.h"
#include "core/String.h"
#include "platform/HTTPDownload.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>

class LanguageManager
{
public:
    class Data;

    // Number of shipped languages.
    static const int packCount = 7;
    // Resource id of the language dialog.
    static const int dialogId = 260;
    // The update check begins this long after construction.
    static constexpr uint32_t checkDelay = 60000;
    // Markers of the next-check time while versions are compared and while files download.
    static constexpr int32_t comparingVersions = -1;
    static constexpr int32_t downloadingUpdates = -2;

    // The millisecond clock (timeGetTime); tests replace it.
    static DWORD(WINAPI* clock)();

    // The language folder and its decoration folder (made when missing); the check is due
    // checkDelay after now.
    LanguageManager();
    // Deletes the entries, each after its transfer was stopped and joined.
    ~LanguageManager();
    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;

    // Registers the packs; selects the stored language, or on a first start the system's
    // language and asks with the language dialog, storing the choice on OK. Then loads the
    // current language's decoration files, or starts downloading the missing one.
    void start();
    // Every 16th frame: the one update check of the run, and the own-language download.
    void checkForUpdates();
    // Selects language index, stores the choice, loads its decoration files and relabels
    // every window's menu bar.
    void setLanguage(int32_t index);

    // Empties the list, then makes an entry for every ".lng" file of folder whose name is a
    // known language.
    void scanFolder(const String& folder);
    // True when an entry of the list is of the current language.
    bool hasFileForCurrent() const;
    // Adds the entry's file to its language's texts.
    void loadFile(Data* entry);
    // Starts downloading the decoration file of language as the own-language download
    // (an entry of its own, outside the list, so emptying the list never loses it).
    void downloadFile(int32_t language);
    // Asks whether the newer files are to be fetched; Yes starts the first download, No
    // ends the check for this run.
    void askForUpdate();

    // The text of key in the current language (the key's missing text when absent).
    static String getText(const wchar_t* key);
    // Package captions: "Dec" + name in the current language, else the name itself.
    static String getPackageText(const String& name);
    // A language text with a name put in: used as a format only when it holds exactly one
    // "%s" and no other conversion, else the name follows the text after a space. The name
    // is never a format, so a "%" in it shows as typed.
    static String insertTitle(const String& text, const String& title);
    // The procedure of the language dialog (resource dialogId); the shell sets the dialogs'
    // own.
    static DLGPROC languageDialogProc;

    const String& getLanguageFolder() const { return languageFolder; }
    const String& getDecorationFolder() const { return decorationFolder; }
    SCList<Data>& getFiles() { return files; }
    bool isChecking() const { return checking != 0; }
    int32_t getNextCheck() const { return nextCheck; }
    Data* getOwnDownload() const { return ownDownload; }

private:
    // Deletes the entries of the list.
    void emptyList();
    // Appends an entry for every ".lng" file of folder with a known language to list.
    void collectFiles(const String& folder, SCList<Data>& list);
    // The node after from (from itself with includeFrom) whose entry has status 1; null when none.
    static SCList<Data>::Node* nextNewer(SCList<Data>::Node* from, bool includeFrom);
    void compareStep();
    void downloadStep();
    void ownDownloadStep();

    String languageFolder;
    String decorationFolder;
    SCList<Data> files;
    int32_t checking;
    SCList<Data>::Node* checkCursor;
    Data* ownDownload;
    int32_t nextCheck;
};

// One decoration language file: its version check and its download on a worker thread.
class LanguageManager::Data : public Network::HTTPDownload
{
public:
    enum Status { unknown = 0, newer = 1, current = 2, failed = 3 };

    // An entry for the file at path of language index; localSize is the file's size now.
    Data(const String& path, int32_t language, int32_t localSize);
    // Stops the transfer (flag, closed socket, join); never terminates it.
    ~Data() override;

    // Stage 1: asks the server for the versions of this language.
    void startCheck();
    // Stage 2: fetches the file.
    void startDownload();
    // The end of a transfer, on the worker: stage 1 compares the server's size digest with
    // the local size's, stage 2 saves the file (only a whole body; the old file stays on a
    // failure).
    void onDone(FileArray* body);
    void onDownloaded(FileArray* result) override { onDone(result); }

    // The digest of a file size as the server gives it: MD5 of its decimal text.
    static String sizeDigest(int32_t size);

    const String& getPath() const { return path; }
    int32_t getLanguage() const { return language; }
    int32_t getStatus() const { return status.load(); }
    int32_t getStage() const { return stage; }
    bool isUpdated() const { return updated.load() != 0; }

private:
    String name() const;

    String path;
    int32_t language;
    int32_t localSize;
    std::atomic<int32_t> status;
    int32_t stage;
    std::atomic<int32_t> updated;
};

extern LanguageManager* languageManager;

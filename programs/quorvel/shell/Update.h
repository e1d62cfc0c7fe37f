// The version check against the maker's web server and the start-up clean-up of an updater
// copy that an earlier update left behind.
#pragma once

#include "core/String.h"
#include "core/Thread.h"
#include "platform/DialogTools.h"

#include <windows.h>

class Update : public DialogTools, public Thread::Method
{
public:
    // The leftover updater's folder below the local application-data folder.
    static const wchar_t cleanupFolderName[];
    // The version file's path on the maker's web server.
    static const wchar_t versionFilePath[];

    Update();
    ~Update();
    Update(const Update&) = delete;
    Update& operator=(const Update&) = delete;

    // Stores product, program path and installed version, fetches the available version
    // (path on host, the whole reply within the HTTP client's deadline) and compares both as
    // 32-bit floats: true when the installed one is smaller. False for an empty or failed
    // reply; a text that is no number counts as 0.
    bool check(const String& product, const String& programPath, const String& installed, const String& host,
               const String& path);
    // check's comparison for a reply fetched elsewhere (the program's worker): the same
    // fields stored, the same answer.
    bool compare(const String& product, const String& programPath, const String& installed, const String& reply);
    // Starts the clean-up thread unless it runs.
    void startCleanup();
    // One clean-up step: 100 ms, then "Update.exe" deleted and the folder removed. 1 while
    // either remains (the thread steps again), 0 when both are gone or were absent.
    int run(Thread* thread, int parameter) override;
    // Stops the clean-up thread and waits for it.
    void stopCleanup();
    // Ends the object's dialog with 0; quorvel's object has none.
    void closeDialog();

    const String& getInstalledVersion() const { return installedVersion; }
    const String& getAvailableVersion() const { return availableVersion; }
    // The local application-data folder + "\" + cleanupFolderName.
    static String cleanupFolder();

    HWND dialog;
    Thread cleanupThread;
    String productName;
    String programPath;
    String installedVersion;
    String availableVersion;
};

extern Update update;

// Crash protection: every guarded thread body runs under an exception guard. An exception
// that ends a body becomes a report built from the crash trace; the user is told, and with
// the user's consent the report is uploaded to the maker's server.
#pragma once

#include "core/SCList.h"
#include "core/String.h"

#include <windows.h>

#include <stdint.h>

class FileArray;
class Thread;

class CrashProtection
{
public:
    typedef void (*Callback)();
    // Non-zero offers the upload to the user.
    typedef int (*AskUpload)();
    // MessageBoxW's shape.
    typedef int(WINAPI* MessageBoxFunction)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

    // Server and account of the report uploads, from the service settings. The account is
    // a secret: it goes to the upload and nowhere else (no report, log, trace or screen).
    struct UploadAccount
    {
        String host;
        int32_t port;
        String user;
        String password;
    };

    // Stores one report file (positioned at 0) under remoteName on the server, as the
    // account's user. Runs on the crashed thread; its result is not used.
    typedef void (*UploadFunction)(void* userData, const UploadAccount& account, const String& remoteName,
                                   FileArray& file);

    // Built-in values of the settings.
    static const wchar_t* const defaultHost;
    static const int32_t defaultPort = 21;
    static const wchar_t* const defaultUser;
    static const wchar_t* const defaultPassword;

    // Stores the four texts and the three callbacks, and from then on guards every worker
    // thread (Thread::setEntryGuard). Called once by the entry function before anything
    // else runs. onCrash and afterCrash may be null; a null askUpload offers the upload.
    static void setup(const wchar_t* productName, const wchar_t* versionText, const wchar_t* ftpUser,
                      const wchar_t* ftpPassword, Callback onCrash, Callback afterCrash, AskUpload askUpload);
    // Host and port of the upload server; defaultHost and defaultPort until called.
    static void setServer(const wchar_t* host, int32_t port);
    // The upload of the reports; without one (the start) nothing is uploaded.
    static void setUpload(UploadFunction upload, void* userData);
    // The operating-system lines of the report: the version name, the product edition and
    // the service pack (known to the platform layer). Empty until set.
    static void setSystemTexts(const wchar_t* osName, const wchar_t* productText, const wchar_t* servicePack);
    // The message box of the crash messages; null restores MessageBoxW.
    static void setMessageBox(MessageBoxFunction messageBox);

    // A new record in the process-wide list, for the thread body about to run; null when
    // out of memory.
    static SCList<CrashProtection>::Node* createForThread();
    // Takes a thread's record out of the list and deletes it; nothing for null.
    static void removeForThread(SCList<CrashProtection>::Node* node);
    // Number of records in the process-wide list.
    static int getRecordCount();

    // Fills protection's report and fileNamePart from the exception (its code and address)
    // and the crash trace. Returns 1 (handle the exception).
    static int buildReport(uint32_t exceptionCode, CrashProtection* protection, EXCEPTION_POINTERS* exceptionPointers);
    // The guard's handler: onCrash, the crash message, the question whether to send the
    // report, the upload on "yes", then afterCrash. Each of the three parts runs under a
    // guard of its own: a fault in one ends that part only.
    static void handleCrash(CrashProtection* protection);
    // Runs body(argument) as a guarded thread body (the entry function's main object, and
    // through the thread entry every worker): a record for the thread, the body under the
    // guard, on an exception buildReport (once the guard has left the failing code's stack)
    // and handleCrash; the record is removed at the end.
    // True when the body ended normally, false after a crash was handled.
    static bool runGuarded(void (*body)(void* argument), void* argument);
    // runGuarded for a program's main body. After a handled crash the process ends at once
    // with exitCodeAfterCrash: the crashed run's objects are not trusted to free themselves.
    static void runMainBody(void (*body)(void* argument), void* argument);
    static constexpr uint32_t exitCodeAfterCrash = 3;

    // The error line of the report for an exception code ("Error:            Unknown\r\n"
    // for codes without a name).
    static const wchar_t* errorLine(uint32_t exceptionCode);

    CrashProtection();
    ~CrashProtection();
    CrashProtection(const CrashProtection&) = delete;
    CrashProtection& operator=(const CrashProtection&) = delete;

    const String& getReport() const { return report; }
    const String& getFileNamePart() const { return fileNamePart; }

private:
    static void guardThread(void (*body)(Thread* thread), Thread* thread);
    // Keeps the exception for buildReport.
    static int guardFilter(EXCEPTION_POINTERS* pointers, void* context);
    // The crash message, the question and on "yes" the upload.
    void tellUser();
    // The report as a UTF-16 file, under its remote name, to the upload.
    void upload();

    // The report text, lines ending in "\r\n".
    String report;
    // The position text that goes into the uploaded file's name.
    String fileNamePart;
};

// Connects crash protection to the platform layer: the crash account and server from the
// service settings, the report upload over FTP, and the operating-system lines of the
// report.
#pragma once

#include "core/CrashProtection.h"

class FileArray;
class String;

class CrashUpload
{
public:
    // Service-setting keys of the crash-report server and account; a missing key gives
    // CrashProtection's built-in value.
    static const wchar_t hostKey[];
    static const wchar_t portKey[];
    static const wchar_t userKey[];
    static const wchar_t passwordKey[];
    // Older names of the account's keys, read when the keys above are not set.
    static const wchar_t oldUserKey[];
    static const wchar_t oldPasswordKey[];

    // The entry function's set-up: CrashProtection::setup with the account of the service
    // settings (loaded before; a program's own built-in account when given, else
    // CrashProtection's), the server of the settings (a port outside 1..65535 gives the
    // built-in port), the FTP upload and the operating-system texts of OSVersion.
    static void setup(const wchar_t* productName, const wchar_t* versionText, CrashProtection::Callback onCrash,
                      CrashProtection::Callback afterCrash, CrashProtection::AskUpload askUpload,
                      const wchar_t* defaultUser = CrashProtection::defaultUser,
                      const wchar_t* defaultPassword = CrashProtection::defaultPassword);

    // CrashProtection's upload: logs in, switches to binary mode, enters passive mode,
    // stores the file under remoteName and quits. A step that fails ends the session
    // (quit); nothing is reported.
    static void upload(void* userData, const CrashProtection::UploadAccount& account, const String& remoteName,
                       FileArray& file);

    CrashUpload() = delete;
};

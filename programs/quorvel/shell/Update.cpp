// The version check and the clean-up of a leftover updater copy.
#include "shell/Update.h"

#include "core/CrashTrace.h"
#include "platform/HTTPClient.h"

#include <shlobj.h>

#include <errno.h>
#include <stdlib.h>
#include <wchar.h>

// Decides whether a newer version is on offer and clears away a leftover updater in the
// background. check fetches the reply and passes it to compare, which stores the texts that the
// information dialog later reads from the global update object. The clean-up runs on its own
// thread, which calls run until it returns 0.
TRACE_FILE(L"shell/Update.cpp");

const wchar_t Update::cleanupFolderName[] = L"LubovuBzpy0ib5qz0xa1";
const wchar_t Update::versionFilePath[] = L"/Download/Version%20-%20Standard.dat";

Update update;

Update::Update() : dialog(nullptr), cleanupThread(this, 0) {}

Update::~Update()
{
    // The thread works on this object, so it has to end before the members go.
    stopCleanup();
}

bool Update::check(const String& product, const String& path, const String& installed, const String& host,
                   const String& versionPath)
{
    TRACE_HERE();
    return compare(product, path, installed, Network::HTTPClient::requestText(host, versionPath));
}

bool Update::compare(const String& product, const String& path, const String& installed, const String& reply)
{
    productName = product;
    programPath = path;
    installedVersion = installed;
    availableVersion = reply;
    // The texts are stored before this test, so after a failed fetch availableVersion is empty and
    // no older reply lingers.
    if (availableVersion.isEmpty())
        return false;
    // Only the leading number counts. Installed 1.30 against offered 1.35 gives true, and equal
    // numbers give false.
    const float mine = float(wcstod(installedVersion.getText(), nullptr));
    const float offered = float(wcstod(availableVersion.getText(), nullptr));
    return mine < offered;
}

void Update::startCleanup()
{
    if (!cleanupThread.hasHandle())
        cleanupThread.start(0);
}

void Update::stopCleanup()
{
    cleanupThread.stop(true, INFINITE);
}

String Update::cleanupFolder()
{
    wchar_t local[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local)))
        return String();
    return String(local).concatText(L"\\").concatText(cleanupFolderName);
}

int Update::run(Thread*, int)
{
    // Spaces the attempts, since Windows does not delete an updater that is still running.
    Thread::sleep(100);
    const String folder = cleanupFolder();
    if (folder.isEmpty())
        return 0;
    const String file = folder.concatText(L"\\Update.exe");
    // The file goes first because _wrmdir takes only an empty folder. ENOENT counts as success in
    // both steps.
    if (_wremove(file.getText()) != 0 && errno != ENOENT)
        return 1;
    if (_wrmdir(folder.getText()) == 0 || errno == ENOENT)
        return 0;
    return 1;
}

void Update::closeDialog()
{
    if (dialog && IsWindow(dialog))
        EndDialog(dialog, 0);
}

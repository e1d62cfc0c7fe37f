// Crash protection's platform side: settings, FTP upload, system texts.
#include "platform/CrashUpload.h"

#include "core/CrashTrace.h"
#include "core/FileArray.h"
#include "platform/FTPClient.h"
#include "platform/OSVersion.h"
#include "platform/ServiceSettings.h"

// Sets up crash protection with an account, a server, an upload function and system texts, then
// serves as that upload function. setup reads the service settings, so they must be loaded before
// it runs. CrashProtection holds the pointer to upload and supplies the account, remote name and
// file, which upload sends in one FTP session of its own.
TRACE_FILE(L"platform/CrashUpload.cpp");

const wchar_t CrashUpload::hostKey[] = L"CrashReportHost";
const wchar_t CrashUpload::portKey[] = L"CrashReportPort";
const wchar_t CrashUpload::userKey[] = L"CrashReportUser";
const wchar_t CrashUpload::passwordKey[] = L"CrashReportPassword";
const wchar_t CrashUpload::oldUserKey[] = L"UploadUser";
const wchar_t CrashUpload::oldPasswordKey[] = L"UploadPassword";

namespace {

// The value of key; else that of the key's older name; else the built-in value.
String setting(const wchar_t* key, const wchar_t* oldKey, const wchar_t* builtIn)
{
    // An empty value counts as not set, so the older key is asked next; builtIn is used only when
    // that key is missing too.
    String value = ServiceSettings::getText(key, L"");
    if (value.isEmpty())
        value = ServiceSettings::getText(oldKey, builtIn);
    return value;
}

} // namespace

void CrashUpload::setup(const wchar_t* productName, const wchar_t* versionText, CrashProtection::Callback onCrash,
                        CrashProtection::Callback afterCrash, CrashProtection::AskUpload askUpload,
                        const wchar_t* defaultUser, const wchar_t* defaultPassword)
{
    TRACE_HERE();
    String user = setting(userKey, oldUserKey, defaultUser);
    String password = setting(passwordKey, oldPasswordKey, defaultPassword);
    CrashProtection::setup(productName, versionText, user.getText(), password.getText(), onCrash, afterCrash,
                           askUpload);

    String host = ServiceSettings::getText(hostKey, CrashProtection::defaultHost);
    int32_t port = ServiceSettings::getInt(portKey, CrashProtection::defaultPort);
    // The range also protects the uint16_t cast in upload, where 65536 would turn into port 0.
    if (port < 1 || port > 65535)
        port = CrashProtection::defaultPort;
    CrashProtection::setServer(host.getText(), port);
    CrashProtection::setUpload(&CrashUpload::upload, nullptr);

    OSVersion& version = OSVersion::instance();
    String name = version.getName();
    String edition = version.getEditionName();
    String servicePack = version.getServicePack();
    CrashProtection::setSystemTexts(name.getText(), edition.getText(), servicePack.getText());
}

void CrashUpload::upload(void*, const CrashProtection::UploadAccount& account, const String& remoteName,
                         FileArray& file)
{
    TRACE_HERE();
    Network::FTPClient client(account.host, uint16_t(account.port));
    // Each step runs only if the one before succeeded, so a refused login skips the mode changes
    // and the transfer. quit follows in either case.
    if (client.login(account.user, account.password) && client.setBinaryMode() && client.enterPassiveMode()) {
        TRACE_HERE();
        client.store(&file, remoteName);
    }
    client.quit();
}

// The upload dialogs' server settings, requests, names and status line.
#include "dialogs/Sharing.h"

#include "base/LanguageManager.h"
#include "base/ProgramHost.h"

#include "platform/HTTPClient.h"
#include "platform/ServiceSettings.h"

#include <atomic>
#include <stdlib.h>

namespace Sharing
{
    namespace
    {
        // Pairs each service setting's key with the text handed to ServiceSettings::getText as its
        // default.
        struct AccountKeys
        {
            const wchar_t* userKey;
            const wchar_t* user;
            const wchar_t* passwordKey;
            const wchar_t* password;
        };

        // The rows must keep the order of enum Account, since account() uses the enum value as the
        // index and checks no range.
        const AccountKeys accounts[3] = {
            {L"ShareDesignUser", L"UserQV2Design", L"ShareDesignPassword", L"Dq2Za1Bc3Tt5Gp6Uk2Td8"},
            {L"ShareDecoUser", L"UserQV2Deco", L"ShareDecoPassword", L"Bc8Xa8Hd2Zo5Nv0Pb9Ky7"},
            {L"ScreenshotUser", L"UserQV2Screenshot", L"ScreenshotPassword", L"Ph5Rz5Kd3Ne7Px9Vw3Dx0"},
        };

        // Shared by all threads and atomic, so that no two calls of uploadName(int) get the same
        // count until it wraps.
        std::atomic<unsigned> draws(0);
    }

    String ftpHost()
    {
        return ServiceSettings::getText(L"FtpHost", L"ftp.quorvel.com");
    }

    uint16_t ftpPort()
    {
        const int32_t port = ServiceSettings::getInt(L"FtpPort", 21);
        // The range is tested before the cast, which would otherwise wrap: 70000 would become
        // 4464. Zero, negative and too large values give 21 instead.
        return port > 0 && port < 65536 ? uint16_t(port) : uint16_t(21);
    }

    void account(Account which, String& user, String& password)
    {
        const AccountKeys& keys = accounts[which];
        user = ServiceSettings::getText(keys.userKey, keys.user);
        password = ServiceSettings::getText(keys.passwordKey, keys.password);
    }

    String webRequest(const wchar_t* path, const String& argument)
    {
        return Network::HTTPClient::requestText(ProgramHost::webHost(), String(path).concatString(argument));
    }

    String uploadName()
    {
        return uploadName(16);
    }

    // Seeds anew on every call. The tick count may not have moved between two calls on one thread,
    // but the counter has, so the seeds still differ.
    String uploadName(int length)
    {
        // rand's state is per thread: a new worker would start from the same seed each time.
        srand(GetTickCount() ^ (GetCurrentThreadId() << 12) ^ (++draws * 2654435761u));
        String name;
        name.makeRandom(length);
        return name;
    }

    void showStatus(HWND dialog, int item, const wchar_t* key)
    {
        String text;
        text.format(L"%s: %s", LanguageManager::getText(L"Status").getText(),
                    key ? LanguageManager::getText(key).getText() : L"");
        SetDlgItemTextW(dialog, item, text.getText());
    }

    String megabytes(int64_t bytes)
    {
        String text;
        // Divides by 1024 x 1024: the 1104030 bytes of pictureBytes give "1.05 MB".
        text.format(L"%.2f MB", double(bytes) / 1048576.0);
        return text;
    }
}

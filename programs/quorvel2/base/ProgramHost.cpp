// The program object as the lower folders see it.
#include "base/ProgramHost.h"

#include "platform/ServiceSettings.h"

// Holds the one shared host pointer and builds web addresses, asking the service settings for the
// server name at each call, with a built-in fallback.
ProgramHost* ProgramHost::instance = nullptr;

const wchar_t ProgramHost::webHostKey[] = L"WebHost";
const wchar_t ProgramHost::defaultWebHost[] = L"www.quorvel.com";

String ProgramHost::webHost()
{
    return ServiceSettings::getText(webHostKey, defaultWebHost);
}

String ProgramHost::forumPageAddress()
{
    return String(L"https://").concatText(webHost().getText()).concatText(L"/page-forum.php");
}

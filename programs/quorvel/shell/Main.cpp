// Entry function of quorvel: the main object and the settings before it, crash protection
// around the program, both deleted at the end.
#include "shell/Quorvel.h"
#include "shell/Settings.h"

#include "core/CrashProtection.h"
#include "platform/CrashUpload.h"
#include "platform/ServiceSettings.h"

namespace {

// The crash-report account's built-in values, which the service settings may replace.
const wchar_t crashUser[] = L"UserQV1Crash";
const wchar_t crashPassword[] = L"Vn3kQ8wZp2Lr";

// The main object first, then the settings.
struct Creation
{
    Creation()
    {
        quorvel = new Quorvel;
        settings = new Settings;
    }
};

const Creation creation;

struct Run
{
    HINSTANCE instance;
    const wchar_t* commandLine;
    int showCommand;
    int result;
};

void runBody(void* argument)
{
    Run* run = static_cast<Run*>(argument);
    run->result = quorvel->run(run->instance, run->commandLine, run->showCommand);
}

int offerUpload()
{
    return 1;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand)
{
    ServiceSettings::load(quorvel->getDataFolder());
    CrashUpload::setup(Quorvel::getProductName(), quorvel->getFullVersion().getText(), nullptr, &Quorvel::afterCrash,
                       offerUpload, crashUser, crashPassword);
    // A crash on the main thread ends the run with the desktop given back by the callback.
    Run run = {instance, commandLine, showCommand, -1};
    CrashProtection::runMainBody(runBody, &run);
    delete settings;
    settings = nullptr;
    delete quorvel;
    quorvel = nullptr;
    return run.result;
}

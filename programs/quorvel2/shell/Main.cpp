// Entry function of quorvel2: the singletons before it, crash protection around the program,
// the main object deleted at the end.
#include "shell/Quorvel.h"
#include "shell/Singletons.h"

#include "core/CrashProtection.h"
#include "platform/CrashUpload.h"
#include "platform/ServiceSettings.h"

namespace {

struct Creation
{
    Creation() { Singletons::create(); }
};

const Creation creation;

struct Run
{
    HINSTANCE instance;
    int showCommand;
    int result;
};

void runBody(void* argument)
{
    Run* run = static_cast<Run*>(argument);
    run->result = quorvel->runProgram(run->instance, run->showCommand);
}

int offerUpload()
{
    return 1;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    ServiceSettings::load(quorvel->getAppDataFolder());
    CrashUpload::setup(quorvel->getProductName().getText(), quorvel->getVersion().getText(),
                       &Quorvel::giveDesktopBack, &Quorvel::afterCrash, offerUpload);
    Run run = {instance, showCommand, 0};
    CrashProtection::runMainBody(runBody, &run);
    delete quorvel;
    quorvel = nullptr;
    return run.result;
}

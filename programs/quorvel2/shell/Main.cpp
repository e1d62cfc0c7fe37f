// Entry function of quorvel2: the singletons before it, crash protection around the program,
// the main object deleted at the end.
#include "shell/Quorvel.h"
#include "shell/Singletons.h"

#include "core/CrashProtection.h"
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

void afterCrash()
{
    if (quorvel)
        quorvel->shutDown();
}

int offerUpload()
{
    return 1;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    ServiceSettings::load(quorvel->getAppDataFolder());
    const String user = ServiceSettings::getText(Quorvel::uploadUserKey, Quorvel::defaultUploadUser);
    const String password = ServiceSettings::getText(Quorvel::uploadPasswordKey, Quorvel::defaultUploadPassword);
    CrashProtection::setup(quorvel->getProductName().getText(), quorvel->getVersion().getText(), user.getText(),
                           password.getText(), nullptr, afterCrash, offerUpload);
    Run run = {instance, showCommand, 0};
    CrashProtection::runGuarded(runBody, &run);
    delete quorvel;
    quorvel = nullptr;
    return run.result;
}

// Entry point of the updater.
#include "Update.h"

#include "core/CrashTrace.h"
#include "core/Language.h"
#include "platform/ModuleInstance.h"

#include <commctrl.h>

// Prepares the updater and shows its dialog, from which the installation runs. Languages are
// registered before the command line is parsed, since it may select one, and the store must
// outlive the dialog, which takes its texts from it.
TRACE_FILE(L"update/UpdateMain.cpp");

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int)
{
    TRACE_HERE();
    moduleInstance = instance;
    InitCommonControls();
    Update& update = Update::instance();
    Update::registerLanguages();
    update.setCommandLine(commandLine);
    update.runDialog(instance);
    Language::deleteInstance();
    return -1;
}

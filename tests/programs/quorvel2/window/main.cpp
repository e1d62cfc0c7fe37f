// The window tests' process: the desktop stand-in, the program's singletons, two supplied
// monitors with a room and a window each, and the device started by the window manager.
#include "WindowFixture.h"

#include "DropTargetProcess.h"

#include "shell/Quorvel.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <cstring>

namespace {

class WindowEnvironment : public ProgramWindowsEnvironment
{
protected:
    // A program that ran before: its key exists, so the menu bars start closed.
    void beforeProgram() override
    {
        WinShell::closeRegistryKey(WinShell::openProgramKey(Quorvel::registryKeyName, true, HKEY_CURRENT_USER));
    }

    void afterProgram() override { ASSERT_FALSE(quorvel->isFirstRun()); }
};

} // namespace

int main(int argc, char** argv)
{
    // The second process of the drag-out tests.
    if (argc > 1 && std::strcmp(argv[1], "--drop-target") == 0)
        return runDropTargetProcess(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);
    // As in the program: the folder models' cut and copy go through OLE's clipboard.
    HRESULT ole = OleInitialize(nullptr);
    int result = RUN_ALL_TESTS();
    if (SUCCEEDED(ole))
        OleUninitialize();
    return result;
}

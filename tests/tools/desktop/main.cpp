// The stand-in tests' entry. With /bridgeprogram it is instead a desktop program that shows
// the four quadrants in a child window of the stand-in's view until it is ended:
//   tools_desktop_tests.exe /bridgeprogram PARENT X Y WIDTH HEIGHT READYEVENT
#include "BridgeView.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

int runBridgeProgram(char** argv)
{
    const HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(strtoull(argv[2], nullptr, 10)));
    BridgeView view;
    if (!view.open(parent, atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])))
        return 2;
    view.presentQuadrants();
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[7]);
    if (!ready)
        return 3;
    SetEvent(ready);
    CloseHandle(ready);
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
        pumpMessages();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 8 && strcmp(argv[1], "/bridgeprogram") == 0)
        return runBridgeProgram(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

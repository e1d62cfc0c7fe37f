// The function kinds' tests: packages, texts and the stand-ins.
#include "FunctionKindsFixture.h"
#include "EnglishTexts.h"

#include "core/Language.h"

#include <commctrl.h>

std::vector<FunctionKindsTest::Box> FunctionKindsTest::boxes;
int FunctionKindsTest::answer = IDNO;
int FunctionKindsTest::windowStandIn = 0;

namespace {

DecorationWindow* noWindow(Window*)
{
    return nullptr;
}

} // namespace

void FunctionKindsTest::SetUpTestSuite()
{
    InstancesTest::SetUpTestSuite();
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    selectEnglishTexts();
}

void FunctionKindsTest::TearDownTestSuite()
{
    Language::deleteInstance();
    InstancesTest::TearDownTestSuite();
}

int WINAPI FunctionKindsTest::recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // A null text or caption is stored as an empty string, since a std::wstring must not be built
    // from a null pointer.
    boxes.push_back({text ? text : L"", caption ? caption : L"", type});
    return answer;
}

std::wstring FunctionKindsTest::textOf(HWND window)
{
    wchar_t buffer[1024] = {};
    // At most 1023 characters and the terminator fit; a longer window text is cut.
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

void FunctionKindsTest::SetUp()
{
    InstancesTest::SetUp();
    // After a skip roomHost stays null, so TearDown restores nothing that was never saved.
    if (IsSkipped())
        return;
    roomHost = new RecordingRoomHost(shownBy);
    savedFunctionHost = FunctionHost::instance;
    savedRoomHost = RoomHost::instance;
    savedWindowOf = DecorationWindow::of;
    savedBox = Modal::messageBoxFunction;
    FunctionHost::instance = &functionHost;
    RoomHost::instance = roomHost;
    DecorationWindow::of = noWindow;
    Modal::messageBoxFunction = recordBox;
    boxes.clear();
    answer = IDNO;
    room->setWindow(shownBy);
}

void FunctionKindsTest::TearDown()
{
    if (room) {
        room->getEntityManager()->clear();
        room->setWindow(nullptr);
    }
    for (DecoManager::Package* package : loaded)
        delete package;
    loaded.clear();
    if (roomHost) {
        FunctionHost::instance = savedFunctionHost;
        RoomHost::instance = savedRoomHost;
        DecorationWindow::of = savedWindowOf;
        Modal::messageBoxFunction = savedBox;
        delete roomHost;
        roomHost = nullptr;
    }
    InstancesTest::TearDown();
}

DecoManager::Package* FunctionKindsTest::testPackage(const wchar_t* name)
{
    const String path = String((folder.getPath() + L"\\").c_str()).concatText(name).concatText(L".dec");
    EXPECT_TRUE(FunctionPackages::writeFile(String(name), path)) << "package " << std::string(name, name + wcslen(name));
    DecoManager::Package* package = new DecoManager::Package(path);
    package->load(view, nullptr, 0);
    loaded.push_back(package);
    return package;
}

Decoration* FunctionKindsTest::stand(DecoManager::Package* source, const vec3d& position, float degrees)
{
    return standing(source, position, degrees, nullptr);
}

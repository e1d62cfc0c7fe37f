// The decoration editor's Functions page and its Special, System and Game dialogs on a real
// editor: each kind's switch with its definition and preview, the reset before a preview goes,
// the rebuild of the placed decorations, the light-dependent boxes, the variation list, the
// tree and skeleton conditions, the system category and the games, and the kinds' own dialogs.
#include "DialogsFixture.h"
#include "DialogTestTools.h"
#include "FunctionPackages.h"
#include "PackageFiles.h"

#include "base/LanguageManager.h"
#include "decorations/DecoFunctions.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "dialogs/CreateDecoration.h"
#include "dialogs/Dialog.h"
#include "functions/Label.h"
#include "functions/Snow.h"
#include "functions/Tray.h"

#include "resources/CreateDecorationResources.h"
#include "resources/TrayResources.h"

#include "platform/Modal.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

typedef Dialog::CreateDecoration Editor3D;
typedef DecoManager::Functions Functions;
// The word class is needed in these three typedefs: Label, Tray and Snow are also values of
// Functions::Kind, and such a value hides a class of the same name in the same scope. Without it
// the names would not be types here.
typedef class DecoManager::Functions::Label LabelDefinition;
typedef class DecoManager::Functions::Tray TrayDefinition;
typedef class DecoManager::Functions::Snow SnowDefinition;

// Has the signature of MessageBoxW and answers at once, since a real modal box would hold up the
// test until somebody pressed a button.
int WINAPI silentBox(HWND, LPCWSTR, LPCWSTR, UINT)
{
    return IDOK;
}

// Stands in for the rooms that hold placed decorations. Only reloadInstances is recorded, one
// entry per call, so a test can count the rebuilds; the pointers are not owned. The other hooks do
// nothing or answer that no package is in use.
class RecordingRooms : public DecoManager::RoomHooks
{
public:
    void reloadInstances(DecoManager::Package& package) override { reloaded.push_back(&package); }
    void removeInstances(DecoManager::Package&, int) override {}
    void reloadStylePackages() override {}
    bool isPackageUsed(DecoManager::Package&) override { return false; }
    bool roomHoldsPackage(Room*, DecoManager::Package&) override { return false; }

    std::vector<DecoManager::Package*> reloaded;
};

// The visible dialogs of this thread that have every one of the controls.
std::vector<HWND> dialogsWith(std::initializer_list<int> ids)
{
    // The callback has to be a plain function pointer, so its lambda can capture nothing; the ids
    // and the result travel through the LPARAM in this struct instead.
    struct Search
    {
        std::vector<int> ids;
        std::vector<HWND> found;
    } search{std::vector<int>(ids), {}};
    // Only top-level windows are enumerated, and GetDlgItem looks at direct children alone, so a
    // control on a page inside the editor's frame does not make the frame a match. The callback
    // returns TRUE on every path to keep the enumeration going to the end.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) CALLBACK -> BOOL {
            Search& s = *reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(window))
                return TRUE;
            for (int id : s.ids)
                if (!GetDlgItem(window, id))
                    return TRUE;
            s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Gives each test a manager of its own over a temporary folder in place of the global one. A test
// usually writes a package file, opens the editor on it, sends messages to the page or to a dialog
// opened from it, and then compares the package's function block, the previews and the state of
// the controls.
class DecorationEditorFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initCommonControls();
        // The global manager is put aside and cleared before the test's own is constructed;
        // TearDown puts it back once that one is deleted.
        saved = decoManager;
        decoManager = nullptr;
        CreateDirectoryW(temp.file(L"Decorations").getText(), nullptr);
        manager = new DecoManager(temp.path());
        manager->setRoomHooks(&rooms);
        manager->loadAll();
        window = firstWindow();
        // A failure here skips the test body but still runs TearDown, which therefore has to cope
        // with a setup that stopped at this point.
        ASSERT_NE(nullptr, window);
        Modal::messageBoxFunction = silentBox;
    }

    void TearDown() override
    {
        Modal::messageBoxFunction = answerOk;
        // The editor works on a package of this manager, so it has to be closed, and update() run,
        // before the manager is deleted.
        dialog->closeAll();
        dialog->update();
        delete manager;
        decoManager = saved;
    }

    // A package file of that title, category and variation class in the manager's folder.
    DecoManager::Package* writePackage(const wchar_t* title, const char* category, const char* group = "")
    {
        // Record 2 holds the variation class and record 3 the category. The manager learns of the
        // new file only through the rescan, so the lookup comes after it. The write is checked
        // with EXPECT because ASSERT cannot be used in a function that returns a value; callers
        // test the pointer themselves.
        PackageFile file = PackageFile::typical();
        file.record(2) = Bytes().str(group);
        file.record(3) = Bytes().str(category);
        EXPECT_TRUE(writeBytes(manager->getPath(String(title)), file.bytes()));
        manager->rescan();
        return manager->getPackage(String(title), DecoManager::categoryNone);
    }

    // The editor in edit mode on the package.
    Editor3D* edit(DecoManager::Package* package)
    {
        dialog->openCreateDecoration(window, package, Editor3D::modeEdit);
        return editor();
    }

    // Looked up on every call instead of being kept, because closing or cancelling deletes the
    // editor and a stored pointer would dangle. The result is null while none is open.
    static Editor3D* editor() { return dialog ? dialog->getCreateDecoration() : nullptr; }
    static HWND frame()
    {
        Editor3D* open = editor();
        return open && open->hwnd && IsWindow(open->hwnd) ? open->hwnd : nullptr;
    }
    // Needs an open editor, as does functions(): neither checks for null. The tests assert the
    // result of edit() or call these only while the editor is up.
    static HWND page() { return editor()->pages[Editor3D::pageFunctions]; }
    static Functions& functions() { return editor()->getPackage()->getFunctions(); }
    static bool has(Functions::Kind kind) { return functions().getDefinition(kind) != nullptr; }
    static bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
    static bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    // Sets a box and tells its dialog, as a click does.
    static void click(HWND dialog, int id, bool on)
    {
        // CheckDlgButton changes the mark without notifying the dialog, so BN_CLICKED is sent
        // after it, in that order because the handler reads the boxes. SendMessageW returns when
        // the handler is done, so results can be checked on the next line. A disabled box is not
        // protected from this, unlike from a real click.
        CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
    }
    // For push buttons, which have no mark to set. The message arrives even when the button is
    // disabled, which the tray test uses to reach the handler without a tray.
    static void press(HWND dialog, int id)
    {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
    }
    static void type(HWND dialog, int id, const wchar_t* text)
    {
        // WM_SETTEXT sends EN_CHANGE as typing does.
        SetDlgItemTextW(dialog, id, text);
    }
    static void showPage(int index)
    {
        // TabCtrl_SetCurSel sends no notifications, so the two that a user's click causes are sent
        // by hand around it: TCN_SELCHANGING while the old tab is still selected, TCN_SELCHANGE
        // once the new one is.
        HWND tabs = GetDlgItem(frame(), IDC_DECO_TABS);
        NMHDR header = {tabs, UINT_PTR(IDC_DECO_TABS), UINT(TCN_SELCHANGING)};
        SendMessageW(frame(), WM_NOTIFY, IDC_DECO_TABS, reinterpret_cast<LPARAM>(&header));
        TabCtrl_SetCurSel(tabs, index);
        header.code = UINT(TCN_SELCHANGE);
        SendMessageW(frame(), WM_NOTIFY, IDC_DECO_TABS, reinterpret_cast<LPARAM>(&header));
    }
    // Presses the page's button and returns the dialog it opened (the one with control id).
    static HWND openFromPage(int button, int control)
    {
        // The windows are compared before and after the press because several dialogs with the
        // same control can be open at once. With one Special dialog open, a second press makes two
        // matches, and the one not in the earlier list is returned. Null means that nothing new
        // opened.
        std::vector<HWND> before = dialogsWith({control});
        press(page(), button);
        for (HWND made : dialogsWith({control}))
            if (std::find(before.begin(), before.end(), made) == before.end())
                return made;
        return nullptr;
    }
    static std::vector<std::wstring> listLines()
    {
        HWND list = GetDlgItem(page(), IDC_FUNC_VARIATION_LIST);
        std::vector<std::wstring> lines;
        const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // LB_GETTEXT takes no buffer size, so a line must stay below 260 characters.
            wchar_t text[260] = {};
            SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
            lines.push_back(text);
        }
        return lines;
    }

    // Declared first and so destroyed last among these members. The manager is already deleted in
    // TearDown, while its folder and the room hooks still exist.
    TempFolder temp;
    DecoManager* saved = nullptr;
    DecoManager* manager = nullptr;
    RecordingRooms rooms;
    Window* window = nullptr;
};

} // namespace

TEST_F(DecorationEditorFunctions, EachKindSwitchesItsDefinitionAndPreviewAsItsRowSays)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, lamp);
    ASSERT_NE(nullptr, edit(lamp));
    Editor3D* open = editor();
    // The preview column tells whether the kind gets an instance in the editor's scene. A kind
    // without one, such as CamFocus or Morris, still gets its definition.
    struct Row
    {
        Functions::Kind kind;
        bool preview;
    };
    const Row rows[] = {
        {Functions::Label, true},          {Functions::TranslateBox, true}, {Functions::Accumulation, true},
        {Functions::Fire, true},           {Functions::Portal, true},       {Functions::CamFocus, false},
        {Functions::Tray, true},           {Functions::Snow, true},         {Functions::Clock, true},
        {Functions::StickyNote, true},     {Functions::Wallpaper, true},    {Functions::Zozazodor, false},
        {Functions::URL, true},            {Functions::Butterflies, true},  {Functions::ChristmasBalls, true},
        {Functions::TeddyBear, true},      {Functions::WebRadio, false},    {Functions::MailCheck, false},
        {Functions::Weather, false},       {Functions::IconProjection, true}, {Functions::RecycleBin, true},
        {Functions::TicTacToe, true},      {Functions::Basketball, false},  {Functions::DazeZoda, false},
        {Functions::Morris, false},
    };
    for (const Row& row : rows) {
        const std::wstring name = Functions::getKindName(row.kind);
        // The trace needs a narrow string; copying the wide characters one by one works as long as
        // the kind names are plain ASCII.
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // Emptied for each row so that the count below covers this kind alone. It is checked only
        // after switching off, and one rebuild in all is allowed for the row up to there.
        rooms.reloaded.clear();
        open->enableKind(row.kind, true);
        ASSERT_TRUE(has(row.kind));
        EXPECT_EQ(row.preview, open->getPreviewInstance(row.kind) != nullptr);
        // On twice keeps definition and preview.
        Functions::Definition* definition = functions().getDefinition(row.kind);
        FuncInstInterface* preview = open->getPreviewInstance(row.kind);
        open->enableKind(row.kind, true);
        EXPECT_EQ(definition, functions().getDefinition(row.kind));
        EXPECT_EQ(preview, open->getPreviewInstance(row.kind));
        // Lets the editor run a step with the definition and preview in place before they are
        // taken away.
        open->update();

        open->enableKind(row.kind, false);
        EXPECT_FALSE(has(row.kind));
        EXPECT_EQ(nullptr, open->getPreviewInstance(row.kind));
        ASSERT_EQ(1u, rooms.reloaded.size()) << "the placed decorations are rebuilt once";
        EXPECT_EQ(lamp, rooms.reloaded[0]);
        // Off twice changes nothing.
        open->enableKind(row.kind, false);
        EXPECT_EQ(1u, rooms.reloaded.size());
    }
}

TEST_F(DecorationEditorFunctions, ThePagesBoxesSwitchTheirKindsAndTheBlocksFlags)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, edit(lamp));
    struct Box
    {
        int id;
        Functions::Kind kind;
        // The id of the Options button that follows the box, or 0 for a kind that has none.
        int options;
    };
    const Box boxes[] = {{IDC_FUNC_LABEL, Functions::Label, IDC_FUNC_LABEL_OPTIONS},
                         {IDC_FUNC_TRANSLATEBOX, Functions::TranslateBox, 0},
                         {IDC_FUNC_ACCUMULATION, Functions::Accumulation, 0},
                         {IDC_FUNC_FIRE, Functions::Fire, IDC_FUNC_FIRE_OPTIONS},
                         {IDC_FUNC_PORTAL, Functions::Portal, 0},
                         {IDC_FUNC_CAMFOCUS, Functions::CamFocus, IDC_FUNC_CAMFOCUS_OPTIONS},
                         {IDC_FUNC_TRAY, Functions::Tray, IDC_FUNC_TRAY_OPTIONS}};
    for (const Box& box : boxes) {
        const std::wstring name = Functions::getKindName(box.kind);
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        if (box.options) {
            EXPECT_FALSE(enabled(page(), box.options));
        }
        // The Options button has to follow in the same call: disabled before the click, enabled
        // once the definition exists, disabled again when it is gone.
        click(page(), box.id, true);
        EXPECT_TRUE(has(box.kind));
        if (box.options) {
            EXPECT_TRUE(enabled(page(), box.options));
        }
        click(page(), box.id, false);
        EXPECT_FALSE(has(box.kind));
        if (box.options) {
            EXPECT_FALSE(enabled(page(), box.options));
        }
    }
    struct Flag
    {
        int id;
        // A pointer to member lets one loop check all these fields of the block. The names do not
        // always match: the variations box is kept in the field style.
        int32_t Functions::*field;
    };
    const Flag flags[] = {{IDC_FUNC_RESIZE, &Functions::Resize},
                          {IDC_FUNC_FIX, &Functions::Fix},
                          {IDC_FUNC_PIN, &Functions::Pin},
                          {IDC_FUNC_AUTOLIFT, &Functions::AutoLiftObjs},
                          {IDC_FUNC_VARIATIONS, &Functions::style}};
    for (const Flag& flag : flags) {
        click(page(), flag.id, true);
        EXPECT_EQ(1, functions().*flag.field) << flag.id;
        click(page(), flag.id, false);
        EXPECT_EQ(0, functions().*flag.field) << flag.id;
    }
    // The Tray and Fire Options buttons take "Options" like their twins.
    const std::wstring options = LanguageManager::getText(L"Options").getText();
    // The expected word comes from the language manager, so the comparison does not depend on the
    // language in use.
    for (int id : {IDC_FUNC_LABEL_OPTIONS, IDC_FUNC_CAMFOCUS_OPTIONS, IDC_FUNC_TRAY_OPTIONS, IDC_FUNC_FIRE_OPTIONS}) {
        wchar_t text[64] = {};
        GetDlgItemTextW(page(), id, text, 64);
        EXPECT_EQ(options, text) << id;
    }
}

TEST_F(DecorationEditorFunctions, TheEditorOpensWithThePreviewsOfThePackagesKindsAndDropsThemOnClosing)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, lamp);
    // Loaded first: a load reads the block afresh.
    lamp->load(nullptr, nullptr, 0);
    ASSERT_TRUE(lamp->isLoaded());
    Functions& block = lamp->getFunctions();
    // These are set straight in the block while no editor is open, so the previews checked below
    // can only come from opening the editor and not from a click on the page. Morris is included
    // as a kind that must open without a preview.
    block.set(Functions::Label, true);
    block.set(Functions::Clock, true);
    block.set(Functions::Morris, true);
    block.set(Functions::Snow, true);
    block.set(Functions::Fire, true);
    ASSERT_NE(nullptr, edit(lamp));
    EXPECT_NE(nullptr, editor()->getPreviewInstance(Functions::Label));
    EXPECT_NE(nullptr, editor()->getPreviewInstance(Functions::Clock));
    EXPECT_NE(nullptr, editor()->getPreviewInstance(Functions::Snow));
    EXPECT_EQ(nullptr, editor()->getPreviewInstance(Functions::Morris));
    EXPECT_TRUE(checked(page(), IDC_FUNC_LABEL));
    EXPECT_TRUE(checked(page(), IDC_FUNC_FIRE));
    // Kept across the closing below. The definition belongs to the package's block and outlives
    // the editor; only the preview it points at goes away, so the pointer back to it must be
    // cleared.
    LabelDefinition* label = static_cast<LabelDefinition*>(block.getDefinition(Functions::Label));
    ASSERT_NE(nullptr, label);
    EXPECT_NE(nullptr, label->getEditorInstance());
    // Closing the editor leaves no definition pointing at a deleted preview.
    dialog->closeAll();
    dialog->update();
    EXPECT_EQ(nullptr, editor());
    EXPECT_EQ(nullptr, label->getEditorInstance());
    EXPECT_EQ(nullptr, static_cast<SnowDefinition*>(block.getDefinition(Functions::Snow))->preview);
    // Cancel reloads the package from its file: the previews go before their definitions.
    ASSERT_NE(nullptr, edit(lamp));
    EXPECT_NE(nullptr, editor()->getPreviewInstance(Functions::Snow));
    // The five kinds were set in memory and never saved, so the reload drops them. The definition
    // pointers taken above must not be used after this, and the block is asked again through the
    // package.
    press(frame(), IDCANCEL);
    dialog->update();
    EXPECT_EQ(nullptr, editor());
    EXPECT_EQ(nullptr, lamp->getFunctions().getDefinition(Functions::Snow)) << "the file has no snow";
}

TEST_F(DecorationEditorFunctions, UncheckingLabelWhileItsFrameIsSelectedLeavesNoHandleOnIt)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, edit(lamp));
    showPage(Editor3D::pageFunctions);
    click(page(), IDC_FUNC_LABEL, true);
    // The label's definition is itself the object that can be selected and moved in the scene, so
    // deleting it pulls the target away from under the manipulators.
    Functions::BaseFunction* frameObject =
        static_cast<Functions::BaseFunction*>(functions().getDefinition(Functions::Label));
    ASSERT_NE(nullptr, frameObject);
    // The selection is made by hand instead of by a pick in the view; updateManipulators then
    // attaches the handles to it.
    editor()->selection = Editor3D::Hit(nullptr, frameObject, 1.0f);
    editor()->updateManipulators();
    ::Editor* handles = editor()->getEditor();
    ASSERT_NE(nullptr, handles);
    // Without this check the null targets expected below would prove nothing, as the handles might
    // never have been attached.
    ASSERT_NE(nullptr, handles->getMoveHandle().getTarget()) << "the label's frame takes the move handle";

    // Switching the kind off deletes the frame, so the selection and all three handles have to let
    // go of it within the same call.
    click(page(), IDC_FUNC_LABEL, false);
    EXPECT_FALSE(has(Functions::Label));
    EXPECT_TRUE(editor()->getSelection().isEmpty());
    EXPECT_EQ(nullptr, handles->getMoveHandle().getTarget());
    EXPECT_EQ(nullptr, handles->getScaleHandle().getTarget());
    EXPECT_EQ(nullptr, handles->getRotationHandle().getTarget());
    // A frame drawn after the deletion touches nothing of the deleted frame.
    editor()->update();
}

TEST_F(DecorationEditorFunctions, RemovingTheLastLightDisablesTheLightBoxesAndKeepsFireOn)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, edit(lamp));
    lamp->addLight();
    // The light was added to the package behind the page's back; applying the page makes it look
    // at the lights again and enable its boxes.
    editor()->applyFunctionsPage(nullptr);
    EXPECT_TRUE(enabled(page(), IDC_FUNC_LIGHTPOWER));
    EXPECT_TRUE(enabled(page(), IDC_FUNC_FIRE));
    EXPECT_FALSE(enabled(page(), IDC_FUNC_DIMMING)) << "Dimming waits for ChangeLightPower";
    // Two conditions are chained here: a light enables the light power box, and that box being
    // checked enables Dimming.
    click(page(), IDC_FUNC_LIGHTPOWER, true);
    EXPECT_TRUE(enabled(page(), IDC_FUNC_DIMMING));
    click(page(), IDC_FUNC_DIMMING, true);
    click(page(), IDC_FUNC_FIRE, true);
    ASSERT_TRUE(has(Functions::Fire));

    lamp->getLights().clear(true);
    editor()->applyFunctionsPage(nullptr);
    // The boxes are greyed but keep their marks. The page goes by the marks when it is applied, so
    // losing the light does not delete the fire or reset the two light flags.
    for (int id : {IDC_FUNC_LIGHTPOWER, IDC_FUNC_DIMMING, IDC_FUNC_FIRE}) {
        EXPECT_FALSE(enabled(page(), id)) << id;
        EXPECT_TRUE(checked(page(), id)) << id;
    }
    EXPECT_TRUE(has(Functions::Fire));
    EXPECT_EQ(1, functions().LightChangePower);
    EXPECT_EQ(1, functions().LightDimming);
    // Another box of the page reads the disabled ones as they stand.
    click(page(), IDC_FUNC_PIN, true);
    EXPECT_TRUE(has(Functions::Fire));
}

TEST_F(DecorationEditorFunctions, TheVariationListFollowsTheClassAndItsSelection)
{
    // Both packages share the class "Lamps", while the edited one has an empty class and so never
    // appears in the list.
    writePackage(L"Lamp red", "Lamp", "Lamps");
    writePackage(L"Lamp blue", "Lamp", "Lamps");
    DecoManager::Package* edited = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, edit(edited));
    Editor3D* open = editor();

    // With the switch off typing changes only the class.
    type(page(), IDC_FUNC_CLASS, L"Lamps");
    EXPECT_EQ(L"Lamps", std::wstring(functions().styleGroup.getText()));
    EXPECT_TRUE(listLines().empty());
    EXPECT_TRUE(functions().defaultStyle.isEmpty());
    EXPECT_FALSE(enabled(page(), IDC_FUNC_VARIATION_LIST));

    click(page(), IDC_FUNC_VARIATIONS, true);
    // "Lamp" is both the category of these packages and the start of their class, and still finds
    // nothing: the class has to match as a whole.
    type(page(), IDC_FUNC_CLASS, L"Lamp");
    EXPECT_TRUE(listLines().empty());
    type(page(), IDC_FUNC_CLASS, L"Lamps");
    // The list is filled while typing, and its first line becomes the default variation at once,
    // without a selection. The lines are not sorted by name, as red stands before blue.
    EXPECT_EQ((std::vector<std::wstring>{L"Lamp red", L"Lamp blue"}), listLines());
    EXPECT_EQ(L"Lamp red", std::wstring(functions().defaultStyle.getText()));
    ASSERT_NE(nullptr, open->variationPackage);
    EXPECT_EQ(L"Lamp red", std::wstring(open->variationPackage->getName().getText()));

    // A selected line loads its package and makes it the variation.
    HWND list = GetDlgItem(page(), IDC_FUNC_VARIATION_LIST);
    // LB_SETCURSEL does not notify the parent, so LBN_SELCHANGE is sent after it as a user's
    // selection would.
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    SendMessageW(page(), WM_COMMAND, MAKEWPARAM(IDC_FUNC_VARIATION_LIST, LBN_SELCHANGE), LPARAM(list));
    EXPECT_EQ(L"Lamp blue", std::wstring(functions().defaultStyle.getText()));
    ASSERT_NE(nullptr, open->variationPackage);
    EXPECT_EQ(L"Lamp blue", std::wstring(open->variationPackage->getName().getText()));
    EXPECT_TRUE(open->variationPackage->isLoaded());
    EXPECT_EQ(open->variationPackage, open->getSelectedVariation(nullptr));

    // A class with no package empties list, text and the current variation.
    type(page(), IDC_FUNC_CLASS, L"Chairs");
    EXPECT_TRUE(listLines().empty());
    EXPECT_TRUE(functions().defaultStyle.isEmpty());
    EXPECT_EQ(nullptr, open->variationPackage);
    EXPECT_EQ(nullptr, open->getSelectedVariation(nullptr));

    // With the switch off again, typing leaves the variation as it is.
    type(page(), IDC_FUNC_CLASS, L"Lamps");
    // "Lamps" was typed while the switch was still on, so a variation is there to be kept. With
    // the switch off the next typing changes only the class: styleGroup ends as "Chairs" while
    // defaultStyle stays what it was.
    const std::wstring kept = functions().defaultStyle.getText();
    click(page(), IDC_FUNC_VARIATIONS, false);
    type(page(), IDC_FUNC_CLASS, L"Chairs");
    EXPECT_EQ(kept, std::wstring(functions().defaultStyle.getText()));
    EXPECT_EQ(L"Chairs", std::wstring(functions().styleGroup.getText()));
}

TEST_F(DecorationEditorFunctions, SpecialOffersTreeAndSkeletonKindsOnlyWhenTheMeshesCarryThem)
{
    ASSERT_TRUE(FunctionPackages::writeAmbience(manager->getFolder().concatText(L"\\")));
    manager->rescan();
    struct Row
    {
        const wchar_t* package;
        bool tree;
        bool skeleton;
    };
    // One package with neither mesh feature, one with a tree and one with a skeleton, so each
    // condition is seen both met and unmet, and neither box can follow the other's condition.
    const Row rows[] = {{L"TestSnow", false, false}, {L"TestTree", true, false}, {L"TestBear", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.package, row.package + wcslen(row.package)));
        DecoManager::Package* package = manager->getPackage(String(row.package), DecoManager::categoryNone);
        ASSERT_NE(nullptr, package);
        ASSERT_NE(nullptr, edit(package));
        HWND special = openFromPage(IDC_FUNC_SPECIAL, IDC_SPECIAL_SNOW);
        ASSERT_NE(nullptr, special);
        EXPECT_EQ(row.tree, enabled(special, IDC_SPECIAL_CHRISTMASBALLS));
        EXPECT_EQ(row.skeleton, enabled(special, IDC_SPECIAL_TEDDYBEAR));
        EXPECT_FALSE(enabled(special, IDC_SPECIAL_CLOCK_OPTIONS));
        // The clock depends on no mesh, so it has to work in every row, with its Options button
        // following the box.
        click(special, IDC_SPECIAL_CLOCK, true);
        EXPECT_TRUE(has(Functions::Clock));
        EXPECT_NE(nullptr, editor()->getPreviewInstance(Functions::Clock));
        EXPECT_TRUE(enabled(special, IDC_SPECIAL_CLOCK_OPTIONS));
        click(special, IDC_SPECIAL_CLOCK, false);
        EXPECT_FALSE(has(Functions::Clock));
        // The Special dialog is removed and the editor cancelled before the next row, which opens
        // a fresh editor on another package.
        DestroyWindow(special);
        press(frame(), IDCANCEL);
        dialog->update();
    }
}

TEST_F(DecorationEditorFunctions, ALoadedChristmasBallsDefinitionStaysWhenOtherSpecialBoxesChange)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    lamp->load(nullptr, nullptr, 0);
    // Set in the block directly, because this package has no tree and its box could not be checked
    // by a user.
    lamp->getFunctions().set(Functions::ChristmasBalls, true);
    ASSERT_NE(nullptr, edit(lamp));
    HWND special = openFromPage(IDC_FUNC_SPECIAL, IDC_SPECIAL_SNOW);
    ASSERT_NE(nullptr, special);
    // Checked and disabled at once: the mark shows the definition, the grey state the missing
    // tree. The clicks that follow apply the whole dialog, so a disabled box read as off would
    // delete the loaded definition.
    EXPECT_TRUE(checked(special, IDC_SPECIAL_CHRISTMASBALLS));
    EXPECT_FALSE(enabled(special, IDC_SPECIAL_CHRISTMASBALLS));
    click(special, IDC_SPECIAL_SNOW, true);
    click(special, IDC_SPECIAL_WEBSEARCH, true);
    EXPECT_TRUE(has(Functions::ChristmasBalls));
    EXPECT_TRUE(has(Functions::Snow));
    EXPECT_EQ(1, functions().WebSearch);
}

TEST_F(DecorationEditorFunctions, TwoOpenSpecialDialogsSwitchTheSameKinds)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, edit(lamp));
    HWND first = openFromPage(IDC_FUNC_SPECIAL, IDC_SPECIAL_SNOW);
    // A second press opens another copy instead of raising the first, and openFromPage returns the
    // new one.
    HWND second = openFromPage(IDC_FUNC_SPECIAL, IDC_SPECIAL_SNOW);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_NE(first, second);
    click(first, IDC_SPECIAL_CLOCK, true);
    EXPECT_TRUE(has(Functions::Clock));
    EXPECT_TRUE(checked(second, IDC_SPECIAL_CLOCK)) << "the other copy shows the change";
    // The second copy applies its own boxes here. Had it still shown the clock as off, this click
    // would have switched off what the first copy had just switched on.
    click(second, IDC_SPECIAL_STICKYNOTE, true);
    EXPECT_TRUE(has(Functions::StickyNote));
    EXPECT_TRUE(has(Functions::Clock)) << "the second copy undid the first one's change";
    click(second, IDC_SPECIAL_CLOCK, false);
    EXPECT_FALSE(has(Functions::Clock));
    EXPECT_FALSE(checked(first, IDC_SPECIAL_CLOCK));
    // Close ends one copy; the other stays.
    press(first, IDCANCEL);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(second));
}

TEST_F(DecorationEditorFunctions, SystemFileSwitchesIconProjectionAndLocksTheOtherCategories)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, edit(lamp));
    HWND system = openFromPage(IDC_FUNC_SYSTEM, IDC_SYSTEM_FOLDER);
    ASSERT_NE(nullptr, system);
    // Every category box except File, which is the one being checked and has to stay enabled so
    // that it can be unchecked.
    const int others[] = {IDC_SYSTEM_FOLDER,      IDC_SYSTEM_PILE,     IDC_SYSTEM_MYCOMPUTER,
                          IDC_SYSTEM_RECYCLEBIN,  IDC_SYSTEM_MYDOCUMENTS, IDC_SYSTEM_NETWORKNEIGHBORHOOD,
                          IDC_SYSTEM_USERFILES,   IDC_SYSTEM_CONTROLPANEL, IDC_SYSTEM_NETWORK,
                          IDC_SYSTEM_INTERNETEXPLORER};
    click(system, IDC_SYSTEM_FILE, true);
    EXPECT_TRUE(has(Functions::IconProjection));
    EXPECT_NE(nullptr, editor()->getPreviewInstance(Functions::IconProjection));
    // The box replaces the category "Lamp" by its own. Unchecking it leaves the category empty;
    // "Lamp" does not come back.
    EXPECT_EQ(L"SysFile", std::wstring(lamp->getCategory().getText()));
    EXPECT_TRUE(enabled(system, IDC_SYSTEM_FILE));
    for (int id : others)
        EXPECT_FALSE(enabled(system, id)) << id;

    click(system, IDC_SYSTEM_FILE, false);
    EXPECT_FALSE(has(Functions::IconProjection));
    EXPECT_TRUE(lamp->getCategory().isEmpty());
    EXPECT_TRUE(enabled(system, IDC_SYSTEM_FILE));
    for (int id : others)
        EXPECT_TRUE(enabled(system, id)) << id;

    // The recycle bin's box brings its kind and its Options button.
    EXPECT_FALSE(enabled(system, IDC_SYSTEM_RECYCLEBIN_OPTIONS));
    // Unlike File, this box has an Options button, which must stay disabled until the kind is
    // there.
    click(system, IDC_SYSTEM_RECYCLEBIN, true);
    EXPECT_TRUE(has(Functions::RecycleBin));
    EXPECT_EQ(L"SysRecycleBin", std::wstring(lamp->getCategory().getText()));
    EXPECT_TRUE(enabled(system, IDC_SYSTEM_RECYCLEBIN_OPTIONS));
}

TEST_F(DecorationEditorFunctions, OpeningTheSystemOrGameDialogKeepsTheCategory)
{
    DecoManager::Package* balls = writePackage(L"Bauble", "Christmas");
    ASSERT_NE(nullptr, edit(balls));
    HWND system = openFromPage(IDC_FUNC_SYSTEM, IDC_SYSTEM_FOLDER);
    HWND game = openFromPage(IDC_FUNC_GAME, IDC_GAME_TICTACTOE);
    ASSERT_NE(nullptr, system);
    ASSERT_NE(nullptr, game);
    // "Christmas" matches none of the boxes in either dialog. Opening may therefore only show the
    // state: applying the unchecked boxes would empty the category, as unchecking the last one
    // does.
    EXPECT_EQ(L"Christmas", std::wstring(balls->getCategory().getText()));
    EXPECT_FALSE(has(Functions::IconProjection));
    // A system package opens with its box checked and the others locked, and stays as it is.
    DestroyWindow(system);
    // The category is written straight to the package while no System dialog is open, so the marks
    // and locks seen next come from the opening alone.
    balls->category = String(L"SysFolder");
    system = openFromPage(IDC_FUNC_SYSTEM, IDC_SYSTEM_FOLDER);
    ASSERT_NE(nullptr, system);
    EXPECT_TRUE(checked(system, IDC_SYSTEM_FOLDER));
    EXPECT_FALSE(enabled(system, IDC_SYSTEM_FILE));
    EXPECT_EQ(L"SysFolder", std::wstring(balls->getCategory().getText()));
}

TEST_F(DecorationEditorFunctions, GameBoxesSwitchTheGamesWithoutPreviewAndSetTheCategory)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, edit(lamp));
    HWND game = openFromPage(IDC_FUNC_GAME, IDC_GAME_TICTACTOE);
    ASSERT_NE(nullptr, game);
    // Basketball gets a definition without a preview, while TicTacToe further down gets both;
    // either of them makes the category "Game".
    click(game, IDC_GAME_BASKETBALL, true);
    EXPECT_TRUE(has(Functions::Basketball));
    EXPECT_EQ(nullptr, editor()->getPreviewInstance(Functions::Basketball));
    EXPECT_EQ(L"Game", std::wstring(lamp->getCategory().getText()));
    click(game, IDC_GAME_TICTACTOE, true);
    EXPECT_NE(nullptr, editor()->getPreviewInstance(Functions::TicTacToe));
    // The category depends on all the game boxes together. It stays "Game" while TicTacToe is on
    // and is emptied with the last game, without returning to "Lamp".
    click(game, IDC_GAME_BASKETBALL, false);
    EXPECT_FALSE(has(Functions::Basketball));
    EXPECT_EQ(L"Game", std::wstring(lamp->getCategory().getText())) << "TicTacToe still makes it a game";
    click(game, IDC_GAME_TICTACTOE, false);
    EXPECT_FALSE(has(Functions::TicTacToe));
    EXPECT_TRUE(lamp->getCategory().isEmpty());
}

TEST_F(DecorationEditorFunctions, TrayOptionsOpenTheTrayDialogOnThePackagesDefinition)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, edit(lamp));
    // The button is disabled at this point, but the sent message reaches the handler all the same,
    // which has to find that there is no definition to open a dialog for.
    press(page(), IDC_FUNC_TRAY_OPTIONS);
    EXPECT_TRUE(dialogsWith({IDC_TRAY_SLOT_1}).empty()) << "no tray, no dialog";
    click(page(), IDC_FUNC_TRAY, true);
    // The dialog is kept in the definition's hwnd, so this pointer is how the test reaches the
    // window after the press.
    TrayDefinition* tray = static_cast<TrayDefinition*>(functions().getDefinition(Functions::Tray));
    ASSERT_NE(nullptr, tray);
    press(page(), IDC_FUNC_TRAY_OPTIONS);
    ASSERT_TRUE(tray->hwnd && IsWindow(tray->hwnd)) << "the tray's dialog 404 did not open";
    EXPECT_TRUE(GetDlgItem(tray->hwnd, IDC_TRAY_SLOT_1) != nullptr);
    // Opened over the page, so owned by the editor's window.
    EXPECT_EQ(frame(), GetWindow(tray->hwnd, GW_OWNER));
    // Closed through the definition that holds it, before TearDown takes down the editor whose
    // frame owns the window.
    tray->close(0);
}

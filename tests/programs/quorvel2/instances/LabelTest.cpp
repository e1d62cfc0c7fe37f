// The label on a placed decoration: the plate's size and place from the text, the dialog's
// 39 characters, Cancel keeping the text and saving the room, texts kept exactly as typed,
// the dialog a new label opens at once, and the plate in a drawn frame.
#include "FunctionKindsFixture.h"

#include "decorations/BaseEntityData.h"
#include "functions/LabelInstance.h"
#include "resources/LabelResources.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "core/FileArray.h"
#include "core/FileSystem.h"

#include <cmath>
#include <string>

namespace {

// Places a label on a test decoration and checks it in three ways: by the plate's corners and text
// matrix, by the record and dialog that carry its text, and by the pixels of a drawn frame. Most
// tests get their label from place, which builds the decoration directly, while one goes through
// the room's own addDecoration to see the dialog open. The geometry tests read the definition's
// transform and compare the label's corners with it after setText. Only the dialog test needs a
// room manager, which manageRoom creates and TearDown takes apart again.
typedef DecoManager::Functions F;
typedef class DecoManager::Functions::Label LabelDefinition;
typedef LabelDefinition::Instance Label;

// Converts the text's own width and height into the units of the plate's corners.
const float k = Label::fontScale;

class Labels : public FunctionKindsTest
{
protected:
    void TearDown() override
    {
        // Set only when a test called manageRoom; the other tests leave the registry alone.
        if (roomManager) {
            // The fixture's room is not the manager's to delete.
            for (SCList<Room>::Node* node = roomManager->getRooms().getHead(); node; node = node->next)
                if (node->element == room) {
                    // The node is taken out of the list before the manager is deleted, so that the
                    // manager's destruction does not reach the room the base fixture still uses.
                    node->unlink();
                    break;
                }
            delete roomManager;
            roomManager = nullptr;
            RegCloseKey(key);
            RegDeleteTreeW(HKEY_CURRENT_USER, keyName);
        }
        FunctionKindsTest::TearDown();
    }
    // A room manager whose first room is the fixture's, so that the room can save its file.
    void manageRoom()
    {
        // The manager gets a registry key of the tests' own, which TearDown closes and then
        // deletes with all that lies below it.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, keyName, &key));
        roomManager = new RoomManager(String((folder.getPath() + L"\\").c_str()), key);
        ASSERT_TRUE(roomManager->getRooms().append(room));
    }
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        if (IsSkipped())
            return;
        // New labels are made in the room's view.
        roomHost->view = view;
        source = testPackage(L"TestLabel");
        ASSERT_NE(nullptr, source->getFunctions().getDefinition(F::Label));
    }

    // The cast holds because SetUp has asserted that the package has a definition of this kind.
    // The definition belongs to the package, so a change to it affects every label placed from
    // that package.
    LabelDefinition& definition()
    {
        return *static_cast<LabelDefinition*>(source->getFunctions().getDefinition(F::Label));
    }
    // Stands a decoration three units along z without rotation and returns its label. A record
    // passed in keeps its label text but has its matrix overwritten, so restored labels stand in
    // the same place as new ones.
    Label* place(BaseEntityData* data = nullptr)
    {
        BaseEntityData record;
        if (!data)
            data = &record;
        data->matrix = matrix3d();
        data->matrix.m43 = 3.0f;
        Decoration* made = new Decoration(view, room, source, nullptr, data, 4, false, true, nullptr);
        room->getEntityManager()->getEntities().append(made);
        return Label::of(made);
    }
    static float distance(const vec3d& a, const vec3d& b) { return vec3d::distance(a, b); }

    DecoManager::Package* source = nullptr;
    const wchar_t* keyName = L"Software\\QuorvelTests\\Labels";
    HKEY key = nullptr;
};

} // namespace

TEST_F(Labels, ThePlateSpansTheTextWithItsMarginsAndStandsOnTheFrame)
{
    Label* label = place();
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, label->text) << "the label's text needs the definition's font and the view";
    EXPECT_EQ(90, label->text->getLayer());
    const vec3d t = definition().transform.getRow(4);
    // An empty text: the margins alone, no height.
    label->setText(L"");
    // Corner 0 to corner 1 is the plate's width and corner 0 to corner 2 its height. The margins
    // add 0.08 to the width and nothing to the height.
    EXPECT_NEAR(0.08f, distance(label->corners[0], label->corners[1]), 1e-5f);
    EXPECT_NEAR(0.0f, distance(label->corners[0], label->corners[2]), 1e-6f);
    // One line: the text's width and height times k, the plate just behind the text.
    label->setText(L"Kitchen");
    const float w = label->text->getWidth() * k, h = label->text->getHeight() * k;
    ASSERT_GT(w, 0.0f);
    EXPECT_NEAR(w + 0.08f, distance(label->corners[0], label->corners[1]), 1e-5f);
    EXPECT_NEAR(h, distance(label->corners[0], label->corners[2]), 1e-5f);
    EXPECT_NEAR(t.y, label->corners[0].y, 1e-5f);
    EXPECT_NEAR(t.z + Label::plateDepth, label->corners[0].z, 1e-6f);
    // The text runs along x from the left edge, top line at height h above the frame.
    EXPECT_NEAR(t.x - 0.5f * w, label->textMatrix.m41, 1e-5f);
    EXPECT_NEAR(t.y + h, label->textMatrix.m42, 1e-5f);
}

TEST_F(Labels, TwoLinesMoveTextAndPlateDownByOneLineTimesTheScale)
{
    Label* label = place();
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, label->text);
    const struct
    {
        float scale;
    } cases[] = {{1.0f}, {2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // The definition's scale takes effect through updateMatrix, so the transform is read only
        // after that call.
        definition().scale = vec3d(c.scale, c.scale, c.scale);
        definition().updateMatrix();
        const vec3d t = definition().transform.getRow(4);
        label->setText(L"One line");
        EXPECT_NEAR(t.y, label->corners[0].y, 1e-5f) << "a single line stays";
        label->setText(L"Upper\nLower");
        // The expected shift below takes half the height as one line, which holds only if the text
        // really has two lines.
        ASSERT_EQ(2, label->text->getLineCount());
        const float h = label->text->getHeight() * k;
        // At scale 1 the shift is -h/2, so the top edge ends at t.y + h/2. At scale 2 it is -h,
        // and the top edge ends at t.y + 2h - h = t.y + h.
        const float dy = -(h / 2.0f) * c.scale;
        for (const vec3d& corner : {label->corners[0], label->corners[1]})
            EXPECT_NEAR(t.y + dy, corner.y, 1e-5f);
        EXPECT_NEAR(t.y + c.scale * h + dy, label->corners[2].y, 1e-5f);
        EXPECT_NEAR(t.y + c.scale * h + dy, label->textMatrix.m42, 1e-5f);
    }
}

TEST_F(Labels, TextsAreStoredAndRestoredExactlyAsTyped)
{
    // The first two texts would change if they were ever used as a format string, and the third
    // has characters outside ASCII.
    const wchar_t* const texts[] = {L"100% sure", L"%s%n%d", L"Gr\u00FC\u00DFe \u20AC"};
    for (const wchar_t* typed : texts) {
        Label* label = place();
        ASSERT_NE(nullptr, label);
        label->setText(typed);
        BaseEntityData stored;
        label->writeData(stored);
        // Through the record's bytes, as the room file keeps it.
        FileArray bytes(1024);
        stored.write(bytes);
        // Writing leaves the position at the end, so it goes back to the start before the record
        // is read.
        bytes.seek(0, SeekStart);
        BaseEntityData read;
        read.read(bytes);
        Label* again = place(&read);
        ASSERT_NE(nullptr, again);
        EXPECT_STREQ(typed, again->getText());
        EXPECT_STREQ(typed, again->text->getText());
        // The tooltip starts with other words, so the comparison shows that the label's text
        // replaces them rather than following them.
        String tooltip(L"hint");
        again->appendTooltip(tooltip);
        EXPECT_STREQ(typed, tooltip.getText());
    }
}

TEST_F(Labels, TheDialogTakes39CharactersAndCancelKeepsTheTextAndSavesTheRoom)
{
    manageRoom();
    // A room file keeps at least the room's four lights.
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    ASSERT_NE(nullptr, lamp);
    // The lamps stand at x = -1.0, -0.4, 0.2 and 0.8.
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(nullptr, stand(lamp, vec3d(-1.0f + 0.6f * float(i), 0.5f, 4.0f)));
    room->getSettings()->name = L"Home";
    room->getSettings()->windowName = L"TestMonitor";
    // The path is built from the manager's folder and the room's own file name, and serves both
    // the deletion before Cancel and the check after it.
    const String roomFile = roomManager->getRoomsFolder().concatText(L"\\").concatString(room->getFileName());
    Label* label = place();
    ASSERT_NE(nullptr, label);
    label->setText(L"Old");
    label->onCommand(Label::commandLabel, shownBy);
    ASSERT_NE(nullptr, label->hwnd);
    EXPECT_EQ(1, functionHost.placed) << "placed beside the decoration";
    ASSERT_EQ(1u, functionHost.cleared.size()) << "the menu context is cleared";
    EXPECT_EQ(std::wstring(L"Label"), textOf(label->hwnd));
    EXPECT_EQ(std::wstring(L"Old"), textOf(item(label->hwnd, IDC_LABEL_EDIT)));
    // Typed beyond the edit's limit: the label takes 39 characters.
    const std::wstring typed = L"50% off" + std::wstring(40, L'x');
    SetWindowTextW(item(label->hwnd, IDC_LABEL_EDIT), typed.c_str());
    // The notification is sent by hand, with the control's id in the low word and EN_CHANGE in the
    // high word, so the dialog's handler runs for certain.
    SendMessageW(label->hwnd, WM_COMMAND, MAKEWPARAM(IDC_LABEL_EDIT, EN_CHANGE),
                 LPARAM(item(label->hwnd, IDC_LABEL_EDIT)));
    // The typed text has 7 + 40 = 47 characters; the label keeps "50% off" and the first 32 of the
    // x's.
    EXPECT_EQ(typed.substr(0, 39), std::wstring(label->getText()));
    EXPECT_FALSE(functionHost.woken.empty()) << "the window draws the new text";
    // Any earlier file is removed first, so that finding one afterwards proves that Cancel wrote
    // it.
    DeleteFileW(roomFile.getText());
    SendMessageW(label->hwnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(nullptr, label->hwnd);
    EXPECT_EQ(typed.substr(0, 39), std::wstring(label->getText())) << "Cancel keeps the text";
    EXPECT_TRUE(FileSystem::pathExists(roomFile)) << "the room saved its file";
}

TEST_F(Labels, ANewLabelOpensItsDialogAtOnce)
{
    // This goes through the room's own way of adding a decoration instead of place.
    SCList<BaseEntity>::Node* node = room->getEntityManager()->addDecoration(source, false, true, nullptr, 5);
    ASSERT_NE(nullptr, node);
    Label* label = Label::of(static_cast<Decoration*>(node->element));
    ASSERT_NE(nullptr, label);
    EXPECT_NE(nullptr, label->hwnd);
    EXPECT_TRUE(label->hwnd && IsWindowVisible(label->hwnd));
    SendMessageW(label->hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(nullptr, label->hwnd);
}

TEST_F(Labels, ThePlateIsDrawnInTheBackgroundColourAroundTheText)
{
    Label* label = place();
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, label->text);
    label->setText(L"Hello");
    // The label gives no way back to its decoration here, but place appends to the list, so the
    // newest one is the tail.
    Decoration* decoration = static_cast<Decoration*>(room->getEntityManager()->getEntities().getTail()->element);
    OffscreenTarget target(view, side, 0xFF000000u);
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(frame(target, decoration, false));
    // In the plate's right margin, half way up; the board below the plate.
    const vec3d t = definition().transform.getRow(4);
    const float w = label->text->getWidth() * k, h = label->text->getHeight() * k;
    // The decoration stands at z = 3, which is added to the local points. The first lies 0.02 to
    // the right of the text's edge, so no letter covers it; the second lies 0.07 below the plate's
    // lower edge.
    const vec3d margin(t.x + 0.5f * w + 0.02f, t.y + 0.5f * h, 3.0f + t.z);
    const vec3d board(t.x, t.y - 0.07f, 3.0f - 0.02f);
    const uint32_t plate = 0xFFF9F3B3u;
    EXPECT_EQ(plate, target.pixelAt(margin)) << std::hex << target.pixelAt(margin);
    EXPECT_NE(plate, target.pixelAt(board)) << std::hex << target.pixelAt(board);
    // The colour dialog's choice reaches the next frame.
    definition().backgroundColour = Color::ColorARGB(255, 20, 160, 60);
    definition().refresh();
    ASSERT_TRUE(frame(target, decoration, false));
    // The components 20, 160 and 60 are 14, A0 and 3C in hexadecimal, behind the full alpha FF.
    EXPECT_EQ(0xFF14A03Cu, target.pixelAt(margin)) << std::hex << target.pixelAt(margin);
}

// The sticky note on a placed decoration: what its dialog takes, Save As (bytes, failures and
// the file name), the colour's repaint, the texts outside the view and its stored state.
#include "FunctionKindsFixture.h"

#include "functions/StickyNoteInstance.h"
#include "resources/StickyNoteResources.h"

#include "render/TextureLevelLock.h"
#include "scene/SubEntity.h"

#include <commdlg.h>

#include <string>
#include <vector>

namespace {

// Runs a placed sticky note through its real dialog window, while the two common dialogs are
// replaced by functions that answer at once. A test places a decoration from the TestNote package,
// looks up the note on it and then works on the note directly or by sending window messages to its
// controls. The answers travel through variables of this file, so savePath or pickedColour has to
// be set before the step that opens the dialog. The dialog hooks are static and outlive a test, so
// the fixture saves them and puts them back.
typedef DecoManager::Functions F;
typedef class DecoManager::Functions::StickyNote::Instance Note;

// The save dialog's answer: a path, or a cancel when it is empty.
std::wstring savePath;
// The file name the note proposed in the latest save dialog, kept for the test to compare.
std::wstring offeredName;
BOOL WINAPI answerSave(OPENFILENAMEW* request)
{
    // The same buffer carries the proposal in and the chosen path out, so the proposal is copied
    // before it is overwritten.
    offeredName = request->lpstrFile;
    if (savePath.empty())
        return FALSE;
    // At most nMaxFile - 1 characters are copied, and a shorter path is padded with zeros, so
    // nothing of the proposed name is left behind it.
    wcsncpy(request->lpstrFile, savePath.c_str(), request->nMaxFile - 1);
    return TRUE;
}

// The colour the replaced chooser hands back; that chooser has no cancel.
COLORREF pickedColour = RGB(0, 0, 0);
BOOL WINAPI answerColour(CHOOSECOLORW* choice)
{
    choice->rgbResult = pickedColour;
    return TRUE;
}

class StickyNotes : public FunctionKindsTest
{
protected:
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        // A skip in the base only returns from the base's SetUp, so it has to be asked for here,
        // before the hooks are touched.
        if (IsSkipped())
            return;
        savedSave = DialogTools::saveFileDialog;
        savedColour = DialogTools::chooseColorDialog;
        DialogTools::saveFileDialog = answerSave;
        DialogTools::chooseColorDialog = answerColour;
        savePath.clear();
        offeredName.clear();
        source = testPackage(L"TestNote");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // definition without asking again.
        ASSERT_NE(nullptr, source->getFunctions().getDefinition(F::StickyNote));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. The pointer is still null then, and restoring
        // it would leave the hooks null; the two are saved together, so one check serves both.
        if (savedSave) {
            DialogTools::saveFileDialog = savedSave;
            DialogTools::chooseColorDialog = savedColour;
        }
        FunctionKindsTest::TearDown();
    }

    Note* noteOf(Decoration* decoration)
    {
        // The lookup takes a bit mask, and the cast holds only because the mask names the sticky
        // note kind alone. A null result stays null through the cast, which is why the tests
        // assert on it.
        return static_cast<Note*>(decoration->getFunctions().findInstance(FunctionManager::kindBit(F::StickyNote)));
    }
    // Places a decoration at (0, 0, 3), in front of the view, from the caller's record or from a
    // fresh one. The position is written into a caller's record too; its texts and colour stay as
    // given. The decoration goes into the room's entity list, and no test deletes it.
    Decoration* placeNote(BaseEntityData* data = nullptr)
    {
        // A new note's record carries the default colour.
        BaseEntityData record;
        record.color = Note::defaultColor;
        if (!data)
            data = &record;
        data->matrix.m41 = 0.0f;
        data->matrix.m42 = 0.0f;
        data->matrix.m43 = 3.0f;
        Decoration* made = new Decoration(view, room, source, nullptr, data, 4, false, true, nullptr);
        room->getEntityManager()->getEntities().append(made);
        return made;
    }
    // The bytes of a file, or none.
    static std::vector<uint8_t> bytesOf(const std::wstring& path)
    {
        // A file that cannot be opened gives the same empty result as an empty file, so a test
        // that expects bytes also proves that the file is there.
        std::vector<uint8_t> out;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return out;
        uint8_t buffer[4096];
        DWORD read = 0;
        // The end of the file is a successful read of zero bytes, so both the result and the count
        // are tested.
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read)
            out.insert(out.end(), buffer, buffer + read);
        CloseHandle(file);
        return out;
    }
    // Texel (x, y) of level 0 as blue, green, red.
    static Color24 texel(const StructTexture& texture, int x, int y)
    {
        TextureLevelLock locked(texture.getD3DTexture(), 0, D3DLOCK_READONLY);
        // A failed lock gives a fixed odd colour instead of reading through an invalid pointer;
        // the comparison in the test then has to show it.
        if (!locked.isLocked())
            return Color24(1, 2, 3);
        const uint8_t* p = locked.texel(x, y);
        // The bytes lie blue first while Color24 takes red first, hence the reversed order.
        return Color24(p[2], p[1], p[0]);
    }

    DecoManager::Package* source = nullptr;
    BOOL(WINAPI* savedSave)(OPENFILENAMEW*) = nullptr;
    BOOL(WINAPI* savedColour)(CHOOSECOLORW*) = nullptr;
};

} // namespace

TEST_F(StickyNotes, TheDialogCutsTheTitleTo39AndTheBodyTo499Characters)
{
    Note* note = noteOf(placeNote());
    ASSERT_NE(nullptr, note);
    ASSERT_NE(nullptr, note->titleText) << "the note's texts need its font and view";
    note->onCommand(Note::commandSetText, shownBy);
    ASSERT_NE(nullptr, note->hwnd);
    EXPECT_EQ(1, functionHost.placed) << "placed beside the decoration";
    // Both lengths lie above the limits: 45 against 39 for the title, 600 against 499 for the body
    // and also against the 511 of the stored text.
    const std::wstring title(45, L'T'), body(600, L'b');
    // As typed: the edits themselves take every character.
    SendMessageW(item(note->hwnd, IDC_STICKYNOTE_TITLE), EM_REPLACESEL, TRUE, LPARAM(title.c_str()));
    SendMessageW(item(note->hwnd, IDC_STICKYNOTE_BODY), EM_REPLACESEL, TRUE, LPARAM(body.c_str()));
    EXPECT_EQ(600, GetWindowTextLengthW(item(note->hwnd, IDC_STICKYNOTE_BODY)));
    // The note has followed the edits before OK is pressed, and the cut is made on the way into
    // the note, since the body edit still holds 600 characters.
    EXPECT_EQ(title.substr(0, 39), std::wstring(note->getTitle()));
    EXPECT_EQ(body.substr(0, 499), std::wstring(note->getBody()));
    EXPECT_EQ(std::wstring(L"Sticky note"), textOf(note->hwnd));
    // The stored texts themselves hold up to 511 characters.
    note->setBody(std::wstring(600, L'c').c_str());
    EXPECT_EQ(511u, wcslen(note->getBody()));
    SendMessageW(note->hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(nullptr, note->hwnd);
}

// OK closes the dialog while the title edit has the keyboard: the edit's loss of focus on
// the way out leaves the typed texts as they are.
TEST_F(StickyNotes, TextsTypedIntoTheFocusedTitleStayAfterOk)
{
    Note* note = noteOf(placeNote());
    ASSERT_NE(nullptr, note);
    note->setTitle(L"Shopping");
    note->setBody(L"Milk");
    note->onCommand(Note::commandSetText, shownBy);
    ASSERT_NE(nullptr, note->hwnd);
    HWND title = item(note->hwnd, IDC_STICKYNOTE_TITLE);
    SetFocus(title);
    ASSERT_EQ(title, GetFocus()) << "the title edit needs the keyboard for this test";
    // Puts the caret behind the 8 characters of "Shopping", so that the typed ones are appended
    // and replace nothing.
    SendMessageW(title, EM_SETSEL, 8, 8);
    for (const wchar_t* c = L" plan"; *c; ++c)
        SendMessageW(title, WM_CHAR, WPARAM(*c), 1);
    EXPECT_EQ(std::wstring(L"Shopping plan"), std::wstring(note->getTitle()));

    // SendMessage returns only after the dialog has handled OK, so the results can be checked
    // straight away.
    SendMessageW(note->hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

    EXPECT_EQ(nullptr, note->hwnd);
    // The handle was fetched while the dialog was open, as there is no dialog left to look it up
    // in.
    EXPECT_FALSE(IsWindow(title));
    EXPECT_EQ(std::wstring(L"Shopping plan"), std::wstring(note->getTitle()));
    EXPECT_EQ(std::wstring(L"Milk"), std::wstring(note->getBody()));
    BaseEntityData stored;
    note->writeData(stored);
    EXPECT_EQ(std::wstring(L"Shopping plan"), std::wstring(stored.text.getText())) << "what the room file takes";
}

TEST_F(StickyNotes, TheTitleEditsTabKeyMovesToTheBodyAndIsGivenBackOnClose)
{
    Note* note = noteOf(placeNote());
    ASSERT_NE(nullptr, note);
    note->onCommand(Note::commandSetText, shownBy);
    ASSERT_NE(nullptr, note->hwnd);
    HWND title = item(note->hwnd, IDC_STICKYNOTE_TITLE);
    HWND body = item(note->hwnd, IDC_STICKYNOTE_BODY);
    SetFocus(title);
    // Sent straight to the edit, the key passes by the dialog's own keyboard handling, so the
    // edit's replaced procedure has to move the focus itself.
    SendMessageW(title, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(body, GetFocus());
    // Read while the replacement is in place, to have something to compare with after the close.
    const LONG_PTR subclassed = GetWindowLongPtrW(title, GWLP_WNDPROC);
    // Only the message is sent and the window is not destroyed, so the edit still exists and its
    // procedure can be read. The real close follows at the end of the test.
    SendMessageW(note->hwnd, WM_DESTROY, 0, 0);
    EXPECT_NE(subclassed, GetWindowLongPtrW(title, GWLP_WNDPROC)) << "the edit's own procedure is back";
    EXPECT_EQ(nullptr, GetPropW(title, L"QuorvelNoteTitleProc"));
    note->close(0);
}

TEST_F(StickyNotes, SaveAsWritesTheMarkAndTheBodyAsUtf8)
{
    Note* note = noteOf(placeNote());
    ASSERT_NE(nullptr, note);
    note->setTitle(L"Wochen:plan?");
    struct Case
    {
        const wchar_t* body;
        std::vector<uint8_t> expected;
    };
    // The UTF-8 bytes as Python's codec gives them for "Grüße €".
    const Case cases[] = {
        {L"", {0xEF, 0xBB, 0xBF}},
        {L"Gr\u00FC\u00DFe \u20AC",
         {0xEF, 0xBB, 0xBF, 'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e', ' ', 0xE2, 0x82, 0xAC}},
    };
    // Both passes write to the same path, so the second one also replaces an existing file: 3
    // bytes become 14.
    for (const Case& c : cases) {
        note->setBody(c.body);
        savePath = (files.getPath() + L"\\saved.txt");
        note->saveAs();
        // The empty body still has to leave the three bytes of the mark, which tells it from a
        // file that was not written.
        EXPECT_EQ(c.expected, bytesOf(savePath));
    }
    EXPECT_EQ(std::wstring(L"Wochenplan.txt"), offeredName) << "the title without : and ?";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StickyNotes, AFailedSaveShowsTheErrorAndKeepsTheOldFile)
{
    Note* note = noteOf(placeNote());
    ASSERT_NE(nullptr, note);
    note->setBody(L"new text");
    // A read-only file, and a folder that does not exist.
    const std::wstring locked = files.getPath() + L"\\locked.txt";
    FileTestFolder::writeBytes(locked, {'o', 'l', 'd'});
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    // The first path fails on an existing file, the second on its folder; the list is emptied
    // before each attempt so that exactly one box belongs to it.
    for (const std::wstring& path : {locked, files.getPath() + L"\\missing\\note.txt"}) {
        boxes.clear();
        savePath = path;
        note->saveAs();
        ASSERT_EQ(1u, boxes.size());
        // The type also carries the button flags, so the icon bits are masked out before
        // comparing.
        EXPECT_EQ(UINT(MB_ICONERROR), boxes[0].type & MB_ICONMASK);
        EXPECT_EQ(std::wstring(L"Note not saved"), boxes[0].caption);
    }
    EXPECT_EQ((std::vector<uint8_t>{'o', 'l', 'd'}), bytesOf(locked));
    // Windows refuses to delete a read-only file, so the attribute is cleared to let the test
    // folder be removed.
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A cancelled dialog writes nothing and says nothing.
    boxes.clear();
    // An empty path makes answerSave return FALSE, as a cancelled dialog does.
    savePath.clear();
    note->saveAs();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StickyNotes, TheDefaultFileNameDropsWhatAFileNameCannotHold)
{
    // The nine forbidden characters and the tab are dropped, not replaced, so only a, b, c and d
    // remain before the ending.
    EXPECT_STREQ(L"abcd.txt", Note::defaultFileName(L"a/b\\c:*?\"<>|\td").getText());
    EXPECT_STREQ(L"Einkauf f\u00FCr Montag.txt", Note::defaultFileName(L"Einkauf f\u00FCr Montag").getText());
}

TEST_F(StickyNotes, ANewColourRepaintsThePaperTimesTheColourAtTheNotification)
{
    Decoration* decoration = placeNote();
    Note* note = noteOf(decoration);
    ASSERT_NE(nullptr, note);
    Decoration::Mesh* entry = decoration->findMesh(2);
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->subEntity);
    // The uncoloured paper belongs to the package's definition, while the coloured picture hangs
    // on the placed decoration's mesh; the test compares the same texel of both.
    const StructTexture* paper = static_cast<class DecoManager::Functions::StickyNote*>(
                                     source->getFunctions().getDefinition(F::StickyNote))->getPaper();
    ASSERT_NE(nullptr, paper) << "the paper picture (resource 178)";
    const Color24 plain = texel(*paper, 40, 40);
    // The new note's colour, stored blue first.
    Color24 shown = texel(entry->subEntity->material.textures[0], 40, 40);
    // The channels are multiplied separately and divided by 255. A paper value of 200 with 246
    // gives 49200 / 255 = 192 in whole numbers, and the tolerance of 1 also admits a rounded 193.
    EXPECT_NEAR(plain.r * 246 / 255, shown.r, 1);
    EXPECT_NEAR(plain.g * 233 / 255, shown.g, 1);
    EXPECT_NEAR(plain.b * 154 / 255, shown.b, 1);

    note->onCommand(Note::commandSetText, shownBy);
    ASSERT_NE(nullptr, note->hwnd);
    pickedColour = RGB(10, 200, 90);
    SendMessageW(note->hwnd, WM_COMMAND, IDC_STICKYNOTE_COLOR, 0);
    // The stored colour changes at once, but the picture is checked only after the refresh below.
    EXPECT_EQ(Color24(10, 200, 90), note->noteColor);
    ASSERT_EQ(decoration, functionHost.notified) << "the decoration asks to be notified";
    // The window manager's next step delivers it.
    decoration->refresh();
    shown = texel(entry->subEntity->material.textures[0], 40, 40);
    EXPECT_NEAR(plain.r * 10 / 255, shown.r, 1);
    EXPECT_NEAR(plain.g * 200 / 255, shown.g, 1);
    EXPECT_NEAR(plain.b * 90 / 255, shown.b, 1);
    note->close(0);
}

TEST_F(StickyNotes, ANoteOutsideTheViewShowsNoText)
{
    Decoration* decoration = placeNote();
    Note* note = noteOf(decoration);
    ASSERT_NE(nullptr, note);
    ASSERT_NE(nullptr, note->titleText);
    struct Case
    {
        float z;
        int visible;
    };
    // The view looks from the origin along +z.
    for (const Case& c : {Case{3.0f, 1}, Case{-5.0f, 0}, Case{3.0f, 1}}) {
        // Only the matrix is moved, then the decoration is updated before the note, and the flags
        // are read last. The third case returns to z = 3 to show that hidden texts come back.
        decoration->worldMatrix.m43 = c.z;
        decoration->update();
        note->update();
        EXPECT_EQ(c.visible, note->titleText->visible) << c.z;
        EXPECT_EQ(c.visible, note->bodyText->visible) << c.z;
    }
}

TEST_F(StickyNotes, TitleBodyAndColourComeBackFromTheStoredRecord)
{
    Note* note = noteOf(placeNote());
    ASSERT_NE(nullptr, note);
    note->setTitle(L"Shopping");
    note->setBody(L"Milk\r\nBread");
    // Three different channel values, so that an exchange of red and blue on the way would show.
    note->noteColor = Color24(248, 254, 22);
    BaseEntityData stored;
    note->writeData(stored);
    EXPECT_EQ(248, stored.color.r);
    EXPECT_EQ(22, stored.color.b);
    // Through the record's bytes, as the room file keeps it.
    FileArray bytes(1024);
    stored.write(bytes);
    // Writing has moved the position to the end of the record, so reading has to start again from
    // the front.
    bytes.seek(0, SeekStart);
    BaseEntityData read;
    read.read(bytes);
    Note* again = noteOf(placeNote(&read));
    ASSERT_NE(nullptr, again);
    EXPECT_STREQ(L"Shopping", again->getTitle());
    EXPECT_STREQ(L"Milk\r\nBread", again->getBody());
    EXPECT_EQ(Color24(248, 254, 22), again->noteColor);
    String tooltip(L"hint");
    again->appendTooltip(tooltip);
    // The "hint" is gone: the title takes the place of the text passed in and is not added to it.
    EXPECT_STREQ(L"Shopping", tooltip.getText());
}

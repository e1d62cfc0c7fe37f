// Placing a picture frame from the Decoration list asks for its picture first: a chosen picture
// is shown by the placed frame, a cancelled question or a file that is no picture places nothing.
#include "WindowFixture.h"

#include "FileTestFolder.h"
#include "FunctionPackages.h"

#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"
#include "functions/WallpaperInstance.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"

#include "platform/DialogTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Places a wallpaper decoration in the first window's room while a replaced open-file dialog gives
// the answer. The fixture writes the decoration package, a real bitmap and a text file into a test
// folder, and hooks the dialog. The test then sets the answer, places the package and counts the
// room's entities that belong to it, so whatever else the room holds does not matter.
typedef class DecoManager::Functions::Wallpaper Kind;
typedef class DecoManager::Functions::Wallpaper::Instance Frame;

// The open dialog's answer (a path, or a cancel when empty) and the questions asked.
std::wstring answer;
int questions = 0;

BOOL WINAPI answerOpenFile(OPENFILENAMEW* request)
{
    // Counted before the answer is looked at, so a cancelled dialog is a question too.
    ++questions;
    // nMaxFile counts characters including the terminator, hence the + 1; a path that does not fit
    // is answered like a cancel instead of overrunning the buffer.
    if (answer.empty() || answer.size() + 1 > request->nMaxFile)
        return FALSE;
    wcscpy(request->lpstrFile, answer.c_str());
    return TRUE;
}

// A 32 x 16 24-bit bottom-up BMP of one grey.
std::vector<uint8_t> greyBitmap()
{
    // A row takes 32 * 3 = 96 bytes, already a multiple of four, so the rows need no padding and
    // the pixels are 32 * 16 * 3 = 1536 bytes.
    const uint32_t width = 32, height = 16, pixelBytes = width * height * 3;
    std::vector<uint8_t> bytes;
    // BMP fields are little-endian, so the low byte goes first; put32 builds on this with the low
    // half first.
    auto put16 = [&](uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    bytes.push_back('B');
    bytes.push_back('M');
    // The file size is 54 + 1536 = 1590, and the pixels start at 54, after the 14-byte file header
    // and the 40-byte info header. A positive height means bottom-up rows.
    for (uint32_t v : {54 + pixelBytes, 0u, 54u, 40u, width, height})
        put32(v);
    put16(1);
    put16(24);
    for (uint32_t v : {0u, pixelBytes, 2835u, 2835u, 0u, 0u})
        put32(v);
    bytes.insert(bytes.end(), pixelBytes, 0x80);
    return bytes;
}

class PlaceFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        room = window->getRoom();
        ASSERT_NE(nullptr, room);
        ASSERT_NE(nullptr, room->getEntityManager());
        const String path = String((folder.getPath() + L"\\TestWallpaper.dec").c_str());
        ASSERT_TRUE(FunctionPackages::writeFile(String(FunctionPackages::wallpaperName), path));
        package = new DecoManager::Package(path);
        package->load(window->getSwapChain(), nullptr, 0);
        ASSERT_NE(nullptr, package->getFunctions().getDefinition(DecoManager::Functions::Wallpaper));
        picture = folder.getPath() + L"\\Grey.bmp";
        ASSERT_TRUE(FileTestFolder::writeBytes(picture, greyBitmap()));
        // The name contains .bmp but ends in .txt, and the two bytes written to it are no image,
        // so neither the extension nor the content makes it a picture.
        notPicture = folder.getPath() + L"\\Notes.bmp.txt";
        ASSERT_TRUE(FileTestFolder::writeBytes(notPicture, {'n', 'o'}));
        saved = DialogTools::openFileDialog;
        DialogTools::openFileDialog = answerOpenFile;
        questions = 0;
    }

    void TearDown() override
    {
        DialogTools::openFileDialog = saved;
        // placed() returns a finished list, so removing nodes does not disturb a walk through the
        // room. The decorations go before the package they point to is deleted.
        if (room)
            for (SCList<BaseEntity>::Node* node : placed())
                room->getEntityManager()->removeNode(node);
        delete package;
    }

    // The room's decorations of the test package.
    std::vector<SCList<BaseEntity>::Node*> placed()
    {
        std::vector<SCList<BaseEntity>::Node*> nodes;
        for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node;
             node = node->next)
            if (node->element && node->element->getPackage() == package)
                nodes.push_back(node);
        return nodes;
    }

    Window* window = nullptr;
    Room* room = nullptr;
    DecoManager::Package* package = nullptr;
    FileTestFolder folder;
    std::wstring picture, notPicture;
    BOOL(WINAPI* saved)(OPENFILENAMEW*) = nullptr;
};

} // namespace

TEST_F(PlaceFrame, TheFrameAsksForAPictureAndShowsItOrIsNotPlaced)
{
    struct Case
    {
        const wchar_t* what;
        std::wstring answer;
        bool placed;
    };
    // Nothing is removed between the cases, so the one that places a frame has to come last; after
    // it a count of 0 could no longer be met.
    const Case cases[] = {
        {L"cancelled", L"", false},
        {L"no picture", notPicture, false},
        {L"a picture", picture, true},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        questions = 0;
        Window::placeDecoration(room, package);
        // Exactly one question per placing: a refused file must not make the dialog come up again.
        EXPECT_EQ(1, questions) << c.what;
        const std::vector<SCList<BaseEntity>::Node*> nodes = placed();
        ASSERT_EQ(c.placed ? 1u : 0u, nodes.size()) << c.what;
        if (!c.placed)
            continue;
        Decoration* decoration = static_cast<Decoration*>(nodes[0]->element);
        // findInstance takes a bit mask of function kinds, so the kind is turned into its bit
        // first.
        Frame* frame = static_cast<Frame*>(
            decoration->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::Wallpaper)));
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(picture, std::wstring(frame->current.getPath().getText()));
    }
}

// The wallpaper frame on a placed decoration: which files are pictures, the texture sizes and
// proportions of loaded pictures, cycling a folder, the cross-fade, the lighting by distance,
// the desktop mode following the "Wallpaper" value (registry and folder watch), the fly-to
// option, a file chosen while cycling, the wallpaper view and the stored state.
#include "FunctionKindsFixture.h"

#include "functions/WallpaperInstance.h"

#include "core/Timer.h"
#include "rooms/RoomCamera.h"
#include "scene/SubEntity.h"

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

typedef DecoManager::Functions F;
typedef class DecoManager::Functions::Wallpaper Kind;
typedef class DecoManager::Functions::Wallpaper::Instance Frame;

// The time that frames see through fakeClock(). beginNextChange() moves it forward, so a waiting
// time passes without sleeping. It is not set back between tests and only grows.
DWORD fakeNow = 100000;
DWORD fakeClock()
{
    return fakeNow;
}

// The branch that new watches take, read through chosenBranch(). It keeps its value from one test
// to the next, so a test that uses desktop mode sets it first.
WallpaperWatcher::Branch watchedBranch = WallpaperWatcher::registryBranch;
WallpaperWatcher::Branch chosenBranch()
{
    return watchedBranch;
}

// A 24-bit bottom-up BMP of one colour, written field by field.
void writeBmp(const std::wstring& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // Rows in a BMP file are filled up to a multiple of 4 bytes. A width of 5 gives 15 bytes, 15 +
    // 3 = 18, and clearing the two low bits leaves 16, so one byte is added. The widths used in
    // these tests are multiples of 4 and need none.
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t pixelBytes = uint32_t(stride * height);
    std::vector<uint8_t> bytes;
    // The low byte goes first, as the format demands, whatever the byte order of the machine.
    auto put16 = [&](uint32_t v) { bytes.push_back(uint8_t(v)); bytes.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    bytes.push_back('B');
    bytes.push_back('M');
    // The two headers take 14 + 40 = 54 bytes, which is also where the pixels begin. A picture of
    // 64 by 48 has 192 * 48 = 9216 bytes of pixels and a file of 9270.
    put32(54 + pixelBytes);
    put32(0);
    put32(54);
    put32(40);
    put32(uint32_t(width));
    // A positive height means that the rows are stored from the bottom up. With a single colour
    // the row order makes no difference to the picture.
    put32(uint32_t(height));
    put16(1);
    put16(24);
    put32(0);
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The format stores blue first and red last.
            bytes.push_back(b);
            bytes.push_back(g);
            bytes.push_back(r);
        }
        for (int pad = width * 3; pad < stride; ++pad)
            bytes.push_back(0);
    }
    // An existing file is replaced, which lets the desktop test write the same name again with
    // other proportions.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(bytes.size(), size_t(written));
}

// This changes the real setting of the user who runs the tests, so the fixture saves the value
// before and writes it back after. Only the registry value is written; the desktop is not told to
// redraw.
void writeWallpaperValue(const std::wstring& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    // The size is in bytes and counts the closing zero, as REG_SZ expects.
    RegSetValueExW(key, L"Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Gives the part after the last backslash, so C:\Pictures\A.bmp becomes A.bmp; a text without a
// backslash comes back whole. The result is a copy and does not depend on the path's lifetime.
std::wstring fileName(const String& path)
{
    const wchar_t* text = path.getText();
    const wchar_t* cut = wcsrchr(text, L'\\');
    return cut ? cut + 1 : text;
}

// Puts the frames under the test's control: a clock moved by hand, a chosen watch branch and a
// constant frame factor. A test writes small BMP files, places a frame from a stored record and
// then steps it with beginNextChange() and finishFade(). The frame's worker and the wallpaper
// watch still run in real time, so tests wait for them.
class Wallpapers : public FunctionKindsTest
{
protected:
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        if (IsSkipped())
            return;
        // The globals are saved before any of them is replaced. A non-null clock later tells
        // TearDown that there is something to put back.
        savedClock = Frame::clock;
        savedBranch = Frame::watchBranch;
        Frame::clock = fakeClock;
        Frame::watchBranch = chosenBranch;
        savedFactor = Timer::frameFactor.load();
        // The factor scales the progress per frame. Held at 1, a fade takes the same number of
        // updates on a fast and on a slow machine.
        Timer::frameFactor.store(1.0f);
        // Copied into a string of its own before a test can write another value.
        savedValue = WallpaperWatcher::readWallpaperPath().getText();
        source = testPackage(FunctionPackages::wallpaperName);
        ASSERT_NE(nullptr, source->getFunctions().getDefinition(F::Wallpaper));
        pictures = folder.getPath() + L"\\Pictures";
        CreateDirectoryW(pictures.c_str(), nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. Then nothing was saved, and writing the empty
        // savedValue would wipe the user's own wallpaper setting.
        if (savedClock) {
            Frame::clock = savedClock;
            Frame::watchBranch = savedBranch;
            Timer::frameFactor.store(savedFactor);
            writeWallpaperValue(savedValue);
        }
        FunctionKindsTest::TearDown();
    }

    std::wstring picture(const wchar_t* name) const { return pictures + L"\\" + name; }

    Frame* frameOf(Decoration* decoration)
    {
        return decoration ? static_cast<Frame*>(
                                decoration->getFunctions().findInstance(FunctionManager::kindBit(F::Wallpaper)))
                          : nullptr;
    }

    // A frame standing at x with the stored options; the frame's instance.
    Frame* placeFrame(float x, int32_t flags, const std::wstring& path, int32_t waitMs = 1000,
                      Decoration** made = nullptr)
    {
        // The options go into a record as a saved room would hold them, so the frame starts along
        // the same way as after loading.
        BaseEntityData data;
        data.matrix.m41 = x;
        data.matrix.m43 = 5.0f;
        data.flags = flags;
        data.text = path.c_str();
        data.value = waitMs;
        return placeRecord(data, made);
    }
    Frame* placeRecord(BaseEntityData& data, Decoration** made = nullptr)
    {
        Decoration* decoration = new Decoration(view, room, source, nullptr, &data, 4, false, true, nullptr);
        // Once appended, the decoration belongs to the room. If that fails it is deleted here,
        // null is returned and the caller's pointer stays as it was.
        if (!room->getEntityManager()->getEntities().append(decoration)) {
            delete decoration;
            return nullptr;
        }
        decoration->visibility = EntityManager::visibleInside;
        if (made)
            *made = decoration;
        return frameOf(decoration);
    }

    // Waits at most 500 * 10 ms, about five seconds, so a worker that hangs makes the test fail
    // and not stand still.
    static bool awaitWorker(Frame* frame)
    {
        for (int i = 0; i < 500 && frame->isWorking(); ++i)
            Sleep(10);
        return !frame->isWorking();
    }
    // Steps the frame until a change is due (the clock runs on by the waiting time); true when
    // one began.
    static bool beginNextChange(Frame* frame)
    {
        // The worker has to be done before the clock moves on, otherwise the update would come
        // while the next picture is still being prepared.
        if (!awaitWorker(frame))
            return false;
        // One millisecond past the waiting time: with 1000 the clock moves by 1001, and a single
        // update is enough to begin the change.
        fakeNow += DWORD(frame->waitMs) + 1;
        frame->update();
        return frame->isFading();
    }
    // Forty updates are twice the length of a fade at frame factor 1. The limit keeps a fade that
    // never ends from blocking the test.
    static void finishFade(Frame* frame)
    {
        for (int i = 0; i < 40 && frame->isFading(); ++i)
            frame->update();
    }
    // True once the frame has a change due, within the milliseconds.
    static bool dueWithin(Frame* frame, int milliseconds)
    {
        // Real time is used here and not the fake clock, because registry and folder changes are
        // reported by the system in their own time.
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(milliseconds)) {
            // Only asks and does not update, so the change is still pending when the caller steps
            // the frame.
            if (frame->needsChange())
                return true;
            Sleep(10);
        }
        return false;
    }

    DecoManager::Package* source = nullptr;
    std::wstring pictures;
    std::wstring savedValue;
    DWORD (*savedClock)() = nullptr;
    WallpaperWatcher::Branch (*savedBranch)() = nullptr;
    float savedFactor = 1.0f;
};

} // namespace

TEST(WallpaperPictures, OnlyJpegBitmapPngAndTargaExtensionsArePictures)
{
    // Upper and lower case count as the same, and only the last extension decides: a.jpg.txt is no
    // picture. A dot in a folder name, as in C:\a.jpg\b, must not be taken for the file's
    // extension.
    const struct
    {
        const wchar_t* path;
        bool picture;
    } cases[] = {
        {L"C:\\Pictures\\Holiday.JPG", true}, {L"a.jpeg", true},     {L"b.Bmp", true},  {L"c.png", true},
        {L"d.tga", true},                     {L"a.jpg.txt", false}, {L".gif", false},  {L"x.gif", false},
        {L"noextension", false},              {L"C:\\a.jpg\\b", false}, {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.picture, Kind::isPictureFile(c.path)) << std::wstring(c.path).size() << " characters";
}

TEST_F(Wallpapers, APortraitPictureAt256GivesA256By512TextureAndTheLandscapeOneItsProportions)
{
    writeBmp(picture(L"Portrait.bmp"), 600, 800, 200, 40, 40);
    writeBmp(picture(L"Landscape.bmp"), 800, 600, 40, 40, 200);
    // The sizes fit a width of 256 with the height rounded up to a power of two: 600 by 800 needs
    // 341 rows and gets 512, 800 by 600 needs 192 and gets 256. The proportions come from the
    // picture and not from the texture: each side over the longer one, so 600 / 800 = 0.75.
    const struct
    {
        const wchar_t* name;
        int width, height;
        float x, y;
    } cases[] = {
        {L"Portrait.bmp", 256, 512, 0.75f, 1.0f},
        {L"Landscape.bmp", 256, 256, 1.0f, 0.75f},
    };
    for (const auto& c : cases) {
        PictureLoader loader;
        ASSERT_TRUE(loader.load(ItemIDList::fromPath(String(picture(c.name).c_str())), 256));
        EXPECT_EQ(c.width, loader.textureWidth);
        EXPECT_EQ(c.height, loader.textureHeight);
        EXPECT_FLOAT_EQ(c.x, loader.aspect.x);
        EXPECT_FLOAT_EQ(c.y, loader.aspect.y);
        // The texture is looked at only after this call has put it into newTexture.
        ASSERT_TRUE(loader.adoptTextures());
        const D3DSURFACE_DESC desc = loader.newTexture.getLevelDesc(0);
        EXPECT_EQ(UINT(c.width), desc.Width);
        EXPECT_EQ(UINT(c.height), desc.Height);
        EXPECT_EQ(D3DFMT_DXT1, desc.Format);
        EXPECT_EQ(fileName(loader.item.getPath()), std::wstring(c.name));
    }
}

TEST_F(Wallpapers, CyclingShowsEveryPictureOfTheFolderOnceAndReturnsToTheFirst)
{
    writeBmp(picture(L"A.bmp"), 64, 48, 255, 0, 0);
    writeBmp(picture(L"B.bmp"), 48, 64, 0, 255, 0);
    writeBmp(picture(L"C.bmp"), 64, 64, 0, 0, 255);
    // A file that is no picture lies among the others and must never turn up in the cycle.
    HANDLE text = CreateFileW(picture(L"Notes.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(text);
    Frame* frame = placeFrame(0.0f, Frame::cyclingBit, picture(L"A.bmp"));
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(L"A.bmp", fileName(frame->current.getPath()));

    std::vector<std::wstring> shown;
    // Three pictures and four changes: two for the other pictures, one back to the first and one
    // that begins the second round.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(beginNextChange(frame)) << "change " << i;
        finishFade(frame);
        shown.push_back(fileName(frame->current.getPath()));
    }
    // The first two changes are compared as a set, because the order in which the folder lists its
    // files is left open.
    const std::set<std::wstring> seen = {L"A.bmp", shown[0], shown[1]};
    EXPECT_EQ((std::set<std::wstring>{L"A.bmp", L"B.bmp", L"C.bmp"}), seen);
    EXPECT_EQ(L"A.bmp", shown[2]) << "back to the first after the last";
    EXPECT_EQ(shown[0], shown[3]);
}

TEST_F(Wallpapers, AFolderWhoseCurrentPictureWasDeletedStartsAgainAtTheFirst)
{
    writeBmp(picture(L"A.bmp"), 32, 32, 255, 0, 0);
    writeBmp(picture(L"B.bmp"), 32, 32, 0, 255, 0);
    writeBmp(picture(L"C.bmp"), 32, 32, 0, 0, 255);
    const ItemIDList folderList = ItemIDList::fromPath(String(pictures.c_str()));
    // With an empty current item the search gives the first picture in the folder's own order.
    const ItemIDList first = Kind::findNextPicture(folderList, ItemIDList());
    ASSERT_FALSE(first.isEmpty());
    PictureItem firstItem;
    firstItem.set(first);
    // A current picture that is not the first one, then gone.
    const std::wstring firstName = fileName(firstItem.getPath());
    // Picks a picture that is surely not the first: C if the first is B, otherwise B. Deleting the
    // first one itself would not show a return to the start.
    const std::wstring other = firstName == L"B.bmp" ? L"C.bmp" : L"B.bmp";
    // The identifier is taken while the file still exists. After the deletion it names nothing in
    // the folder, which is the case under test.
    const ItemIDList current = ItemIDList::fromPath(String(picture(other.c_str()).c_str()));
    ASSERT_FALSE(current.isEmpty());
    DeleteFileW(picture(other.c_str()).c_str());
    PictureItem next;
    next.set(Kind::findNextPicture(folderList, current));
    EXPECT_EQ(firstName, fileName(next.getPath()));
    // An empty folder has no next picture.
    const std::wstring empty = folder.getPath() + L"\\Empty";
    CreateDirectoryW(empty.c_str(), nullptr);
    EXPECT_TRUE(Kind::findNextPicture(ItemIDList::fromPath(String(empty.c_str())), current).isEmpty());
}

// The two pictures have swapped proportions, 0.75 by 1 and 1 by 0.75, so one side grows while the
// other shrinks by the same amount on each frame.
TEST_F(Wallpapers, AFadeTakesTwentyFramesWithTheProportionsMovingLinearlyAndHoldsIdleAndCamera)
{
    writeBmp(picture(L"A.bmp"), 600, 800, 255, 0, 0);
    writeBmp(picture(L"B.bmp"), 800, 600, 0, 0, 255);
    Decoration* decoration = nullptr;
    Frame* frame = placeFrame(0.0f, Frame::cyclingBit, picture(L"A.bmp"), 1000, &decoration);
    ASSERT_NE(nullptr, frame);
    EXPECT_FLOAT_EQ(0.75f, decoration->getAxisScale().x);
    EXPECT_FLOAT_EQ(1.0f, decoration->getAxisScale().y);
    ASSERT_TRUE(awaitWorker(frame));
    EXPECT_TRUE(frame->canIdle()) << "waiting for the next change";
    ASSERT_TRUE(beginNextChange(frame));

    // Starts at 1 because beginNextChange() has already made the first update. Another 19 in the
    // loop bring the count to 20.
    int frames = 1;
    for (; frame->isFading() && frames < 40; ++frames) {
        const float f = 0.05f * float(frames);
        // The proportions follow the progress from before the current step, one twentieth behind
        // f. On frame 1 the width is still 0.75, on frame 11 it is 0.75 + 0.25 * 0.5 = 0.875.
        EXPECT_NEAR(0.75f + 0.25f * (f - 0.05f), decoration->getAxisScale().x, 1e-4f) << "frame " << frames;
        EXPECT_NEAR(1.0f - 0.25f * (f - 0.05f), decoration->getAxisScale().y, 1e-4f) << "frame " << frames;
        EXPECT_FALSE(frame->canIdle()) << "frame " << frames;
        frame->onCameraFocus();
        EXPECT_FALSE(frame->isWorking()) << "a camera change during a fade does nothing";
        EXPECT_TRUE(frame->nextItem.isEmpty());
        frame->update();
    }
    EXPECT_EQ(20, frames);
    // The last frame checked in the loop stands at 0.975. The closing update goes to the exact end
    // value and does not leave the frame one step short.
    EXPECT_FLOAT_EQ(1.0f, decoration->getAxisScale().x);
    EXPECT_FLOAT_EQ(0.75f, decoration->getAxisScale().y);
    EXPECT_EQ(L"B.bmp", fileName(frame->current.getPath()));
    EXPECT_EQ(nullptr, frame->fadeTarget);
}

TEST_F(Wallpapers, TheMaterialIsSelfLitAtTheCameraAndTheModelsOwnFrom667Units)
{
    Material farMaterial;
    farMaterial.diffuse = ColorValue::ColorValueARGB(1.0f, 0.5f, 0.4f, 0.3f);
    farMaterial.power = 8.0f;
    Frame* frame = placeFrame(0.0f, 0, L"");
    ASSERT_NE(nullptr, frame);
    // A reference into the frame, valid as long as the frame stands in the room.
    const Material& nearMaterial = frame->nearMaterial;
    EXPECT_FLOAT_EQ(1.0f, nearMaterial.emissive.r);
    EXPECT_FLOAT_EQ(0.0f, nearMaterial.diffuse.r);
    const struct
    {
        // The share fits the distance over 20/3, held at 1. At 10/3 it is one half, so the diffuse
        // red is 0.25, the emissive red 0.5 and the power 4. Beyond 6.67 nothing changes any more.
        float distance, share;
    } cases[] = {{0.0f, 0.0f}, {10.0f / 3.0f, 0.5f}, {6.67f, 1.0f}, {20.0f, 1.0f}};
    for (const auto& c : cases) {
        const Material m = Frame::blendMaterial(nearMaterial, farMaterial, c.distance);
        EXPECT_NEAR(0.5f * c.share, m.diffuse.r, 1e-5f) << c.distance;
        EXPECT_NEAR(1.0f - c.share, m.emissive.r, 1e-5f) << c.distance;
        EXPECT_NEAR(8.0f * c.share, m.power, 1e-4f) << c.distance;
    }
}

TEST_F(Wallpapers, DesktopModeShowsANewWallpaperWithinASecondOnBothWatchBranches)
{
    writeBmp(picture(L"First.bmp"), 64, 32, 255, 0, 0);
    writeBmp(picture(L"Second.bmp"), 32, 64, 0, 255, 0);
    for (WallpaperWatcher::Branch branch : {WallpaperWatcher::registryBranch, WallpaperWatcher::folderBranch}) {
        watchedBranch = branch;
        // Each pass begins with First.bmp in landscape, whatever the pass before has written.
        writeBmp(picture(L"First.bmp"), 64, 32, 255, 0, 0);
        // The value has to be in place before the frame is made: the frame gets no path and takes
        // its first picture from here.
        writeWallpaperValue(picture(L"First.bmp"));
        Decoration* decoration = nullptr;
        // The branch number doubles as the position, which sets the two frames apart.
        Frame* frame = placeFrame(float(branch), Frame::desktopBit, L"", 1000, &decoration);
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(1, frame->desktopMode);
        EXPECT_EQ(L"First.bmp", fileName(frame->current.getPath())) << "branch " << branch;
        // Gives the watch time to start, so that the change below comes while it is already
        // waiting.
        Sleep(100);
        // The registry branch sees a new path in the value. For the folder branch the value stays
        // as it is and the file under the same name is replaced, so the name shown remains
        // First.bmp and only the proportions tell that it was loaded again.
        if (branch == WallpaperWatcher::registryBranch)
            writeWallpaperValue(picture(L"Second.bmp"));
        else
            writeBmp(picture(L"First.bmp"), 32, 64, 0, 0, 255);
        ASSERT_TRUE(dueWithin(frame, 1000)) << "branch " << branch;
        frame->update();
        finishFade(frame);
        EXPECT_EQ(branch == WallpaperWatcher::registryBranch ? L"Second.bmp" : L"First.bmp",
                  fileName(frame->current.getPath()));
        // The new picture is 32 by 64, so its width is 32 / 64 = 0.5 of the longer side. Before
        // the change it was 1.
        EXPECT_FLOAT_EQ(0.5f, decoration->getAxisScale().x) << "the new picture is portrait";
        // Ends this frame's watch before the next pass changes the branch and the files.
        frame->setDesktopMode(false);
    }
}

TEST_F(Wallpapers, WithAnEmptyValueTheFrameKeepsItsPictureAndStopsWithinASecond)
{
    writeBmp(picture(L"Kept.bmp"), 64, 32, 255, 0, 0);
    for (WallpaperWatcher::Branch branch : {WallpaperWatcher::registryBranch, WallpaperWatcher::folderBranch}) {
        watchedBranch = branch;
        writeWallpaperValue(L"");
        // The frame starts outside desktop mode with a picture of its own, so there is something
        // to keep when the empty value offers none.
        Frame* frame = placeFrame(float(branch), 0, picture(L"Kept.bmp"));
        ASSERT_NE(nullptr, frame);
        frame->setDesktopMode(true);
        EXPECT_EQ(L"Kept.bmp", fileName(frame->current.getPath()));
        // The watch goes on although there is no wallpaper to show, since a value may still be set
        // later.
        EXPECT_TRUE(frame->isWorking());
        Sleep(50);
        const auto start = std::chrono::steady_clock::now();
        // The worker is already gone when this returns, so it must be woken from its waiting. The
        // limit of one second is measured in real time.
        frame->setDesktopMode(false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_FALSE(frame->isWorking());
        EXPECT_EQ(L"Kept.bmp", fileName(frame->current.getPath()));
    }
}

TEST_F(Wallpapers, TwoFramesInDesktopModeBothSeeOneChange)
{
    watchedBranch = WallpaperWatcher::registryBranch;
    writeBmp(picture(L"First.bmp"), 64, 32, 255, 0, 0);
    writeBmp(picture(L"Second.bmp"), 32, 64, 0, 255, 0);
    writeWallpaperValue(picture(L"First.bmp"));
    Frame* one = placeFrame(-1.0f, Frame::desktopBit, L"");
    Frame* two = placeFrame(1.0f, Frame::desktopBit, L"");
    ASSERT_TRUE(one && two);
    Sleep(100);
    writeWallpaperValue(picture(L"Second.bmp"));
    // Each frame needs its own notice of the change: the first one finding it must not use it up
    // for the second.
    EXPECT_TRUE(dueWithin(one, 1000));
    EXPECT_TRUE(dueWithin(two, 1000));
}

TEST_F(Wallpapers, FlyToOnOneFrameClearsItOnTheRoomsOtherFrames)
{
    // Two frames come marked from their records, so loading alone does not enforce a single mark.
    // Setting the option on the third has to clear both.
    Frame* first = placeFrame(-1.0f, Frame::flyToBit, L"");
    Frame* second = placeFrame(0.0f, Frame::flyToBit, L"");
    Frame* third = placeFrame(1.0f, 0, L"");
    ASSERT_TRUE(first && second && third);
    third->setFlyTo(true);
    EXPECT_EQ(0, first->flyTo);
    EXPECT_EQ(0, second->flyTo);
    EXPECT_EQ(1, third->flyTo);
    third->setFlyTo(false);
    EXPECT_EQ(0, third->flyTo);
}

TEST_F(Wallpapers, AFileChosenWhileCyclingIsShownAndNeverMeetsARunningWorker)
{
    writeBmp(picture(L"A.bmp"), 64, 48, 255, 0, 0);
    writeBmp(picture(L"B.bmp"), 48, 64, 0, 255, 0);
    writeBmp(picture(L"C.bmp"), 64, 64, 0, 0, 255);
    Decoration* decoration = nullptr;
    Frame* frame = placeFrame(0.0f, Frame::cyclingBit, picture(L"A.bmp"), 1000, &decoration);
    ASSERT_NE(nullptr, frame);
    // Nothing waits for the worker between the choices, so a new choice can come while the one
    // before is still being followed up. Twenty runs make such a meeting likely.
    for (int run = 0; run < 20; ++run) {
        // Even runs choose B and odd runs C. The last run is number 19, which is why the check at
        // the end is made against C.
        const wchar_t* chosen = run % 2 ? L"C.bmp" : L"B.bmp";
        frame->choosePicture(String(picture(chosen).c_str()));
        EXPECT_EQ(chosen, fileName(frame->current.getPath())) << "run " << run;
        // The mesh already carries the loaded texture when the call returns, without any update or
        // fade in between.
        EXPECT_EQ(frame->loader.newTexture.getRecord(),
                  decoration->findMesh(3)->subEntity->material.textures[0].getRecord());
        EXPECT_EQ(1, frame->cycling) << "still cycling";
    }
    ASSERT_TRUE(awaitWorker(frame));
    ASSERT_TRUE(beginNextChange(frame));
    finishFade(frame);
    EXPECT_NE(L"C.bmp", fileName(frame->current.getPath())) << "the cycle goes on after the chosen picture";
}

TEST_F(Wallpapers, TheWallpaperViewGivesTheMarkedFrameTheCameraAndTakesItBack)
{
    Room::Camera* camera = room->getCamera();
    ASSERT_NE(nullptr, camera);
    ASSERT_EQ(1, camera->getMode());
    Decoration* marked = nullptr;
    Decoration* plain = nullptr;
    ASSERT_NE(nullptr, placeFrame(-1.0f, 0, L"", 1000, &plain));
    ASSERT_NE(nullptr, placeFrame(1.0f, Frame::flyToBit, L"", 1000, &marked));

    Frame::takeCamera(room, true);
    EXPECT_EQ(3, camera->getMode());
    // The camera holds its target as a CameraInterface. The cast turns the decoration into the
    // same base pointer before the two are compared.
    EXPECT_EQ(static_cast<CameraInterface*>(marked), camera->getTarget());
    Frame::takeCamera(room, false);
    EXPECT_EQ(1, camera->getMode());
    EXPECT_EQ(nullptr, camera->getTarget());

    // With the mark gone the request finds no frame, and the camera must stay in its mode and not
    // go to an unmarked one.
    frameOf(marked)->setFlyTo(false);
    Frame::takeCamera(room, true);
    EXPECT_EQ(1, camera->getMode()) << "no frame is marked";
}

TEST_F(Wallpapers, PathFlagsAndWaitSurviveTheRecord)
{
    writeBmp(picture(L"Stored.bmp"), 64, 48, 255, 0, 0);
    Frame* frame = placeFrame(0.0f, Frame::storedBit | Frame::flyToBit | Frame::cyclingBit, picture(L"Stored.bmp"),
                              12000);
    ASSERT_NE(nullptr, frame);
    BaseEntityData record;
    // A bit that is not among the frame's three set here stands in the record beforehand. It must
    // still be there afterwards, so writeData() adds its bits and does not overwrite the field.
    record.flags = 0x100;
    frame->writeData(record);
    EXPECT_EQ(0x100 | Frame::storedBit | Frame::flyToBit | Frame::cyclingBit, record.flags);
    EXPECT_EQ(picture(L"Stored.bmp"), std::wstring(record.text.getText()));
    EXPECT_EQ(12000, record.value);

    // A second frame is made from the record just written, which tests reading and writing against
    // each other. The desktop bit was never set, so that mode must stay off.
    Frame* again = placeRecord(record);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(1, again->storedFlag);
    EXPECT_EQ(1, again->flyTo);
    EXPECT_EQ(1, again->cycling);
    EXPECT_EQ(0, again->desktopMode);
    EXPECT_EQ(12000, again->waitMs);
    EXPECT_EQ(L"Stored.bmp", fileName(again->current.getPath()));
}

// Item pictures with a real Direct3D device: fitted thumbnails, the worker and its cache
// across runs, deleting items while the worker is busy, shared icons, the shortcut arrow and
// the shell's icon cache rebuild.
#include "ItemsFixture.h"

#include "TextureTestDevice.h"
#include "render/TextureData.h"

#include <d3dx9tex.h>
#include <shlobj.h>

#include <set>
#include <vector>

namespace {

// Follows item pictures from files on disk to Direct3D textures, with and without the image
// manager. Some tests call loadThumbnail() on the test's thread and look at the pixels; the others
// create the manager and run frames, in which updateImages() asks, the worker loads and the
// manager's update() brings the results back. The manager is a single shared instance that a test
// must create before it runs frames, and the fixture empties its folder model before destroying
// it. Requests can outlive the items that made them, so the model's items record whether they are
// alive. The struct makes the device's suite functions callable from a fixture that does not
// derive from the device's.
struct DeviceAccess : TextureTestDevice
{
    using TextureTestDevice::SetUpTestSuite;
    using TextureTestDevice::TearDownTestSuite;
};

// Items that know whether they are alive when the worker's results arrive.
std::set<const void*> liveItems;
// Global, so a test that reads it sets it to 0 first.
int appliedToDead = 0;

// Enters its address in liveItems while it exists, so that a thumbnail handed to an item already
// deleted is counted in appliedToDead.
class PictureItem : public TestItem
{
public:
    PictureItem(FolderManager* manager, const ItemIDList& child) : TestItem(manager, child) { liveItems.insert(this); }
    ~PictureItem() override { liveItems.erase(this); }
    void applyThumbnail() override
    {
        if (!liveItems.count(this))
            ++appliedToDead;
        TestItem::applyThumbnail();
    }
};

// Makes the folder fill itself with PictureItems, so every item shown by the model is tracked.
class PictureFolder : public TestFolder
{
public:
    Item* createItem(const ItemIDList& child) override { return new PictureItem(this, child); }
};

// 0xAARRGGBB, both opaque; isColour() takes its expected value in the same order.
const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;

class FileImages : public ItemsTest
{
protected:
    static void SetUpTestSuite() { DeviceAccess::SetUpTestSuite(); }
    static void TearDownTestSuite() { DeviceAccess::TearDownTestSuite(); }

    void SetUp() override
    {
        // Skips before the base is set up. TearDown tests the same device pointer, so the base is
        // torn down only if it was set up.
        if (!TextureTestDevice::device)
            GTEST_SKIP() << "no Direct3D device (Wine needs a display)";
        ItemsTest::SetUp();
        cachePath = at(L"cache\\thumbs2.dat");
        CreateDirectoryW(at(L"cache").c_str(), nullptr);
        CreateDirectoryW(at(L"pictures").c_str(), nullptr);
    }

    void TearDown() override
    {
        // The items go while the manager still exists, since they may have requests waiting in it.
        model.clear();
        // Also reached by tests that created no manager and by skipped ones, so destroy() has to
        // accept that there is none.
        FileImageManager::destroy();
        if (TextureTestDevice::device)
            ItemsTest::TearDown();
    }

    // A picture whose upper half is red and lower half blue.
    void makePicture(const std::wstring& name, int width, int height)
    {
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        // Row 0 is the top here: a height of 100 gives rows 0 to 49 red and 50 to 99 blue.
        // Thumbnails are stored the other way up.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = y < height / 2 ? red : blue;
        // A failed assertion leaves only this helper. The test is marked as failed but goes on
        // after the call.
        ASSERT_TRUE(TextureTestDevice::writePicture(at(L"pictures\\" + name), D3DXIFF_PNG, width, height, pixels));
    }

    // Runs frames until every item of the model has its thumbnail texture.
    bool loadAll(DWORD timeoutMs = 20000)
    {
        DWORD start = GetTickCount();
        do {
            // Starts true, so an empty model counts as loaded at once. Tests that rely on the
            // pictures check the item count as well.
            bool done = true;
            for (int i = 0; i < model.getItemCount(); ++i) {
                // Called in each pass for every item, so a request that got lost would be made
                // again here; a test for lost requests cannot use this helper.
                model.item(i)->updateImages();
                done = done && !model.item(i)->getThumbnailTexture().isEmpty();
            }
            // Results are taken after the items were looked at, so a texture that arrives now is
            // noticed in the next pass.
            FileImageManager::instance()->update();
            if (done)
                return true;
            Sleep(10);
        } while (GetTickCount() - start < timeoutMs);
        // After the timeout each item without a texture is named with its state, which tells a
        // failed picture from one that was never finished.
        for (int i = 0; i < model.getItemCount(); ++i) {
            TestItem* item = model.item(i);
            if (item->getThumbnailTexture().isEmpty())
                ADD_FAILURE() << "no thumbnail: " << narrow(item->name()) << " failed " << item->hasThumbnailFailed()
                              << " ready " << item->hasPixelsReady();
        }
        return false;
    }

    // Runs frames until every item of the model has its icon texture or will get none.
    bool settleIcons(DWORD timeoutMs = 20000)
    {
        DWORD start = GetTickCount();
        do {
            bool done = true;
            for (int i = 0; i < model.getItemCount(); ++i) {
                model.item(i)->updateImages();
                // Settled is not the same as having an icon: the shell may give none. Callers look
                // at the texture afterwards and skip the test if it is empty.
                done = done && model.item(i)->isIconSettled();
            }
            FileImageManager::instance()->update();
            if (done)
                return true;
            Sleep(5);
        } while (GetTickCount() - start < timeoutMs);
        return false;
    }

    std::wstring cachePath;
    PictureFolder model;
};

bool isColour(const Color& c, uint32_t argb)
{
    // Each channel, alpha included, may be off by up to 39, which allows for scaling. Red and blue
    // differ by 255 in two channels and cannot be confused.
    auto within = [](int a, int b) { return a - b < 40 && b - a < 40; };
    return within(c.a, int(argb >> 24)) && within(c.r, int(argb >> 16 & 255)) &&
           within(c.g, int(argb >> 8 & 255)) && within(c.b, int(argb & 255));
}

// Exact, unlike isColour(): the area around a fitted picture must be zero in all four channels.
bool isClear(const Color& c)
{
    return c.a == 0 && c.r == 0 && c.g == 0 && c.b == 0;
}

TEST_F(FileImages, ThumbnailsAreFittedCentredAndBottomRowFirst)
{
    struct Case
    {
        const wchar_t* name;
        int width, height;
        int left, top;
    };
    // The last two numbers are the empty margins in a 64 x 64 thumbnail. 200 x 100 is fitted to 64
    // x 32, which leaves (64 - 32) / 2 = 16 rows above and below; a square fills the whole.
    const Case cases[] = {
        {L"wide.png", 200, 100, 0, 16},
        {L"tall.png", 100, 200, 16, 0},
        {L"square.png", 80, 80, 0, 0},
    };
    for (const Case& c : cases)
        makePicture(c.name, c.width, c.height);
    model.show(at(L"pictures"));
    for (const Case& c : cases) {
        TestItem* item = model.find(c.name);
        ASSERT_NE(item, nullptr) << narrow(c.name);
        // Loads on this thread; no manager has been created in this test.
        ASSERT_TRUE(item->loadThumbnail()) << narrow(c.name);
        EXPECT_TRUE(item->hasPixelsReady());
        const surface1d<Color>& pixels = item->getThumbnailPixels();
        ASSERT_EQ(pixels.width, 64);
        ASSERT_EQ(pixels.height, 64);
        for (int row = 0; row < 64; ++row) {
            for (int column = 0; column < 64; ++column) {
                // The picture is centred, so one margin serves for both opposite sides.
                bool inside = column >= c.left && column < 64 - c.left && row >= c.top && row < 64 - c.top;
                const Color& pixel = pixels.pixel(column, row);
                if (!inside) {
                    EXPECT_TRUE(isClear(pixel)) << narrow(c.name) << " " << column << "," << row;
                    continue;
                }
                // Row 0 is the picture's bottom (blue); the top of the box is red.
                int fromBottom = row - c.top, boxHeight = 64 - 2 * c.top;
                // Four rows around the middle are left unchecked because scaling may blend the
                // colours there. In a box 32 high, rows 0 to 13 must be blue and 18 to 31 red.
                if (fromBottom < boxHeight / 2 - 2) {
                    EXPECT_TRUE(isColour(pixel, blue)) << narrow(c.name) << " " << column << "," << row;
                } else if (fromBottom > boxHeight / 2 + 1) {
                    EXPECT_TRUE(isColour(pixel, red)) << narrow(c.name) << " " << column << "," << row;
                }
            }
        }
    }
}

// What ImageMagick writes (-strip) for pictures of one and two colours, 96 x 96: one bit per
// pixel with a palette. The first is #B400C8; the second red above blue.
const std::vector<uint8_t> onePalettePng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x60, 0x00, 0x00, 0x00, 0x60, 0x01, 0x03, 0x00, 0x00, 0x00, 0xd8, 0x56, 0xe5, 0x7b, 0x00, 0x00, 0x00,
    0x03, 0x50, 0x4c, 0x54, 0x45, 0xb4, 0x00, 0xc8, 0xf0, 0x92, 0x21, 0x94, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44,
    0x41, 0x54, 0x38, 0xcb, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x60, 0x14, 0x8c, 0x82, 0xe1, 0x09, 0x00, 0x04, 0xe0,
    0x00, 0x01, 0xd2, 0xf7, 0xee, 0x74, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const std::vector<uint8_t> twoPalettePng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x60, 0x00, 0x00, 0x00, 0x60, 0x01, 0x03, 0x00, 0x00, 0x00, 0xd8, 0x56, 0xe5, 0x7b, 0x00, 0x00, 0x00,
    0x06, 0x50, 0x4c, 0x54, 0x45, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x6c, 0xa1, 0xfd, 0x8e, 0x00, 0x00, 0x00,
    0x18, 0x49, 0x44, 0x41, 0x54, 0x38, 0xcb, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x80, 0x8e, 0xe0, 0x3f, 0x12, 0x18,
    0xe5, 0x8c, 0x72, 0x68, 0xcc, 0x01, 0x00, 0x6f, 0xd5, 0x3d, 0xdf, 0xba, 0x9c, 0x23, 0xd3, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST_F(FileImages, OneBitPalettePicturesComeOutInTheirColours)
{
    // Eight copies of each through the worker.
    const struct
    {
        const wchar_t* prefix;
        const std::vector<uint8_t>* bytes;
        uint32_t top, bottom;
    } cases[] = {{L"one", &onePalettePng, 0xFFB400C8, 0xFFB400C8}, {L"two", &twoPalettePng, red, blue}};
    // Two kinds with eight files each give the 16 items expected below.
    for (const auto& c : cases)
        for (int i = 0; i < 8; ++i) {
            HANDLE file = CreateFileW(at(L"pictures\\" + std::wstring(c.prefix) + std::to_wstring(i) + L".png").c_str(),
                                      GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, file);
            DWORD written = 0;
            WriteFile(file, c.bytes->data(), DWORD(c.bytes->size()), &written, nullptr);
            CloseHandle(file);
        }
    ASSERT_TRUE(FileImageManager::create(String(), String(L"2.08")));
    model.show(at(L"pictures"));
    ASSERT_EQ(16, model.getItemCount());
    ASSERT_TRUE(loadAll());
    for (const auto& c : cases)
        for (int i = 0; i < 8; ++i) {
            const std::wstring name = std::wstring(c.prefix) + std::to_wstring(i) + L".png";
            // The pixels can still be read after the texture has been made from them.
            const surface1d<Color>& pixels = model.find(name)->getThumbnailPixels();
            ASSERT_EQ(64, pixels.width);
            // Counted, so that a bad picture gives one failure and not thousands.
            int wrong = 0;
            // Row 0 is the picture's bottom; the rows where the colours meet may blend.
            for (int row = 0; row < 64; ++row)
                for (int column = 0; column < 64; ++column)
                    if (row < 30 || row > 33)
                        wrong += !isColour(pixels.pixel(column, row), row < 32 ? c.bottom : c.top);
            EXPECT_EQ(0, wrong) << narrow(name);
        }
}

TEST_F(FileImages, SixteenBitAndOneBitPicturesGetFittedThumbnails)
{
    // 13 x 7 pictures of #3366CC made by ImageMagick: fitted 64 x 34 from row 15.
    const wchar_t* const names[] = {L"solid48.png", L"solid1.bmp"};
    for (const wchar_t* name : names)
        ASSERT_TRUE(CopyFileW((QUORVEL_BUILD_DIR L"/test-pictures/" + std::wstring(name)).c_str(),
                              at(L"pictures\\" + std::wstring(name)).c_str(), FALSE))
            << narrow(name);
    model.show(at(L"pictures"));
    for (const wchar_t* name : names) {
        TestItem* item = model.find(name);
        ASSERT_NE(item, nullptr) << narrow(name);
        ASSERT_TRUE(item->loadThumbnail()) << narrow(name);
        const surface1d<Color>& pixels = item->getThumbnailPixels();
        ASSERT_EQ(pixels.width, 64);
        int wrong = 0;
        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 64; ++column) {
                const Color& pixel = pixels.pixel(column, row);
                // Rows 15 to 48 must have the colour and the others must be clear. 7 * 64 / 13 is
                // 34 whole rows, and (64 - 34) / 2 = 15 rows stay empty below.
                wrong += row >= 15 && row < 49 ? !isColour(pixel, 0xFF3366CC) : !isClear(pixel);
            }
        EXPECT_EQ(wrong, 0) << narrow(name);
    }
}

TEST_F(FileImages, AFileThatIsNoPictureFailsAndIsNotRequestedAgain)
{
    makeFile(L"pictures\\text.txt", 10);
    ASSERT_TRUE(FileImageManager::create(String(cachePath.c_str()), String(L"2.08")));
    model.show(at(L"pictures"));
    TestItem* item = model.find(L"text.txt");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->loadThumbnail());
    // The item has already failed, so this frame must not lead to an entry in the cache.
    item->updateImages();
    // The worker is parked while the cache is searched, so the list cannot change during the
    // lookup.
    FileImageManager::instance()->pauseWorker();
    EXPECT_EQ(FileImageManager::instance()->findCacheEntry(item->getId(), item->getLastWriteTime()), nullptr);
    FileImageManager::instance()->resumeWorker();
    // Releasing has to work for an item that never got a texture.
    item->releaseThumbnail();
    EXPECT_TRUE(item->getThumbnailTexture().isEmpty());
}

TEST_F(FileImages, WorkerLoadsThumbnailsAndTheCacheServesTheNextRun)
{
    makePicture(L"one.png", 200, 100);
    makePicture(L"two.png", 100, 200);
    makePicture(L"three.png", 64, 64);
    ASSERT_TRUE(FileImageManager::create(String(cachePath.c_str()), String(L"2.08")));
    model.show(at(L"pictures"));
    ASSERT_EQ(model.getItemCount(), 3);
    ASSERT_TRUE(loadAll());
    // One entry per picture, though reading a picture moves the access time its identifier holds.
    ASSERT_EQ(3, *FileImageManager::instance()->getCache().getCountRef());
    model.clear();
    // The manager must be gone before the file is looked for: the next lines expect the cache on
    // disk after destroy().
    FileImageManager::destroy();
    ASSERT_NE(GetFileAttributesW(cachePath.c_str()), INVALID_FILE_ATTRIBUTES);

    // Next run: the pictures come from the cache, so removed files still find theirs.
    ASSERT_TRUE(FileImageManager::create(String(cachePath.c_str()), String(L"2.08")));
    model.show(at(L"pictures"));
    FileImageManager::instance()->pauseWorker();
    for (int i = 0; i < model.getItemCount(); ++i) {
        // An entry is found by the item's identifier together with its last write time. No frame
        // has asked for a picture in this run yet, so what is found here was read from the file.
        FileImageManager::CacheEntry* entry =
            FileImageManager::instance()->findCacheEntry(model.item(i)->getId(), model.item(i)->getLastWriteTime());
        ASSERT_NE(entry, nullptr) << narrow(model.item(i)->name()) << " of "
                                  << *FileImageManager::instance()->getCache().getCountRef();
        EXPECT_EQ(entry->useCount, 1);
        EXPECT_EQ(entry->width, 64);
    }
    FileImageManager::instance()->resumeWorker();
    ASSERT_TRUE(loadAll());
    // A changed file gets a new thumbnail and a second entry.
    makePicture(L"one.png", 120, 120);
    // Sets the write time by hand. Two writes in quick succession could otherwise carry nearly the
    // same time, and the lookup depends on it.
    HANDLE file = CreateFileW(at(L"pictures\\one.png").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // 2 February 2021, 10:00. The third field is the day of the week, which the conversion
    // ignores.
    SYSTEMTIME when = {2021, 2, 0, 2, 10, 0, 0, 0};
    FILETIME time;
    SystemTimeToFileTime(&when, &time);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    // The change is reported by hand, in the form of the shell's own notification for an updated
    // item.
    FolderManager::Notification changed;
    changed.event = SHCNE_UPDATEITEM;
    changed.id1 = ItemIDList::fromPath(String(at(L"pictures\\one.png").c_str()));
    model.update(changed);
    // The old picture is dropped with the notification, before a new one has been loaded.
    EXPECT_TRUE(model.find(L"one.png")->getThumbnailTexture().isEmpty());
    ASSERT_TRUE(loadAll());
    // Three from the first run and one for the changed file; the entry for its old write time
    // stays.
    EXPECT_EQ(*FileImageManager::instance()->getCache().getCountRef(), 4);
}

TEST_F(FileImages, ItemsDeletedWhileTheWorkerIsBusyLeaveNothingBehind)
{
    makePicture(L"p0.png", 200, 100);
    std::vector<std::wstring> names;
    for (int i = 1; i < 40; ++i) {
        names.push_back(L"p" + std::to_wstring(i) + L".png");
        CopyFileW(at(L"pictures\\p0.png").c_str(), at(L"pictures\\" + names.back()).c_str(), FALSE);
    }
    ASSERT_TRUE(FileImageManager::create(String(), String(L"2.08")));
    FileImageManager* manager = FileImageManager::instance();
    appliedToDead = 0;
    // The pauses of 0, 30 and 60 ms catch the worker at different stages of its work.
    for (int round = 0; round < 3; ++round) {
        model.show(at(L"pictures"));
        ASSERT_EQ(model.getItemCount(), 40);
        for (int i = 0; i < model.getItemCount(); ++i)
            model.item(i)->updateImages();
        Sleep(DWORD(round * 30));
        // Some requests still wait in the batch, some in the work list, some in the results.
        model.removeItemAt(5);
        model.removeItemAt(0);
        model.deleteItems();
        // About 100 ms of frames, in which results for the deleted items can still come in.
        for (int frame = 0; frame < 20; ++frame) {
            manager->update();
            Sleep(5);
        }
    }
    EXPECT_EQ(appliedToDead, 0);
    // The manager must still serve new items after all the deletions.
    model.show(at(L"pictures"));
    EXPECT_TRUE(loadAll());
}

TEST_F(FileImages, EveryRequestMadeWhileTheWorkerTakesTheLastOnesIsServed)
{
    // Each item is asked for once, one at a time, so that requests keep arriving while the
    // worker takes the earlier ones: none may be lost (nothing asks a second time here).
    makePicture(L"q0.png", 32, 32);
    const int count = 120;
    for (int i = 1; i < count; ++i)
        CopyFileW(at(L"pictures\\q0.png").c_str(), at(L"pictures\\q" + std::to_wstring(i) + L".png").c_str(), FALSE);
    ASSERT_TRUE(FileImageManager::create(String(), String(L"2.08")));
    FileImageManager* manager = FileImageManager::instance();
    model.show(at(L"pictures"));
    ASSERT_EQ(model.getItemCount(), count);
    for (int i = 0; i < count; ++i) {
        model.item(i)->updateImages();
        // A short pause after every seventh item spreads the requests, so that some arrive just
        // while the worker takes the earlier ones.
        if (i % 7 == 0)
            Sleep(1);
    }
    const DWORD start = GetTickCount();
    int shown = 0;
    while (GetTickCount() - start < 20000) {
        // Only the manager runs here and updateImages() is not called again. loadAll() would ask a
        // second time and hide a lost request.
        manager->update();
        shown = 0;
        for (int i = 0; i < count; ++i)
            shown += model.item(i)->getThumbnailTexture().isEmpty() ? 0 : 1;
        if (shown == count)
            break;
        Sleep(10);
    }
    EXPECT_EQ(count, shown) << "thumbnails of items asked for once";
}

TEST_F(FileImages, ItemsOfOneIconIndexShareOneIconTexture)
{
    ASSERT_TRUE(FileImageManager::create(String(), String(L"2.08")));
    makeFile(L"pictures\\a.txt", 1);
    makeFile(L"pictures\\b.txt", 2);
    model.show(at(L"pictures"));
    TestItem* a = model.find(L"a.txt");
    TestItem* b = model.find(L"b.txt");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(settleIcons());
    if (a->getIconTexture().isEmpty())
        GTEST_SKIP() << "the shell gave no icon for a text file";
    EXPECT_EQ(a->getIconIndex(), b->getIconIndex());
    // The same record means one shared texture, not two equal ones.
    EXPECT_EQ(a->getIconTexture().getRecord(), b->getIconTexture().getRecord());
    // Giving up one item's hold must leave the texture to the other.
    a->getIconTexture().release();
    EXPECT_FALSE(b->getIconTexture().isEmpty());
    a->reloadIcon();
    // Checked without running a frame: the reload has to find the shared icon at once.
    EXPECT_EQ(a->getIconTexture().getRecord(), b->getIconTexture().getRecord());
    EXPECT_GT(window->wakes, 0);
}

TEST_F(FileImages, IconsComeFromTheWorkerWithoutHoldingTheMainThread)
{
    ASSERT_TRUE(FileImageManager::create(String(), String(L"2.08")));
    FileImageManager* manager = FileImageManager::instance();
    for (int i = 0; i < 30; ++i)
        makeFile(L"pictures\\t" + std::to_wstring(i) + L".txt", i + 1);
    makeFile(L"pictures\\page.htm", 5);
    model.show(at(L"pictures"));
    ASSERT_EQ(model.getItemCount(), 31);
    // With the worker parked, asking for the pictures makes none on this thread.
    manager->pauseWorker();
    for (int i = 0; i < model.getItemCount(); ++i) {
        model.item(i)->updateImages();
        EXPECT_TRUE(model.item(i)->getIconTexture().isEmpty()) << narrow(model.item(i)->name());
    }
    manager->update();
    manager->resumeWorker();
    ASSERT_TRUE(settleIcons());
    TestItem* first = model.find(L"t0.txt");
    if (first->getIconTexture().isEmpty())
        GTEST_SKIP() << "the shell gave no icon for a text file";
    // Every text file shows the one texture of their shared index; the other kind has its own.
    std::set<const void*> records;
    for (int i = 0; i < 30; ++i) {
        TestItem* item = model.find(L"t" + std::to_wstring(i) + L".txt");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getIconIndex(), first->getIconIndex());
        records.insert(item->getIconTexture().getRecord());
    }
    EXPECT_EQ(records.size(), 1u);
    TestItem* page = model.find(L"page.htm");
    ASSERT_NE(page, nullptr);
    // The shell may give both kinds of file the same icon, and then there is nothing to compare.
    if (page->getIconIndex() != first->getIconIndex()) {
        EXPECT_NE(page->getIconTexture().getRecord(), first->getIconTexture().getRecord());
    }
}

TEST_F(FileImages, ItemsDeletedBeforeTheirIconArrivesLeaveTheIconToTheOthers)
{
    ASSERT_TRUE(FileImageManager::create(String(), String(L"2.08")));
    FileImageManager* manager = FileImageManager::instance();
    makeFile(L"pictures\\a.txt", 1);
    makeFile(L"pictures\\b.txt", 2);
    model.show(at(L"pictures"));
    // The second round meets a manager that has already dealt with this icon once.
    for (int round = 0; round < 2; ++round) {
        // The worker finds the icon for the first item asked, which goes before it is shown.
        model.find(L"a.txt")->updateImages();
        // Time for the worker to find the icon; no update() has run, so the result has not been
        // handed to the item yet.
        Sleep(200);
        // Parked, so that the item is removed at a moment when the worker is not busy with it.
        manager->pauseWorker();
        model.removeItemAt(model.find(L"a.txt") == model.item(0) ? 0 : 1);
        manager->resumeWorker();
        manager->update();
        ASSERT_TRUE(settleIcons());
        TestItem* b = model.find(L"b.txt");
        ASSERT_NE(b, nullptr);
        // Only the first round may skip. In the second the icon is known to exist, so an empty
        // texture is a failure.
        if (b->getIconTexture().isEmpty() && round == 0)
            GTEST_SKIP() << "the shell gave no icon for a text file";
        EXPECT_FALSE(b->getIconTexture().isEmpty());
        // Shows the folder again, which brings a.txt back for the next round.
        model.show(at(L"pictures"));
    }
}

TEST_F(FileImages, ShortcutArrowOfWindowsSevenIsScaledTwice)
{
    ASSERT_TRUE(FileImageManager::create(String(), String(L"2.08")));
    FileImageManager* manager = FileImageManager::instance();
    manager->createShortcutTexture();
    EXPECT_FALSE(manager->getShortcutTexture().isEmpty());
    // GetVersionExW fails unless the structure's size is filled in first.
    OSVERSIONINFOW version = {sizeof version, 0, 0, 0, 0, L""};
    GetVersionExW(&version);
    // 6.1 is Windows 7. On other systems only the making and releasing of the texture are checked.
    if (version.dwMajorVersion == 6 && version.dwMinorVersion == 1) {
        const matrix3d& m = manager->getOverlayTransform();
        EXPECT_EQ(m.m11, 2.0f);
        EXPECT_EQ(m.m22, 2.0f);
        // With a scale of 2 and an offset of -1, a second coordinate of 0.5 becomes 0 and 1 stays
        // 1.
        EXPECT_EQ(m.m32, -1.0f);
    }
    manager->releaseShortcutTexture();
    EXPECT_TRUE(manager->getShortcutTexture().isEmpty());
}

} // namespace

// The wallpaper frames in a physics scene without a device: pictures made by ImageMagick and
// measured downscaled, the cross-fade and its aspect, the watcher following the desktop's
// "Wallpaper" value (registry) or its file's folder, the main mark and the size limits, and the
// "WP%03i" records checked against an independent reader and writer (wallpaper_record.py).
#include "workspace/Wallpaper.h"

#include "DeviceWindow.h"
#include "PhysicsScene.h"
#include "ScenarioSession.h"
#include "ShellTestSupport.h"
#include "core/Timer.h"
#include "platform/Registry.h"
#include "render/Device.h"
#include "render/TextureLevelLock.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Root of every value these tests store for frames and records. SetUp deletes it with its subtree
// before creating it again, so values left behind by an aborted run cannot reach the next test.
const wchar_t* const testKeyPath = L"Software\\QuorvelWallpaperTest";
const wchar_t* const desktopKey = L"Control Panel\\Desktop";

// The "q14-" prefix lands on the first component of the name, not on the last.
// buildFile("cycle/a.jpg") gives ".../tests/q14-cycle/a.jpg", which lies inside the folder that
// buildFile("cycle") names.
std::string buildFile(const std::string& name)
{
    return std::string(QUORVEL_BUILD_DIR) + "/tests/q14-" + name;
}

// Cuts the first two characters without looking at them, so the path must begin with a drive:
// "Z:/x/y.jpg" becomes "/x/y.jpg" for the native tools.
std::string unixPath(const std::string& windowsPath)
{
    return windowsPath.substr(2);
}

// The Windows path of a build file (Z: and backslashes).
String windowsPath(const std::string& file)
{
    // Each byte is widened by itself with no code page conversion, so this holds for ASCII paths.
    std::wstring wide(file.begin(), file.end());
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    return String(wide.c_str());
}

// A picture of one colour made by ImageMagick.
std::string makePicture(const std::string& name, int width, int height, const char* colour = "red")
{
    const std::string file = buildFile(name);
    // The file name goes into the shell in quotes but the colour does not, so a colour with
    // parentheses has to bring its own quotes, as "'rgb(10,200,90)'" does. ImageMagick picks the
    // format from the name's extension and overwrites an existing file, which the folder watcher's
    // test relies on.
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" +
                                colour + " '" + unixPath(file) + "'";
    // EXPECT and not ASSERT, because a function that returns a value cannot hold a fatal
    // assertion. A failed command is reported here and the test goes on with a path that may lead
    // to no file.
    EXPECT_TRUE(runNative(command, 60000)) << command;
    return file;
}

// The order of the two files depends on the command: "check" takes the record's bytes and then the
// JSON to compare with, "make" takes the JSON and then the record file to write.
bool python(const std::string& command, const std::string& first, const std::string& second)
{
    const std::string script = unixPath(std::string(QUORVEL_TEST_SOURCE_DIR) + "/wallpaper_record.py");
    return runNative("python3 '" + script + "' " + command + " '" + unixPath(first) + "' '" + unixPath(second) + "'",
                     30000);
}

bool writeText(const std::string& path, const std::string& text)
{
    return writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string jsonText(const std::wstring& text)
{
    std::string out = "\"";
    for (wchar_t c : text) {
        char unit[8];
        snprintf(unit, sizeof unit, "\\u%04x", unsigned(uint16_t(c)));
        out += unit;
    }
    return out + "\"";
}

std::string jsonRecord(const std::wstring& name, const std::wstring& path, int main, int follow, int fly, int cycle,
                       int interval)
{
    return "{\"name\": " + jsonText(name) + ", \"path\": " + jsonText(path) + ", \"main\": " + std::to_string(main) +
           ", \"follow\": " + std::to_string(follow) + ", \"fly\": " + std::to_string(fly) +
           ", \"cycle\": " + std::to_string(cycle) + ", \"interval\": " + std::to_string(interval) + "}";
}

// Writes the registry value alone and broadcasts no settings change, so a watcher can learn of it
// only by looking at the registry or the folder. An empty path stores an empty string and does not
// delete the value. The assertion leaves just this helper when it fails, not the calling test.
void setDesktopWallpaper(const String& path)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, desktopKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                             nullptr));
    // REG_SZ data counts its terminator, hence the extra character in the size.
    RegSetValueExW(key, L"Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.getText()),
                   DWORD((path.getLength() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Asks for the size first and then for the bytes. A missing value and an empty one both give an
// empty vector; hasValue tells them apart.
std::vector<uint8_t> rawValue(HKEY key, const wchar_t* name)
{
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::vector<uint8_t> bytes(size);
    RegQueryValueExW(key, name, nullptr, nullptr, bytes.data(), &size);
    return bytes;
}

bool hasValue(HKEY key, const wchar_t* name)
{
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Stored as four raw bytes of type REG_BINARY, not as a DWORD value, like the records themselves.
void putInt(HKEY key, const wchar_t* name, int32_t value)
{
    WinShell::setRegistryValue(key, name, &value, sizeof value, REG_BINARY);
}

void putFloat(HKEY key, const wchar_t* name, float value)
{
    WinShell::setRegistryValue(key, name, &value, sizeof value, REG_BINARY);
}

// The watchBranch hook is a plain function without arguments, so a test chooses the branch through
// this variable. SetUp puts it back to the registry branch.
WallpaperWatcher::Branch pinnedBranch = WallpaperWatcher::registryBranch;
WallpaperWatcher::Branch pinned()
{
    return pinnedBranch;
}

// The time the frames see through Wallpaper::clock. It stands still until a test adds to it and is
// not reset between tests, so only differences from its current value mean anything.
DWORD fakeNow = 100000;
DWORD fakeClock()
{
    return fakeNow;
}

// Polls until the condition holds or the milliseconds have passed.
template<class Condition> bool waitFor(Condition condition, DWORD milliseconds)
{
    // The condition is tested before the first sleep, so one that already holds returns at once.
    // The unsigned subtraction stays right when the tick count wraps to zero.
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(10);
    }
    return true;
}

class WallpaperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // COM stays open for the whole test and is closed as the last step of TearDown, after the
        // frames are gone.
        CoInitialize(nullptr);
        scene.scene.physics = &scene.manager;
        scene.manager.setGravity(vec3d(0.0f, 0.0f, 9.8f));
        QVEntity::placement = nullptr;
        QVEntity::roomBox.min = vec3d(-10.0f, -10.0f, -1.9f);
        QVEntity::roomBox.max = vec3d(10.0f, 10.0f, 8.1f);
        // The centre is derived from the two corners, so this call has to follow both of them.
        QVEntity::roomBox.updateCenter();
        Timer::frameFactor.store(1.0f);
        // These hooks and limits are static and shared by all frames, so they are set before a
        // test makes its first one. The 512 limit shows in the sizes expected of pictures that
        // arrive through a watcher.
        Wallpaper::clock = fakeClock;
        Wallpaper::watchBranch = pinned;
        Wallpaper::maxResolution = 512;
        Wallpaper::sizeExtend = 0;
        pinnedBranch = WallpaperWatcher::registryBranch;
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        // Starts each test with no desktop picture, so a frame that follows the desktop finds only
        // what the test itself wrote.
        setDesktopWallpaper(String());
    }

    void TearDown() override
    {
        // The frames were given the scene and the key and may have a watcher running, so they are
        // destroyed before the hooks change, the key closes and the physics pointer is cleared.
        frames.clear();
        Wallpaper::clock = nullptr;
        Wallpaper::watchBranch = WallpaperWatcher::branchForSystem;
        Wallpaper::maxResolution = 256;
        setDesktopWallpaper(String());
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
        scene.scene.physics = nullptr;
        CoUninitialize();
    }

    // Makes a frame in mode 2, the mode the loader also uses for a restored record. The reference
    // stays valid while more frames are added, since the vector holds pointers, and ends with
    // frames.clear(). An empty picture name gives an empty item list and so a frame without a
    // picture.
    Wallpaper& add(const std::string& picture, const wchar_t* name = L"")
    {
        const ItemIDList item = picture.empty() ? ItemIDList() : ItemIDList::fromPath(windowsPath(picture));
        frames.emplace_back(new Wallpaper(&scene.scene, item, 2, String(name), key));
        return *frames.back();
    }

    PhysicsScene scene{128, 16};
    HKEY key = nullptr;
    std::vector<std::unique_ptr<Wallpaper>> frames;
};

// ---- Pictures

TEST_F(WallpaperTest, PictureFilesAreKnownByTheirExtensionInAnyCase)
{
    const struct {
        const wchar_t* path;
        bool picture;
    } cases[] = {
        {L"C:\\a\\b.jpg", true},     {L"C:\\a\\B.JPG", true},       {L"C:\\a\\c.Jpeg", true},
        {L"C:\\a\\d.bmp", true},     {L"C:\\a\\e.png", true},       {L"C:\\a\\f.tga", true},
        {L"C:\\a\\g.gif", false},    {L"C:\\a\\h.jpg.txt", false},  {L"C:\\a.jpg\\noextension", false},
        {L"C:\\a\\jpg", false},      {L"", false},
    };
    // The refused cases show which part of the path counts: the last extension decides for
    // "h.jpg.txt", a dot in a folder's name does not count, and "jpg" without a dot is no
    // extension.
    for (const auto& c : cases)
        EXPECT_EQ(c.picture, Wallpaper::isPictureFile(String(c.path))) << c.path;
}

TEST_F(WallpaperTest, PicturesAreMeasuredFittedIntoTheResolutionWithTheirProportions)
{
    // The longer side is brought to the resolution and the other follows: 4000x3000 at 512 is
    // scaled by 0.128, giving 512x384, and 600x900 by 0.5689, giving 341x512. The aspect sets the
    // longer side to 1, so 600/900 gives 0.6667 by 1.
    const struct {
        int width, height, resolution;
        int loadedWidth, loadedHeight;
        float aspectX, aspectY;
    } cases[] = {
        {4000, 3000, 512, 512, 384, 1.0f, 0.75f},
        {600, 900, 512, 341, 512, 0.6667f, 1.0f},
        {300, 200, 512, 300, 200, 1.0f, 0.6667f}, // never enlarged
        {4000, 3000, 1024, 1024, 768, 1.0f, 0.75f},
    };
    for (const auto& c : cases) {
        const std::string file = makePicture("size-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg",
                                             c.width, c.height);
        Wallpaper::Picture picture;
        ASSERT_TRUE(Wallpaper::readPicture(windowsPath(file), c.resolution, picture)) << file;
        EXPECT_EQ(c.loadedWidth, picture.width) << file;
        EXPECT_EQ(c.loadedHeight, picture.height) << file;
        EXPECT_NEAR(c.aspectX, picture.size[0], 0.001f) << file;
        EXPECT_NEAR(c.aspectY, picture.size[1], 0.001f) << file;
    }
}

// A picture of sixteen bits per channel made by ImageMagick: format "PNG48" (RGB), "PNG64"
// (RGBA) or "PNG" of a grey gradient (16-bit grey); fill is the -size argument's picture.
std::string makeDeepPicture(const std::string& name, int width, int height, const std::string& fill,
                            const char* format)
{
    const std::string file = buildFile(name);
    // The format stands as a prefix outside the quotes, PNG48:'/path', and the shell joins the
    // two. It decides the channel layout, which the .png extension alone would leave to
    // ImageMagick. The fill goes in as given, so callers quote it for the shell.
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " " + fill +
                                " -depth 16 " + format + ":'" + unixPath(file) + "'";
    EXPECT_TRUE(runNative(command, 60000)) << command;
    return file;
}

// The picture as ImageMagick reads it at eight bits: A8R8G8B8 words, rows top first.
std::vector<uint32_t> magickPixels(const std::string& file)
{
    // The raw file is a plain run of R, G, B, A bytes with no header, so its length alone gives
    // the number of pixels. A failed conversion returns an empty vector, which the caller's size
    // check catches.
    const std::string raw = file + ".rgba";
    std::vector<uint32_t> words;
    if (!runNative("convert '" + unixPath(file) + "' -depth 8 rgba:'" + unixPath(raw) + "'", 60000))
        return words;
    FILE* in = _wfopen(windowsPath(raw).getText(), L"rb");
    if (!in)
        return words;
    uint8_t quad[4];
    // Moves alpha to the top byte: the bytes C8 28 0A FF become 0xFFC8280A. Incomplete bytes at
    // the end stop the loop and add no word.
    while (fread(quad, 1, 4, in) == 4)
        words.push_back(uint32_t(quad[3]) << 24 | uint32_t(quad[0]) << 16 | uint32_t(quad[1]) << 8 | quad[2]);
    fclose(in);
    return words;
}

// One sixteen-bit picture, used by the measuring test and by the texture test. The fill is kept
// without shell quotes, and each test puts them around it.
struct DeepCase
{
    const char* name;
    const char* fill;
    const char* format;
};
// One case for each channel layout: colour without alpha, colour with alpha running from opaque to
// half, and grey alone.
const DeepCase deepCases[] = {
    {"deep-rgb.png", "gradient:red-blue", "PNG48"},
    {"deep-rgba.png", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.5)", "PNG64"},
    {"deep-grey.png", "gradient:", "PNG"},
};

TEST_F(WallpaperTest, SixteenBitPicturesAreMeasuredToo)
{
    for (const DeepCase& c : deepCases) {
        // The "measure-" prefix keeps these 800x600 files apart from the 64x32 ones that the
        // texture test makes from the same cases.
        const std::string file = makeDeepPicture(std::string("measure-") + c.name, 800, 600, std::string("'") + c.fill + "'",
                                                 c.format);
        Wallpaper::Picture picture;
        ASSERT_TRUE(Wallpaper::readPicture(windowsPath(file), 512, picture)) << file;
        EXPECT_EQ(512, picture.width) << file;
        EXPECT_EQ(384, picture.height) << file;
        EXPECT_NEAR(0.75f, picture.size[1], 0.001f) << file;
    }
}

TEST_F(WallpaperTest, AFollowingFrameTakesASixteenBitDesktopPictureThroughItsWatcher)
{
    const std::string first = makePicture("deep-follow-1.jpg", 400, 300);
    const std::string deep = makeDeepPicture("deep-follow-2.png", 300, 600, "'gradient:red-blue'", "PNG48");
    setDesktopWallpaper(windowsPath(first));
    Wallpaper& frame = add("");
    frame.setFollowWindows(true);
    setDesktopWallpaper(windowsPath(deep));
    // Following shows the first picture without a watcher's help; the second can only come from
    // the watcher, which leaves it in newPicture until the frame ticks.
    ASSERT_TRUE(waitFor([&] { return frame.needsNewPicture(); }, 2000));
    // 300x600 under the 512 limit from SetUp is scaled by 512/600, which gives 256x512, and
    // 300/600 gives the aspect 0.5.
    EXPECT_EQ(256, frame.newPicture.width);
    EXPECT_EQ(512, frame.newPicture.height);
    EXPECT_NEAR(0.5f, frame.newPicture.size[0], 0.001f);
}

TEST_F(WallpaperTest, UnreadablePicturesGiveNothing)
{
    const std::string gif = makePicture("picture.gif", 64, 64);
    const std::string broken = buildFile("broken.jpg");
    ASSERT_TRUE(writeText(broken, "not a picture at all"));
    // Three ways to fail: a good picture whose extension is refused, an accepted extension over
    // text that cannot be decoded, and a file that is not there. After each one the picture must
    // still count as not loaded.
    for (const std::string& file : {gif, broken, buildFile("missing.png")}) {
        Wallpaper::Picture picture;
        EXPECT_FALSE(Wallpaper::readPicture(windowsPath(file), 512, picture)) << file;
        EXPECT_FALSE(picture.isLoaded());
    }
}

TEST_F(WallpaperTest, AFrameTakesItsPicturesProportions)
{
    const std::string portrait = makePicture("portrait.jpg", 600, 900);
    Wallpaper& frame = add(portrait);
    // No tick has run, so the proportions have to come from the constructor.
    EXPECT_NEAR(0.667f, frame.aspect[0], 0.001f);
    EXPECT_NEAR(1.0f, frame.aspect[1], 0.001f);
    EXPECT_EQ(std::wstring(windowsPath(portrait).getText()), std::wstring(frame.getPicturePath().getText()));
}

// ---- The fade

TEST_F(WallpaperTest, AFadeTakesTwentyStepsMovingTheAspectLinearlyAndTheFrameStaysBusy)
{
    const std::string landscape = makePicture("fade-landscape.jpg", 4000, 3000);
    const std::string portrait = makePicture("fade-portrait.jpg", 600, 900);
    setDesktopWallpaper(windowsPath(landscape));
    Wallpaper& frame = add("");
    frame.setFollowWindows(true);
    // Fixes the starting aspect at 1 by 0.75. The fade below is measured from there, so the test
    // stops here if following did not take the first picture.
    ASSERT_NEAR(0.75f, frame.aspect[1], 0.001f) << "following shows the desktop's picture at once";
    setDesktopWallpaper(windowsPath(portrait));
    ASSERT_TRUE(waitFor([&] { return frame.needsNewPicture(); }, 1000)) << "the new value within a second";
    std::vector<float> widths;
    int steps = 0;
    // The first tick takes the waiting picture and counts as step 1. The bound of 40 ends the loop
    // if the fade never does, and the count of 20 below then fails.
    while (steps < 40) {
        frame.tick();
        ++steps;
        widths.push_back(frame.aspect[0]);
        if (!frame.isFading())
            break;
        EXPECT_FALSE(frame.isResting()) << "a fading frame keeps the loop awake";
    }
    EXPECT_EQ(20, steps);
    // The last step lands on the target itself. Progress 19/20 would give 0.6834 and not 0.6667,
    // so the comparison below stops one step short of it.
    EXPECT_NEAR(0.667f, frame.aspect[0], 0.001f);
    EXPECT_NEAR(1.0f, frame.aspect[1], 0.001f);
    // Step k shows the aspect at progress (k - 1) / 20.
    for (int k = 1; k < steps; ++k)
        EXPECT_NEAR(1.0f + (0.6667f - 1.0f) * float(k - 1) * 0.05f, widths[size_t(k - 1)], 0.002f) << k;
    // Once the fade is over, the frame's path names the new picture.
    EXPECT_EQ(std::wstring(windowsPath(portrait).getText()), std::wstring(frame.getPicturePath().getText()));
}

TEST_F(WallpaperTest, AFrameOutsideTheViewStartsNoFadeUntilItIsSeen)
{
    const std::string first = makePicture("view-first.jpg", 400, 300);
    const std::string second = makePicture("view-second.jpg", 300, 400);
    setDesktopWallpaper(windowsPath(first));
    Wallpaper& frame = add("");
    frame.setFollowWindows(true);
    frame.visibility = EntityManager::visibleOutside;
    setDesktopWallpaper(windowsPath(second));
    // As long as the other tests allow a watcher for a new value, so the missing fade below is
    // down to the frame's visibility and not to a slow watcher.
    Sleep(1000);
    for (int i = 0; i < 5; ++i)
        frame.tick();
    EXPECT_FALSE(frame.isFading());
    EXPECT_NEAR(0.75f, frame.aspect[1], 0.001f);
    frame.visibility = EntityManager::visibleInside;
    // Holds whether the picture was already waiting or is only loaded now that the frame is seen.
    // The tick after it starts the fade.
    ASSERT_TRUE(waitFor([&] { return frame.needsNewPicture(); }, 1000));
    frame.tick();
    EXPECT_TRUE(frame.isFading());
}

// ---- The watcher

TEST_F(WallpaperTest, AFollowingFrameTakesANewValueAndNothingElse)
{
    for (WallpaperWatcher::Branch branch : {WallpaperWatcher::registryBranch, WallpaperWatcher::folderBranch}) {
        // Set before following begins, so this round's watcher starts on the branch under test.
        pinnedBranch = branch;
        const std::string tag = branch == WallpaperWatcher::registryBranch ? "registry" : "folder";
        const std::string first = makePicture("follow-" + tag + "-1.jpg", 400, 300);
        const std::string second = makePicture("follow-" + tag + "-2.jpg", 300, 400);
        setDesktopWallpaper(windowsPath(first));
        Wallpaper& frame = add("");
        frame.setFollowWindows(true);
        // Read after following has shown the first picture. If the count is the same later on, the
        // new picture is loaded but not yet shown.
        const int shown = frame.pictureChanges;
        // The same value written again loads nothing.
        setDesktopWallpaper(windowsPath(first));
        // That nothing happens can only be shown by waiting. Right after it the watcher must still
        // run, otherwise an ended watcher would pass as one that ignored the equal value.
        Sleep(700);
        EXPECT_FALSE(frame.needsNewPicture()) << tag;
        EXPECT_TRUE(frame.isWatcherRunning()) << tag << ": still watching";
        if (branch == WallpaperWatcher::registryBranch) {
            setDesktopWallpaper(windowsPath(second));
            EXPECT_TRUE(waitFor([&] { return frame.needsNewPicture(); }, 1000)) << tag;
        } else {
            // Windows 7 rewrites its one wallpaper file: the folder's change shows it.
            makePicture("follow-" + tag + "-1.jpg", 300, 400, "blue");
            EXPECT_TRUE(waitFor([&] { return frame.needsNewPicture(); }, 1000)) << tag;
        }
        // Tells the new picture from the old one on both branches: the new ones are 300x400 and
        // have a height of 1, while the first is 400x300 with a height of 0.75.
        EXPECT_NEAR(1.0f, frame.newPicture.size[1], 0.001f) << tag;
        EXPECT_EQ(shown, frame.pictureChanges) << tag << ": shown only once the frame takes it";
        if (branch == WallpaperWatcher::folderBranch) {
            // The value naming another file is seen as well.
            frame.setFollowWindows(false);
            frame.setFollowWindows(true);
            setDesktopWallpaper(windowsPath(second));
            EXPECT_TRUE(waitFor([&] { return frame.needsNewPicture(); }, 1000)) << tag << ": another file";
        }
        // Ends this round's frame and its watcher before the next branch writes its own desktop
        // values.
        frames.clear();
    }
}

TEST_F(WallpaperTest, AnEmptyValueKeepsThePictureAndTheWatcherStopsAtOnce)
{
    const std::string first = makePicture("empty-1.jpg", 400, 300);
    setDesktopWallpaper(windowsPath(first));
    Wallpaper& frame = add("");
    frame.setFollowWindows(true);
    setDesktopWallpaper(String());
    Sleep(500);
    EXPECT_FALSE(frame.needsNewPicture());
    EXPECT_TRUE(frame.isWatcherRunning()) << "an empty value goes on watching";
    // Stopping must interrupt the watcher's wait, and it must return only when the watcher has
    // ended, since isWatcherRunning is read straight afterwards.
    const DWORD start = GetTickCount();
    frame.stopWatcher();
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_FALSE(frame.isWatcherRunning());
    // Neither the empty value nor the stop may clear the path: the frame keeps the last picture it
    // was given.
    EXPECT_EQ(std::wstring(windowsPath(first).getText()), std::wstring(frame.getPicturePath().getText()));
}

TEST_F(WallpaperTest, AFrameMadeWithoutADesktopPictureShowsNothingAndStopsAtOnce)
{
    // SetUp left the desktop value empty, so following finds no path. Destroying the frame then
    // has to end its watcher within the same second that stopWatcher is given.
    Wallpaper& frame = add("");
    frame.setFollowWindows(true);
    EXPECT_TRUE(frame.getPicturePath().isEmpty());
    const DWORD start = GetTickCount();
    frames.clear();
    EXPECT_LT(GetTickCount() - start, 1000u);
}

TEST_F(WallpaperTest, ACyclingFrameShowsTheNextPictureOfItsFolder)
{
    const std::string folder = buildFile("cycle");
    // The result is not looked at, because the folder may exist from an earlier run and the call
    // then fails without harm.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string a = makePicture("cycle/a.jpg", 400, 300);
    const std::string b = makePicture("cycle/b.png", 300, 400);
    ASSERT_TRUE(writeText(folder + "/c.gif", "GIF89a"));
    Wallpaper& frame = add(a);
    frame.setCycleInterval(3000);
    frame.setCycle(true);
    // A cycling frame's watcher ends by itself, unlike a following one that goes on watching. The
    // ticks begin once it has ended, so the clock alone decides about the fade.
    ASSERT_TRUE(waitFor([&] { return !frame.isWatcherRunning(); }, 2000));
    frame.tick();
    EXPECT_FALSE(frame.isFading()) << "not before the interval";
    // Just past the interval of 3000 without any real waiting.
    fakeNow += 3001;
    frame.tick();
    EXPECT_TRUE(frame.isFading());
    // The path already names the next picture when the fade begins, not only when it ends.
    EXPECT_EQ(std::wstring(windowsPath(b).getText()), std::wstring(frame.getPicturePath().getText()));
}

// ---- Marks and sizes

TEST_F(WallpaperTest, ASecondMainFrameReleasesTheFirstFromItsWall)
{
    Wallpaper& first = add("", L"first");
    Wallpaper& second = add("", L"second");
    first.setMain(true);
    first.fixation.set(true, 2, vec3d());
    // Makes sure the first frame really was pinned, otherwise the check for its release below
    // would pass without proving anything.
    ASSERT_TRUE(first.fixation.isPinned());
    second.setMain(true);
    EXPECT_FALSE(first.isMain());
    EXPECT_FALSE(first.fixation.isPinned());
    EXPECT_EQ(&second, Wallpaper::mainWallpaper);
    EXPECT_TRUE(Wallpaper::hasActiveWallpaper());
    // The main mark is a static pointer to a frame, so destroying that frame has to clear it or it
    // would dangle.
    frames.clear();
    EXPECT_FALSE(Wallpaper::hasActiveWallpaper()) << "a destroyed main frame leaves none";
}

TEST_F(WallpaperTest, ExtendedSizeOffShrinksLargeFramesAndTheMainOneToFour)
{
    // Raises the limit first, so that a scale of 5.5 can be set at all.
    Wallpaper::setMaxSizeExtend(true);
    Wallpaper& large = add("", L"large");
    Wallpaper& small = add("", L"small");
    Wallpaper& main = add("", L"main");
    large.setScale(5.5f);
    small.setScale(2.0f);
    main.setScale(2.5f);
    main.setMain(true);
    Wallpaper::setMaxSizeExtend(false);
    // With the extension off the limit is 4: the frame at 5.5 comes down to it and the one at 2
    // stays as it is. The main frame ends at 4 even though its scale was set to 2.5, so for it 4
    // is a fixed size and not just an upper limit.
    EXPECT_FLOAT_EQ(4.0f, large.getScale());
    EXPECT_FLOAT_EQ(2.0f, small.getScale());
    EXPECT_FLOAT_EQ(4.0f, main.getScale());
    EXPECT_FLOAT_EQ(4.0f, large.maxScale);
}

TEST_F(WallpaperTest, OnlyOneFrameIsTheFlyTarget)
{
    Wallpaper& first = add("", L"first");
    Wallpaper& second = add("", L"second");
    first.setFlyTarget(true);
    second.setFlyTarget(true);
    EXPECT_FALSE(first.isFlyTarget());
    EXPECT_EQ(&second, Wallpaper::flyTarget);
    // Giving up the mark leaves no target; it does not go back to the frame that held it before.
    second.setFlyTarget(false);
    EXPECT_EQ(nullptr, Wallpaper::flyTarget);
}

// ---- Records

TEST_F(WallpaperTest, RecordsAreWrittenFieldByFieldAsThePythonReaderReadsThem)
{
    const std::string picture = makePicture("record.jpg", 64, 48);
    Wallpaper& first = add(picture, L"Fr\u00e9d's frame");
    first.setCycleInterval(4500);
    first.setFlyTarget(true);
    Wallpaper& second = add("", L"second");
    second.setMain(true);
    std::vector<QVEntity*> objects = {&first, &second};
    EXPECT_EQ(2, Wallpaper::Data::saveAll(key, objects));
    // The count is kept as a four-byte little-endian number, so 2 is stored as 02 00 00 00.
    EXPECT_EQ(std::vector<uint8_t>({2, 0, 0, 0}), rawValue(key, L"WP Count"));
    const std::vector<uint8_t> one = rawValue(key, L"WP001");
    ASSERT_TRUE(writeBytes(buildFile("wp001.bin"), one));
    // The interval is stored although cycling is off, so it is kept on its own and does not imply
    // the switch.
    ASSERT_TRUE(writeText(buildFile("wp001.json"),
                          jsonRecord(L"Fr\u00e9d's frame", windowsPath(picture).getText(), 0, 0, 1, 0, 4500)));
    EXPECT_TRUE(python("check", buildFile("wp001.bin"), buildFile("wp001.json")));
    // The fixed part is 28 bytes: two length counts and the five numbers main, follow, fly, cycle
    // and interval, four bytes each. The name's 12 characters take one byte each, the accented one
    // included, while the path takes two per character. Neither has a terminator.
    EXPECT_EQ(size_t(28 + 12 + 2 * windowsPath(picture).getLength()), one.size());
    ASSERT_TRUE(writeBytes(buildFile("wp002.bin"), rawValue(key, L"WP002")));
    ASSERT_TRUE(writeText(buildFile("wp002.json"), jsonRecord(L"second", L"", 1, 0, 0, 0, 3000)));
    EXPECT_TRUE(python("check", buildFile("wp002.bin"), buildFile("wp002.json")));
}

TEST_F(WallpaperTest, RecordsWrittenByPythonAreReadAndDamagedOnesRefused)
{
    ASSERT_TRUE(writeText(buildFile("made.json"),
                          jsonRecord(L"Caf\u00e9", L"Z:\\Bilder\\\u00dcber \u263a.jpg", 1, 1, 1, 0, 1234)));
    ASSERT_TRUE(python("make", buildFile("made.json"), buildFile("made.bin")));
    const std::vector<uint8_t> bytes = readBytes(buildFile("made.bin"));
    WinShell::setRegistryValue(key, L"WP001", bytes.data(), DWORD(bytes.size()), REG_BINARY);
    Wallpaper::Data record;
    ASSERT_TRUE(record.load(key, 1));
    EXPECT_EQ(std::wstring(L"Caf\u00e9"), std::wstring(record.name.getText()));
    EXPECT_EQ(std::wstring(L"Z:\\Bilder\\\u00dcber \u263a.jpg"), std::wstring(record.path.getText()));
    EXPECT_EQ(1, record.main);
    EXPECT_EQ(1, record.follow);
    EXPECT_EQ(1, record.flyTarget);
    EXPECT_EQ(0, record.cycle);
    EXPECT_EQ(1234, record.interval);
    // Reading and writing must agree on every byte, which comparing the fields one by one would
    // not show.
    EXPECT_EQ(bytes, record.encode()) << "written again byte for byte";

    // Lengths are checked against the value: a path count past its end, a negative name count.
    std::vector<uint8_t> longPath = bytes;
    // The name's count takes bytes 0 to 3 and the four letters of the name bytes 4 to 7, so the
    // path's count starts at 8. Setting byte 9 raises it to at least 0x7F00, or 32512, far more
    // than the value holds.
    longPath[4 + 5] = 0x7F;
    std::vector<uint8_t> negativeName = bytes;
    // The top byte of the name's count: 4 becomes 0xFF000004, which is -16777212 as a signed
    // number. A check against the upper end alone would let it through.
    negativeName[3] = 0xFF;
    for (const auto& damaged : {longPath, negativeName}) {
        WinShell::setRegistryValue(key, L"WP002", damaged.data(), DWORD(damaged.size()), REG_BINARY);
        EXPECT_FALSE(record.load(key, 2));
    }
    // Switches past the value's end read as 0.
    std::vector<uint8_t> shortened(bytes.begin(), bytes.end() - 8);
    // The eight bytes cut off are the last two numbers, cycle and interval. The fly mark in front
    // of them is still there and must be read as 1.
    WinShell::setRegistryValue(key, L"WP003", shortened.data(), DWORD(shortened.size()), REG_BINARY);
    ASSERT_TRUE(record.load(key, 3));
    EXPECT_EQ(1, record.flyTarget);
    EXPECT_EQ(0, record.cycle);
    // The full record held 1234, so the 0 shows that the load sets the field itself and keeps
    // nothing from an earlier one.
    EXPECT_EQ(0, record.interval);
    EXPECT_FALSE(record.load(key, 4)) << "missing";
    std::vector<uint8_t> overlong = bytes;
    // One byte over the limit. The front is a valid record, so its length is the only ground for
    // refusing it.
    overlong.resize(571, 0);
    WinShell::setRegistryValue(key, L"WP005", overlong.data(), DWORD(overlong.size()), REG_BINARY);
    EXPECT_FALSE(record.load(key, 5)) << "longer than 570 bytes";
}

TEST_F(WallpaperTest, ARecordPastTheLimitIsNotStoredAndItsStaleValueGoes)
{
    // An empty name leaves 542 bytes: 271 path characters fit, 272 do not.
    const struct {
        int pathLength;
        bool stored;
    } cases[] = {{271, true}, {272, false}, {300, false}};
    for (const auto& c : cases) {
        const uint8_t stale[] = {1, 2, 3, 4};
        // Four bytes that are no record stand in the slot beforehand. A refused store has to
        // delete them, or the next start would find an old value under this number.
        WinShell::setRegistryValue(key, L"WP001", stale, sizeof stale, REG_BINARY);
        Wallpaper::Data record;
        // "C:\" and ".jpg" take seven characters, so a length of 271 needs 264 letters in between.
        record.path = String((L"C:\\" + std::wstring(size_t(c.pathLength - 7), L'p') + L".jpg").c_str());
        ASSERT_EQ(c.pathLength, record.path.getLength());
        EXPECT_EQ(c.stored, Wallpaper::Data::store(record, key, 1)) << c.pathLength;
        EXPECT_EQ(c.stored, hasValue(key, L"WP001")) << c.pathLength;
        if (c.stored) {
            // 28 fixed bytes and 271 * 2 for the path make exactly 570, so a record that fills the
            // limit is still accepted.
            EXPECT_EQ(size_t(570), rawValue(key, L"WP001").size());
        }
    }
}

// What the loader asks of the room: frames made in the test's scene.
class TestMaker : public Wallpaper::Data::Maker
{
public:
    TestMaker(PhysicsScene& scene, HKEY key) : scene(scene), key(key) {}
    Wallpaper* makeWallpaper(const ItemIDList& picture, int mode, const String& name) override
    {
        // The maker keeps ownership and hands the loader a bare pointer. modes grows together with
        // made, so the same index belongs to the same frame.
        made.emplace_back(new Wallpaper(&scene.scene, picture, mode, name, key));
        modes.push_back(mode);
        return made.back().get();
    }
    void hangOnWall(Wallpaper& frame) override { hung.push_back(&frame); }

    PhysicsScene& scene;
    HKEY key;
    // The maker is a local of each test, so these frames are destroyed when the test's body ends,
    // while the key and the scene that TearDown clears are still there.
    std::vector<std::unique_ptr<Wallpaper>> made;
    std::vector<int> modes;
    std::vector<Wallpaper*> hung;
};

TEST_F(WallpaperTest, WithoutRecordsTheDefaultFrameFollowsTheDesktopOnTheWall)
{
    const std::string desktop = makePicture("default.jpg", 800, 600);
    setDesktopWallpaper(windowsPath(desktop));
    TestMaker maker(scene, key);
    // SetUp emptied the key, so there is neither a count nor a version to read, and the loader
    // falls back to its default frame.
    Wallpaper::Data::loadAll(key, 1.81f, maker);
    ASSERT_EQ(size_t(1), maker.made.size());
    Wallpaper& frame = *maker.made[0];
    // Mode 3 marks the default frame here; a frame restored from a record gets 2.
    EXPECT_EQ(3, maker.modes[0]);
    EXPECT_EQ(std::wstring(L"[WALLPAPER_0000]"), std::wstring(frame.getName().getText()));
    EXPECT_TRUE(frame.isMain());
    EXPECT_TRUE(frame.followsWindows());
    EXPECT_TRUE(frame.isFlyTarget());
    EXPECT_FALSE(frame.cycles());
    EXPECT_EQ(3000, frame.getCycleInterval());
    EXPECT_EQ(std::wstring(windowsPath(desktop).getText()), std::wstring(frame.getPicturePath().getText()));
    ASSERT_EQ(size_t(1), maker.hung.size());
    EXPECT_EQ(&frame, maker.hung[0]);
}

TEST_F(WallpaperTest, ARestartRestoresTheFirstRecordAndOldVersionsGetTheDefaultFrameBeside)
{
    const std::string a = makePicture("restore-a.jpg", 400, 300);
    const std::string b = makePicture("restore-b.jpg", 300, 400);
    {
        Wallpaper& first = add(a, L"first");
        first.setCycleInterval(5000);
        Wallpaper& second = add(b, L"second");
        std::vector<QVEntity*> objects = {&first, &second};
        Wallpaper::Data::saveAll(key, objects);
        // The frames are destroyed after saving, as at a shutdown, so the loads below have only
        // the registry to go by.
        frames.clear();
    }
    // The default frame is added when the stored version is 1.5 or absent, but no longer at 1.51.
    // Two records were saved, yet a current version gives one frame, because only the first record
    // is restored.
    const struct {
        float stored;
        bool storedPresent;
        size_t frames;
    } cases[] = {{1.5f, true, 2}, {1.51f, true, 1}, {1.81f, true, 1}, {0.0f, false, 2}};
    for (const auto& c : cases) {
        if (c.storedPresent)
            putFloat(key, L"Version", c.stored);
        else
            RegDeleteValueW(key, L"Version");
        TestMaker maker(scene, key);
        Wallpaper::Data::loadAll(key, 1.81f, maker);
        ASSERT_EQ(c.frames, maker.made.size()) << c.stored;
        EXPECT_EQ(2, maker.modes[0]);
        EXPECT_EQ(std::wstring(L"first"), std::wstring(maker.made[0]->getName().getText()));
        EXPECT_EQ(5000, maker.made[0]->getCycleInterval());
        EXPECT_EQ(std::wstring(windowsPath(a).getText()), std::wstring(maker.made[0]->getPicturePath().getText()));
        // The restored frame is not hung by the loader; only the default frame beside it is, so
        // the count is one less than the number of frames.
        EXPECT_EQ(c.frames - 1, maker.hung.size());
    }
}

TEST_F(WallpaperTest, AnUnusableRecordGivesTheDefaultFrame)
{
    putInt(key, L"WP Count", 1);
    // Read as a length this is 0x7FFFFFFF, or 2147483647, with no bytes behind it, so the record
    // is refused. The count says one record and the version is current, so the refusal is the only
    // reason for the default frame.
    const uint8_t damaged[] = {0xFF, 0xFF, 0xFF, 0x7F};
    WinShell::setRegistryValue(key, L"WP001", damaged, sizeof damaged, REG_BINARY);
    putFloat(key, L"Version", 1.81f);
    TestMaker maker(scene, key);
    Wallpaper::Data::loadAll(key, 1.81f, maker);
    ASSERT_EQ(size_t(1), maker.made.size());
    EXPECT_EQ(3, maker.modes[0]);
    EXPECT_TRUE(maker.made[0]->followsWindows());
}

} // namespace

// ---- The picture's texture on a real device

namespace {

// The window and its device are opened once for the whole suite and shared by its tests through
// the static members. Without a device the tests are skipped and do not fail.
class WallpaperTexture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ready = openDeviceWindow(L"QuorvelWallpaperTest", L"Wallpaper", WS_POPUP, 64, 64, nullptr,
                                 D3D::Device::SwapChain::featureEntities, window, wrapper);
    }

    static void TearDownTestSuite()
    {
        closeDeviceWindow(window, wrapper);
        ready = false;
    }

    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running, so the tests may rely on the
        // device being there.
        if (!ready)
            GTEST_SKIP() << "no Direct3D device on this display";
    }

    // Level 0 as A8R8G8B8 words, rows top first; empty when it cannot be read.
    static std::vector<uint32_t> texels(const StructTexture& texture)
    {
        std::vector<uint32_t> out;
        TextureLevelLock level(texture.getD3DTexture(), 0, D3DLOCK_READONLY);
        // A format that does not take four bytes per texel is treated like a failed lock. The
        // empty result then fails the size check in the test.
        if (!level.isLocked() || level.bytes != 4)
            return out;
        for (int y = 0; y < level.height; ++y)
            for (int x = 0; x < level.width; ++x) {
                uint32_t word;
                // Each texel is looked up by its coordinates, so padding at the end of the
                // texture's rows does not get into the result. It holds width * height words, as
                // magickPixels does.
                memcpy(&word, level.texel(x, y), 4);
                out.push_back(word);
            }
        return out;
    }

    static bool ready;
    static HWND window;
    static WinShell::Window* wrapper;
};

bool WallpaperTexture::ready = false;
HWND WallpaperTexture::window = nullptr;
WinShell::Window* WallpaperTexture::wrapper = nullptr;

// The largest difference of one channel between two words.
int channelDistance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Both bytes become signed before the subtraction, otherwise a smaller first value would
        // wrap round. Alpha counts like the colours: 0xFFC8280A against 0xFEC8280A gives 1.
        const int d = abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        most = d > most ? d : most;
    }
    return most;
}

} // namespace

TEST_F(WallpaperTexture, SixteenBitPicturesShowTheirColoursAsImageMagickReadsThem)
{
    for (const DeepCase& c : deepCases) {
        SCOPED_TRACE(c.name);
        // 64x32 lies well below the resolution of 512, so nothing is scaled and word i of both
        // lists is the same pixel.
        const std::string file = makeDeepPicture(std::string("texture-") + c.name, 64, 32,
                                                 std::string("'") + c.fill + "'", c.format);
        const std::vector<uint32_t> expected = magickPixels(file);
        ASSERT_EQ(64u * 32u, expected.size());
        Wallpaper::Picture picture;
        ASSERT_TRUE(Wallpaper::readPicture(windowsPath(file), 512, picture));
        // readPicture needs no device, and the tests above use it without one; makeTexture turns
        // its result into a Direct3D texture and has to come second.
        ASSERT_TRUE(Wallpaper::makeTexture(picture));
        const std::vector<uint32_t> shown = texels(picture.texture);
        ASSERT_EQ(expected.size(), shown.size());
        // Only the worst texel is kept, so a wrong conversion gives one message with its position
        // and not up to 2048 of them.
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            if (channelDistance(shown[i], expected[i]) > worst) {
                worst = channelDistance(shown[i], expected[i]);
                at = i;
            }
        // A difference of 1 is allowed because two correct conversions from sixteen to eight bits
        // may round differently.
        EXPECT_LE(worst, 1) << "texel " << at << ": 0x" << std::hex << shown[at] << " for 0x" << expected[at];
    }
}

TEST_F(WallpaperTexture, ALargeSixteenBitPictureIsDownscaledInItsColour)
{
    // One flat colour, since averaging its pixels gives the same colour again and the downscaled
    // texels can be compared with a constant.
    const std::string file = makeDeepPicture("texture-deep-large.png", 2000, 1500, "xc:'rgb(200,40,10)'", "PNG48");
    Wallpaper::Picture picture;
    ASSERT_TRUE(Wallpaper::readPicture(windowsPath(file), 256, picture));
    ASSERT_TRUE(Wallpaper::makeTexture(picture));
    const D3DSURFACE_DESC desc = picture.texture.getLevelDesc(0);
    // 2000x1500 at 256 is scaled by 0.128, which gives 256x192.
    EXPECT_EQ(256u, desc.Width);
    EXPECT_EQ(192u, desc.Height);
    const std::vector<uint32_t> shown = texels(picture.texture);
    ASSERT_FALSE(shown.empty());
    // The first texel, the first one of row 96 and the last one, so a picture filled only in part
    // would show. 0xFFC8280A is 200, 40, 10 with full alpha.
    for (size_t i : {size_t(0), shown.size() / 2, shown.size() - 1})
        EXPECT_LE(channelDistance(0xFFC8280Au, shown[i]), 1) << std::hex << shown[i];
}

TEST_F(WallpaperTexture, AnEightBitPictureStillShowsItsColour)
{
    const std::string file = makePicture("texture-flat.png", 40, 30, "'rgb(10,200,90)'");
    Wallpaper::Picture picture;
    ASSERT_TRUE(Wallpaper::readPicture(windowsPath(file), 512, picture));
    ASSERT_TRUE(Wallpaper::makeTexture(picture));
    const std::vector<uint32_t> shown = texels(picture.texture);
    // 40x30 is below the limit and not enlarged, so the texture has the file's own size.
    ASSERT_EQ(40u * 30u, shown.size());
    // The picture has a single colour, so one texel is enough: 10, 200, 90 is 0A C8 5A.
    EXPECT_LE(channelDistance(0xFF0AC85Au, shown[0]), 1) << std::hex << shown[0];
}

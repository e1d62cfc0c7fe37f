// The icon layout records on the test's own desktop: the registry values and the snapshot
// files, checked against an independent reader and writer (icon_layout.py, Python's struct),
// old and damaged records, and the restore of the icons' places, scales, pins and captions.
#include "workspace/Icon.h"
#include "workspace/TakenInPoint.h"
#include "workspace/WidgetEntity.h"
#include "workspace/Workspace.h"

#include "PhysicsScene.h"
#include "ScenarioSession.h"
#include "ShellTestFiles.h"
#include "ShellTestSupport.h"
#include "core/FileArray.h"

#include <gtest/gtest.h>

#include <math.h>
#include <ole2.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A key of the tests' own under HKEY_CURRENT_USER. SetUp and TearDown delete its whole tree, so
// nothing worth keeping may live below it.
const wchar_t* const testKeyPath = L"Software\\QuorvelLayoutTest";

// The names are fixed, so a later case or test that uses the same name overwrites the earlier
// file. Each file has to be written again before it is read.
std::string buildFile(const char* name)
{
    return std::string(QUORVEL_BUILD_DIR) + "/tests/q13-" + name;
}

// Drops the two characters of the drive, so "Z:/a/b" becomes "/a/b". The path must start with a
// drive that maps to the root of the native file system, and slashes are not converted.
std::string unixPath(const std::string& windowsPath)
{
    return windowsPath.substr(2);
}

// Writes the characters as they are, with no line-end translation. The JSON stays plain ASCII
// because jsonText escapes the names.
bool writeText(const std::string& path, const std::string& text)
{
    return writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Runs the Python reader and writer of the layout; true when it exits with 0.
bool python(const std::string& command, const std::string& first, const std::string& second)
{
    const std::string script = unixPath(std::string(QUORVEL_TEST_SOURCE_DIR) + "/icon_layout.py");
    // What the two files mean depends on the command: the check commands take the binary file and
    // then the JSON expected of it, while make-snapshot takes the JSON and then the binary file to
    // write. The single quotes let paths hold spaces, but not a single quote.
    return runNative("python3 '" + script + "' " + command + " '" + unixPath(first) + "' '" + unixPath(second) + "'",
                     30000);
}

std::string jsonText(const std::wstring& text)
{
    std::string out = "\"";
    for (wchar_t c : text) {
        // Six characters and the terminator need 7 bytes. The cast to 16 bits below keeps it at
        // four hex digits.
        char unit[8];
        snprintf(unit, sizeof unit, "\\u%04x", unsigned(uint16_t(c)));
        out += unit;
    }
    return out + "\"";
}

// Nine significant digits are enough to bring any 32-bit float back bit for bit, so Python can
// compare the stored value without a rounding error from the text.
std::string jsonFloat(float value)
{
    char text[32];
    snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// Reads count floats that lie one after another from values on. A matrix is passed as the address
// of its m11 with a count of 16.
std::string jsonFloats(const float* values, int count)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + jsonFloat(values[i]);
    return out + "]";
}

std::string jsonInt(int value)
{
    return std::to_string(value);
}

// An icon-like object that is not an icon (as a wallpaper picture); its box becomes a body
// when it is placed.
class NamedWidget : public WidgetEntity
{
public:
    NamedWidget(EntityManager* scene, const std::wstring& own) : WidgetEntity(scene, 1), name(own)
    {
        // The box needs a collision element to sit on, so the geometry is added first and its
        // element becomes the main piece.
        mainPiece = collision.addGeometry(this, nullptr)->element;
        mainPiece->setBox(vec3d(), vec3d(), vec3d(1.0f, 1.0f, 0.12f));
    }
    void attach() override {}
    void detach() override {}
    String getName() const override { return String(name.c_str()); }

    // The layout finds the object for a record by this name, so two widgets given the same one
    // compete for the same records.
    std::wstring name;
};

// The rotation is set before the translation is written into the fourth row, m41 to m43, so the
// position stays exactly as given, whatever the angles are.
matrix3d frameAt(const vec3d& at, const vec3d& degrees)
{
    matrix3d m;
    m.setRotationDegrees(degrees.x, degrees.y, degrees.z);
    m.m41 = at.x;
    m.m42 = at.y;
    m.m43 = at.z;
    return m;
}

// Moves the body first and then has the object take its place over from the body, so that the two
// agree when the layout is saved or compared. The object must already have physics.
void moveTo(QVEntity& object, const matrix3d& m)
{
    object.physics->setTransform(m);
    object.physics->forceSync = 1;
    object.physics->syncFromBody();
}

// The comparisons read the frame of the body and not the object's own matrix, so the object needs
// physics here too.
const matrix3d& bodyOf(const QVEntity& object)
{
    return object.physics->getTransformRef();
}

// Every element within tolerance; the z of the position dz lower (z down).
::testing::AssertionResult sameFrame(const matrix3d& expected, const matrix3d& found, float dz, float tolerance)
{
    // The matrix is read as 16 floats in a row from m11. Index 14 is row 4, column 3, that is m43,
    // the z of the position. With dz 0.5 an expected z of 8 would have to be found as 7.5.
    const float* a = &expected.m11;
    const float* b = &found.m11;
    for (int i = 0; i < 16; ++i) {
        const float want = i == 14 ? a[i] - dz : a[i];
        if (fabsf(want - b[i]) > tolerance)
            return ::testing::AssertionFailure() << "element " << i << " is " << b[i] << ", expected " << want;
    }
    return ::testing::AssertionSuccess();
}

// Gives each test an empty registry key, a workspace with its own physics scene, and lists of what
// it made. Widgets stay outside the workspace and are handed to the layout through widgetList,
// while icons come from real files on the desktop that the workspace reads.
class IconLayout : public ::testing::Test
{
protected:
    // Once for the whole suite; each OleInitialize needs its OleUninitialize on the same thread.
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }

    void SetUp() override
    {
        desktop = desktopPath();
        // A run that was broken off skips TearDown, so its values may still be there; they would
        // be read as records of this test.
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, testKeyPath, &key));
        // The scene gets its physics manager before the workspace gets the scene, and placement
        // starts only once both are in place.
        physics.scene.physics = &physics.manager;
        workspace.reset(new Workspace);
        workspace->setScene(&physics.scene);
        workspace->startPlacement();
        bbox3d room;
        // With z pointing down, the floor is the largest z, 8.1. The places the tests use lie
        // inside this box, and the pinned icon at z 8 is just above the floor.
        room.min = vec3d(-8.0f, -6.0f, -1.9f);
        room.max = vec3d(8.0f, 6.0f, 8.1f);
        QVEntity::roomBox = room;
        // The point is a single shared instance that outlives the fixture, so its room, cell size
        // and grid are set anew for each test.
        TakenInPoint& point = TakenInPoint::instance();
        point.setRoomBox(room);
        point.setCellSize(1.0f, 1.0f);
        point.restartGrid();
    }

    void TearDown() override
    {
        // Takes things down in the reverse direction: widgets and icons go while the scene they
        // belong to is still there, then the workspace lets go of the scene. The PhysicsScene
        // member itself is destroyed only after this method.
        widgets.clear();
        workspace->clearIcons();
        workspace->stopPlacement();
        workspace->setScene(nullptr);
        workspace.reset();
        for (const std::wstring& name : made)
            DeleteFileW((desktop + L"\\" + name).c_str());
        // The handle is closed before its key is deleted, so no open handle to a deleted key
        // remains.
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
    }

    // Desktop files by these names, their icons in the workspace, in the order of the names.
    std::vector<Icon*> makeIcons(const std::vector<std::wstring>& names)
    {
        for (const std::wstring& name : names) {
            // Noted before the file is written, so that TearDown deletes it even if the test stops
            // right after.
            made.push_back(name);
            writeFile(desktop + L"\\" + name, "x");
        }
        // The icons are created here, from the files now on the desktop; the search below only
        // picks them out. Paths are compared without regard to case, as Windows file names are.
        workspace->refresh(false, 0);
        std::vector<Icon*> found;
        for (const std::wstring& name : names) {
            Icon* icon = nullptr;
            for (QVEntity* object : workspace->getIcons())
                if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(),
                                                 (desktop + L"\\" + name).c_str()) == 0)
                    icon = static_cast<Icon*>(object);
            // A name without an icon leaves a null in its place, so the result always has one
            // entry per name and callers must test the entries before using them.
            found.push_back(icon);
        }
        return found;
    }

    // The reference stays good when more widgets are added, because the vector holds pointers and
    // the objects themselves do not move. Without a body the widget can be saved, but there is no
    // frame to compare after a load.
    NamedWidget& addWidget(const std::wstring& name, bool body)
    {
        widgets.emplace_back(new NamedWidget(&physics.scene, name));
        NamedWidget& widget = *widgets.back();
        if (body) {
            widget.place(4, nullptr, nullptr);
            widget.createBody(true);
        }
        return widget;
    }

    // In the order of creation, which decides the record numbers when the list is saved and which
    // of two equal names is found first when it is loaded.
    std::vector<QVEntity*> widgetList() const
    {
        std::vector<QVEntity*> list;
        for (const std::unique_ptr<NamedWidget>& widget : widgets)
            list.push_back(widget.get());
        return list;
    }

    // Returns empty bytes when the value is missing, and also when it is larger than the 4096
    // bytes offered. Tests use the empty result to show that a value was not stored.
    std::vector<uint8_t> value(const std::wstring& name) const
    {
        std::vector<uint8_t> bytes(4096);
        DWORD size = DWORD(bytes.size());
        if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
            return {};
        bytes.resize(size);
        return bytes;
    }

    void setValue(const std::wstring& name, const std::vector<uint8_t>& bytes)
    {
        RegSetValueExW(key, name.c_str(), 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    }

    // Stores the count as four bytes, lowest first: 1000000000 is 0x3B9ACA00 and becomes 00 CA 9A
    // 3B. Shifting the unsigned copy keeps negative counts well defined.
    void setCount(int32_t count)
    {
        const uint32_t n = uint32_t(count);
        setValue(L"Icon Count", {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    }

    // One record as the fields Python should find in it.
    static std::string expectedRecord(const Icon& icon)
    {
        // The pin is read through record(), the form that is stored: the switch, the side and the
        // anchor, 20 bytes at the end of the record.
        const Fixation::Record pin = icon.fixation.record();
        const float point[3] = {pin.anchor.x, pin.anchor.y, pin.anchor.z};
        return "{\"name\": " + jsonText(icon.getName().getText()) +
               ", \"transform\": " + jsonFloats(&bodyOf(icon).m11, 16) + ", \"shown\": " + jsonInt(icon.captionShown) +
               ", \"scale\": " + jsonFloat(icon.scale) + ", \"forced\": " + jsonInt(icon.captionForced) +
               ", \"pinned\": " + jsonInt(pin.pinned) + ", \"side\": " + jsonInt(pin.side) +
               ", \"point\": " + jsonFloats(point, 3) + "}";
    }

    // Three icons in distinct states: turned, scaled, captions switched, the last pinned to the
    // floor.
    std::vector<Icon*> arrangedIcons()
    {
        std::vector<Icon*> icons = makeIcons({L"layout plain.txt", L"layout r\u00e9sum\u00e9 \u20ac.txt",
                                              L"layout pinned.txt"});
        // One icon without a body makes the whole result empty, so a caller's check for three
        // icons also covers the bodies that moveTo and bodyOf need.
        for (Icon* icon : icons)
            if (!icon || !icon->physics || !icon->physics->getKitBody())
                return {};
        icons[0]->setScale(0.6f);
        moveTo(*icons[0], frameAt(vec3d(-3.0f, 2.0f, 7.5f), vec3d(10.0f, 20.0f, 30.0f)));
        icons[0]->captionShown = 0;
        icons[1]->setScale(1.4f);
        moveTo(*icons[1], frameAt(vec3d(2.5f, -1.25f, 6.0f), vec3d(0.0f, 90.0f, 0.0f)));
        icons[1]->captionForced = 1;
        moveTo(*icons[2], frameAt(vec3d(4.0f, 3.0f, 8.0f), vec3d()));
        // The pin is set after the move and at the same point, so anchor and body agree in the
        // saved state.
        icons[2]->fixation.set(true, 4, vec3d(4.0f, 3.0f, 8.0f));
        return icons;
    }

    // A copy of everything a record restores, taken by value so that scattering the icons
    // afterwards does not change it.
    struct State
    {
        matrix3d frame;
        float scale;
        int32_t shown, forced;
        Fixation::Record pin;
    };

    static State stateOf(const Icon& icon)
    {
        return State{bodyOf(icon), icon.scale, icon.captionShown, icon.captionForced, icon.fixation.record()};
    }

    // Elsewhere, at scale 1, captions the other way round, no pin.
    static void scatter(const std::vector<Icon*>& icons)
    {
        // The icons go to x -6, -4 and -2. Each field a record holds is changed here, apart from
        // the name, so a field the load forgot would show up as a difference in expectRestored.
        float x = -6.0f;
        for (Icon* icon : icons) {
            icon->fixation.set(false, 7, vec3d());
            icon->setScale(1.0f);
            moveTo(*icon, frameAt(vec3d(x, -4.0f, 5.0f), vec3d(45.0f, 0.0f, 0.0f)));
            icon->captionShown = !icon->captionShown;
            icon->captionForced = !icon->captionForced;
            x += 2.0f;
        }
    }

    static void expectRestored(const State& saved, const Icon& icon)
    {
        SCOPED_TRACE(narrow(icon.getName().getText()));
        // Loading puts the position back with its z smaller by lift, which is higher up in the
        // room as z points down. A load that copied the stored frame unchanged would fail here.
        EXPECT_TRUE(sameFrame(saved.frame, bodyOf(icon), WidgetEntity::Data::lift, 1e-4f));
        EXPECT_FLOAT_EQ(saved.scale, icon.scale);
        EXPECT_EQ(saved.shown, icon.captionShown);
        EXPECT_EQ(saved.forced, icon.captionForced);
        const Fixation::Record pin = icon.fixation.record();
        EXPECT_EQ(saved.pin.pinned, pin.pinned);
        // Side and anchor are compared only for a pinned icon: scatter leaves side 7 and a zero
        // anchor on the others. The anchor may differ by 0.05, far more than the frame may.
        if (saved.pin.pinned) {
            EXPECT_EQ(saved.pin.side, pin.side);
            EXPECT_NEAR(saved.pin.anchor.x, pin.anchor.x, 0.05f);
            EXPECT_NEAR(saved.pin.anchor.y, pin.anchor.y, 0.05f);
            EXPECT_NEAR(saved.pin.anchor.z, pin.anchor.z, 0.05f);
        }
    }

    std::wstring desktop;
    HKEY key = nullptr;
    PhysicsScene physics;
    std::unique_ptr<Workspace> workspace;
    std::vector<std::unique_ptr<NamedWidget>> widgets;
    std::vector<std::wstring> made;
};

// ---- Registry values

TEST_F(IconLayout, RegistryRecordsHoldTheirFieldsAtTheirOffsetsAsPythonReadsThem)
{
    const std::vector<Icon*> icons = arrangedIcons();
    ASSERT_EQ(3u, icons.size());
    ASSERT_TRUE(icons[2]->fixation.isPinned());
    // Saves every icon of the workspace, which may be more than the three made here if the desktop
    // holds other files. The count is therefore compared with the workspace, and each value is
    // found through recordNumber.
    WidgetEntity::Data::saveAll(key, workspace->getIcons());

    const std::vector<uint8_t> count = value(L"Icon Count");
    ASSERT_EQ(4u, count.size());
    EXPECT_EQ(workspace->getIcons().size(), size_t(count[0] | count[1] << 8 | count[2] << 16 | count[3] << 24));
    for (Icon* icon : icons) {
        SCOPED_TRACE(narrow(icon->getName().getText()));
        const std::vector<uint8_t> record = value(WidgetEntity::Data::valueName(icon->recordNumber).getText());
        // 4 bytes of name length, two bytes per character, then 96 bytes: 64 of transform, 4 each
        // of caption shown, scale and caption forced, and 20 of fixation. A five-letter name gives
        // 4 + 10 + 96 = 110.
        ASSERT_EQ(size_t(4 + 2 * icon->getName().getLength() + 96), record.size());
        ASSERT_TRUE(writeBytes(buildFile("record.bin"), record));
        ASSERT_TRUE(writeText(buildFile("record.json"), expectedRecord(*icon)));
        EXPECT_TRUE(python("check-record", buildFile("record.bin"), buildFile("record.json")));
    }
    // An object that is not an icon and has no body: both caption switches 0, the identity.
    NamedWidget& frame = addWidget(L"Frame", false);
    frame.scale = 1.25f;
    ASSERT_TRUE(WidgetEntity::Data::save(frame, key, 7));
    ASSERT_TRUE(writeBytes(buildFile("record.bin"), value(L"Icon 007")));
    ASSERT_TRUE(writeText(buildFile("record.json"),
                          "{\"name\": \"Frame\", \"transform\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], "
                          "\"shown\": 0, \"scale\": 1.25, \"forced\": 0, \"pinned\": 0}"));
    EXPECT_TRUE(python("check-record", buildFile("record.bin"), buildFile("record.json")));
}

TEST_F(IconLayout, IconsComeBackFromTheRegistryWithTheirScalePinAndCaptionsAndZLowered)
{
    const std::vector<Icon*> icons = arrangedIcons();
    ASSERT_EQ(3u, icons.size());
    std::vector<State> saved;
    for (Icon* icon : icons)
        saved.push_back(stateOf(*icon));
    WidgetEntity::Data::saveAll(key, workspace->getIcons());
    scatter(icons);

    // The result is the number of records applied, so it equals the number of icons only if each
    // record found its object.
    EXPECT_EQ(int(workspace->getIcons().size()), WidgetEntity::Data::loadAll(key, workspace->getIcons()));
    for (size_t i = 0; i < icons.size(); ++i)
        expectRestored(saved[i], *icons[i]);
    EXPECT_FALSE(icons[0]->job.isRunning());
}

TEST_F(IconLayout, ShortAndOldRegistryRecordsKeepTheStartingValuesOfTheFieldsTheyLack)
{
    const std::vector<Icon*> icons = makeIcons({L"layout short.txt"});
    ASSERT_TRUE(icons[0] && icons[0]->physics);
    Icon& icon = *icons[0];
    const std::wstring name = icon.getName().getText();
    const matrix3d at = frameAt(vec3d(1.0f, 1.0f, 7.0f), vec3d(0.0f, 0.0f, 90.0f));
    // The size of a whole record, from which the cases take bytes off the end. The order of the
    // fields decides which ones are lost first.
    const int full = 4 + 2 * int(name.size()) + 96;
    struct Case
    {
        const char* what;
        int length;        // bytes of the record kept
        float scale;       // stored
        int shown, forced; // expected
        float expectedScale;
        int pinned;
    };
    // Of the 96 bytes after the name, "full - 30" keeps 66: the transform and 2 of the 4 bytes of
    // caption shown, which then counts as absent. "full - 4" keeps 16 of the 20 bytes of fixation,
    // and the pin is dropped whole although its switch is present. A stored scale under 0.001
    // gives the starting 0.85, while the fields after it are still read.
    const Case cases[] = {
        {"ends after the transform", full - 32, 0.5f, 1, 0, 0.85f, 0},
        {"ends inside caption shown", full - 30, 0.5f, 1, 0, 0.85f, 0},
        {"ends after the scale", full - 24, 0.5f, 0, 0, 0.5f, 0},
        {"ends inside the fixation", full - 4, 0.5f, 0, 1, 0.5f, 0},
        {"whole, scale 0", full, 0.0f, 0, 1, 0.85f, 1},
        {"whole, scale below 0.001", full, 0.0009f, 0, 1, 0.85f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        icon.fixation.set(false, 7, vec3d());
        // 7 is neither the stored nor the starting value, so a 0 or 1 found afterwards must come
        // from the load and not from the case before.
        icon.captionShown = 7;
        icon.captionForced = 7;
        icon.setScale(1.0f);
        moveTo(icon, frameAt(vec3d(-2.0f, -2.0f, 5.0f), vec3d()));
        const std::string spec = "{\"version\": true, \"records\": [{\"name\": " + jsonText(name) +
                                 ", \"transform\": " + jsonFloats(&at.m11, 16) + ", \"shown\": 0, \"scale\": " +
                                 jsonFloat(c.scale) + ", \"forced\": 1, \"pinned\": 1, \"side\": 4, "
                                 "\"point\": [1, 1, 8]}]}";
        ASSERT_TRUE(writeText(buildFile("short.json"), spec));
        ASSERT_TRUE(python("make-snapshot", buildFile("short.json"), buildFile("short.snp")));
        // The snapshot's record without its size field is the registry's form.
        const std::vector<uint8_t> file = readBytes(buildFile("short.snp"));
        ASSERT_EQ(size_t(4 + 4 + 4 + full), file.size());
        // Skips the version, the count and the size field, 4 bytes each, and keeps c.length bytes
        // of the record that follows.
        setValue(L"Icon 001", std::vector<uint8_t>(file.begin() + 12, file.begin() + 12 + c.length));
        setCount(1);

        ASSERT_EQ(1, WidgetEntity::Data::loadAll(key, {&icon}));
        EXPECT_TRUE(sameFrame(at, bodyOf(icon), WidgetEntity::Data::lift, 1e-5f));
        EXPECT_EQ(c.shown, icon.captionShown);
        EXPECT_FLOAT_EQ(c.expectedScale, icon.scale);
        EXPECT_EQ(c.forced, icon.captionForced);
        EXPECT_EQ(c.pinned, icon.fixation.record().pinned);
    }
}

TEST_F(IconLayout, ANameTooLongForTheValueIsNotStoredAndItsStaleValueIsRemoved)
{
    // The longest name that fits: 4 + 2 * 258 + 96 = 616. With 300 characters the record would
    // need 700 bytes.
    NamedWidget& fits = addWidget(std::wstring(WidgetEntity::Data::longestName, L'f'), false);
    NamedWidget& tooLong = addWidget(std::wstring(300, L'x'), false);
    NamedWidget& after = addWidget(L"after", false);
    // Stands for a value left by an earlier save with the same number; a save that merely skipped
    // the long name would leave it behind.
    setValue(L"Icon 002", {1, 2, 3, 4});
    WidgetEntity::Data::saveAll(key, widgetList());

    EXPECT_EQ(size_t(WidgetEntity::Data::recordLimit), value(L"Icon 001").size()) << "258 characters fill 616 bytes";
    EXPECT_TRUE(value(L"Icon 002").empty()) << "neither stored cut nor left stale";
    EXPECT_EQ(size_t(4 + 10 + 96), value(L"Icon 003").size());
    // The count covers the skipped object too, because it uses up number 2 and the next one is
    // stored as 3. A count of 2 would make a load stop before "after".
    EXPECT_EQ((std::vector<uint8_t>{3, 0, 0, 0}), value(L"Icon Count"));
    EXPECT_EQ(2, tooLong.recordNumber);
    EXPECT_EQ(3, after.recordNumber);
    (void)fits;
}

TEST_F(IconLayout, TwoObjectsOfOneNameBothRecordsGoToTheFirst)
{
    // Both need bodies, since the test compares the frames of bodies after the load.
    NamedWidget& first = addWidget(L"twin", true);
    NamedWidget& second = addWidget(L"twin", true);
    moveTo(first, frameAt(vec3d(-2.0f, 0.0f, 7.0f), vec3d()));
    moveTo(second, frameAt(vec3d(2.0f, 0.0f, 7.0f), vec3d()));
    WidgetEntity::Data::saveAll(key, widgetList());
    const matrix3d placedSecond = frameAt(vec3d(0.0f, 4.0f, 6.0f), vec3d());
    moveTo(first, frameAt(vec3d(0.0f, -4.0f, 6.0f), vec3d()));
    moveTo(second, placedSecond);

    // Both records count as applied although they reach the same object: the first puts it at x
    // -2, the second then at x 2.
    EXPECT_EQ(2, WidgetEntity::Data::loadAll(key, widgetList()));
    EXPECT_TRUE(sameFrame(frameAt(vec3d(2.0f, 0.0f, 7.0f), vec3d()), bodyOf(first), WidgetEntity::Data::lift, 1e-5f))
        << "the later record wins on the first object";
    // Compared with a dz of 0: even a load of its own present place would have changed the z by
    // lift.
    EXPECT_TRUE(sameFrame(placedSecond, bodyOf(second), 0.0f, 1e-5f)) << "the second keeps its new place";
}

TEST_F(IconLayout, ValueNamesCountFromIcon001PastIcon999)
{
    // Widget w0 gets number 1, so w999 gets 1000. Numbers are padded to at least three digits and
    // simply grow longer after 999.
    for (int i = 0; i < 1000; ++i)
        addWidget(L"w" + std::to_wstring(i), false);
    WidgetEntity::Data::saveAll(key, widgetList());
    for (const wchar_t* name : {L"Icon 001", L"Icon 010", L"Icon 999", L"Icon 1000"})
        EXPECT_FALSE(value(name).empty()) << narrow(name);
    // The wrong paddings, and the numbers just before the first and just after the last.
    for (const wchar_t* name : {L"Icon 1", L"Icon 0001", L"Icon 000", L"Icon 1001"})
        EXPECT_TRUE(value(name).empty()) << narrow(name);
    // Python reads the last one as the thousandth object.
    ASSERT_TRUE(writeBytes(buildFile("record.bin"), value(L"Icon 1000")));
    ASSERT_TRUE(writeText(buildFile("record.json"), "{\"name\": \"w999\", \"shown\": 0, \"scale\": 0.85}"));
    EXPECT_TRUE(python("check-record", buildFile("record.bin"), buildFile("record.json")));
}

TEST_F(IconLayout, ALayoutIsNotSavedBeforeTheWorkspaceIsSetUp)
{
    // The program's own key: a save before the set-up put the icons back would lose them.
    HKEY own = workspace->getKey();
    ASSERT_NE(nullptr, own);
    // 42 in the count stands for a layout already stored; a save that went through would put the
    // number of icons there instead.
    const uint8_t marker[4] = {42, 0, 0, 0};
    RegSetValueExW(own, L"Icon Count", 0, REG_BINARY, marker, 4);
    makeIcons({L"layout early.txt"});
    workspace->saveLayout();
    uint8_t stored[4] = {0};
    DWORD size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(own, L"Icon Count", nullptr, nullptr, stored, &size));
    EXPECT_EQ(42, stored[0]);
    // TearDown clears only the tests' key, so the marker in the workspace's own key is removed
    // here.
    RegDeleteValueW(own, L"Icon Count");
}

// ---- Snapshot files

TEST_F(IconLayout, ASnapshotIsTheVersionTheCountAndSizedRecordsAsPythonReadsThem)
{
    const std::vector<Icon*> icons = arrangedIcons();
    ASSERT_EQ(3u, icons.size());
    const std::string path = buildFile("layout.snp");
    // The path is widened one char at a time, which is right only for plain ASCII, so the build
    // directory must have such a name.
    ASSERT_TRUE(workspace->saveSnapshot(String(std::wstring(path.begin(), path.end()).c_str())));
    std::string expected = "{\"version\": true, \"records\": [";
    bool first = true;
    for (QVEntity* object : workspace->getIcons()) {
        // The cast and expectedRecord need each object in the workspace to be an icon with a body.
        // The records are expected in the order of getIcons.
        expected += (first ? "" : ", ") + expectedRecord(*static_cast<Icon*>(object));
        first = false;
    }
    ASSERT_TRUE(writeText(buildFile("layout.json"), expected + "]}"));
    EXPECT_TRUE(python("check-snapshot", path, buildFile("layout.json")));
}

TEST_F(IconLayout, ASavedSnapshotPutsTheScatteredIconsBack)
{
    const std::vector<Icon*> icons = arrangedIcons();
    ASSERT_EQ(3u, icons.size());
    std::vector<State> saved;
    for (Icon* icon : icons)
        saved.push_back(stateOf(*icon));
    const std::string path = buildFile("back.snp");
    const String file(std::wstring(path.begin(), path.end()).c_str());
    ASSERT_TRUE(workspace->saveSnapshot(file));
    scatter(icons);
    const int loads = workspace->snapshotLoads;

    EXPECT_EQ(1, workspace->loadSnapshot(file));
    // A successful load returns 1 and also raises this counter by exactly one.
    EXPECT_EQ(loads + 1, workspace->snapshotLoads);
    for (size_t i = 0; i < icons.size(); ++i)
        expectRestored(saved[i], *icons[i]);
}

TEST_F(IconLayout, SnapshotsOfLaterAndOlderVersionsAreRead)
{
    const std::vector<Icon*> icons =
        makeIcons({L"layout later.txt", L"layout next.txt", L"layout old \u20ac\u201a\u0192\u00e9\u00ff.txt"});
    for (Icon* icon : icons)
        ASSERT_TRUE(icon && icon->physics);
    const matrix3d a = frameAt(vec3d(-1.0f, 1.0f, 7.0f), vec3d(0.0f, 0.0f, 30.0f));
    const matrix3d b = frameAt(vec3d(3.0f, -2.0f, 6.5f), vec3d(90.0f, 0.0f, 0.0f));
    const auto record = [](const Icon& icon, const matrix3d& m, const std::string& more) {
        return "{\"name\": " + jsonText(icon.getName().getText()) + ", \"transform\": " + jsonFloats(&m.m11, 16) +
               ", \"scale\": 0.7, \"shown\": 0" + more + "}";
    };
    char codepage[16];
    // Python looks codecs up by names such as cp1252, so the number of the system code page gets
    // that prefix.
    snprintf(codepage, sizeof codepage, "cp%u", GetACP());
    struct Case
    {
        const char* what;
        std::string spec;
        Icon* moved[2];
        matrix3d to[2];
    };
    // The 12 extra bytes test that the reader steps on by the size field: if it went on right
    // after the fields it knows, the second record would start in the wrong place and icons[1]
    // would not reach b.
    const Case cases[] = {
        {"a record with 12 bytes more than its fields, then the next",
         "{\"version\": true, \"records\": [" + record(*icons[0], a, ", \"extra\": 12") + ", " +
             record(*icons[1], b, "") + "]}",
         {icons[0], icons[1]},
         {a, b}},
        {"no version: 8-bit names in the system code page",
         "{\"version\": false, \"codepage\": \"" + std::string(codepage) + "\", \"records\": [" +
             record(*icons[2], b, "") + "]}",
         {icons[2], nullptr},
         {b, b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Icon* icon : icons) {
            icon->setScale(1.0f);
            moveTo(*icon, frameAt(vec3d(0.0f, 0.0f, 5.0f), vec3d()));
        }
        ASSERT_TRUE(writeText(buildFile("made.json"), c.spec));
        ASSERT_TRUE(python("make-snapshot", buildFile("made.json"), buildFile("made.snp")));
        const std::string path = buildFile("made.snp");
        EXPECT_EQ(1, workspace->loadSnapshot(String(std::wstring(path.begin(), path.end()).c_str())));
        // A null in moved ends the list, for the case that has only one record.
        for (int i = 0; i < 2 && c.moved[i]; ++i) {
            EXPECT_TRUE(sameFrame(c.to[i], bodyOf(*c.moved[i]), WidgetEntity::Data::lift, 1e-5f)) << i;
            EXPECT_FLOAT_EQ(0.7f, c.moved[i]->scale) << i;
            EXPECT_EQ(0, c.moved[i]->captionShown) << i;
        }
    }
}

// ---- Hostile input: nothing applied, nothing read past the bytes that are there.

TEST_F(IconLayout, DamagedSnapshotsAndRecordsFailCleanlyAndLeaveTheIconsWhereTheyAre)
{
    const std::vector<Icon*> icons = makeIcons({L"layout hostile.txt"});
    ASSERT_TRUE(icons[0] && icons[0]->physics);
    Icon& icon = *icons[0];
    const std::wstring name = icon.getName().getText();
    const int units = int(name.size());
    // Left without its closing brace, so that a case can add fields such as "size" or "extra". Its
    // position (3, 3, 6) is far from where the icon stands, so applying the record would show.
    const std::string good = "{\"name\": " + jsonText(name) + ", \"transform\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, "
                             "3, 3, 6, 1]";
    struct Case
    {
        const char* what;
        bool snapshot;
        std::string spec;   // a Python-made snapshot
        int cut;            // bytes cut off its end
        int32_t count;      // registry: "Icon Count"
        int32_t nameLength; // registry: N stored in the record (0 keeps it)
    };
    // A record takes at least 4 + 2 * units + 64 bytes up to the end of its transform, so a size
    // of 2 * units + 40 ends inside the matrix. In the case of two records the first is whole, yet
    // it must not be applied: the file is checked to its end before an icon is moved.
    const Case cases[] = {
        {"snapshot count of 10^9", true, "{\"count\": 1000000000, \"records\": [" + good + "}]}", 0, 0, 0},
        {"snapshot size field past the file", true, "{\"records\": [" + good + ", \"extra\": 40}]}", 40, 0, 0},
        {"snapshot size field smaller than its fields", true,
         "{\"records\": [" + good + ", \"size\": " + std::to_string(2 * units + 40) + "}]}", 0, 0, 0},
        {"snapshot cut inside its second record, the first whole", true, "{\"records\": [" + good + "}, " + good + "}]}", 20, 0, 0},
        {"registry count of 10^9", false, "", 0, 1000000000, 0},
        {"registry N past the value's end", false, "", 0, 1, units + 200},
        {"registry N negative", false, "", 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const matrix3d before = frameAt(vec3d(-4.0f, -4.0f, 5.0f), vec3d(0.0f, 30.0f, 0.0f));
        icon.setScale(1.0f);
        moveTo(icon, before);
        if (c.snapshot) {
            ASSERT_TRUE(writeText(buildFile("hostile.json"), c.spec));
            ASSERT_TRUE(python("make-snapshot", buildFile("hostile.json"), buildFile("hostile.snp")));
            std::vector<uint8_t> bytes = readBytes(buildFile("hostile.snp"));
            // Keeps the subtraction below from wrapping round when the file is shorter than the
            // cut.
            ASSERT_GT(bytes.size(), size_t(c.cut));
            bytes.resize(bytes.size() - size_t(c.cut));
            ASSERT_TRUE(writeBytes(buildFile("hostile.snp"), bytes));
            const std::string path = buildFile("hostile.snp");
            EXPECT_EQ(0, workspace->loadSnapshot(String(std::wstring(path.begin(), path.end()).c_str())));
        } else {
            // Removes the record of the case before. The case with a count of 10^9 then has no
            // value at all behind its count.
            RegDeleteValueW(key, L"Icon 001");
            if (c.nameLength) {
                // A good record from its own writer, then a bad N.
                WidgetEntity::Data::save(icon, key, 1);
                std::vector<uint8_t> record = value(L"Icon 001");
                const uint32_t n = uint32_t(c.nameLength);
                // Overwrites only the first four bytes, the name length, lowest byte first; -1
                // becomes FF FF FF FF. The rest of the record stays good, so only the length can
                // make the load refuse it.
                for (int i = 0; i < 4; ++i)
                    record[size_t(i)] = uint8_t(n >> (8 * i));
                setValue(L"Icon 001", record);
                moveTo(icon, before);
            }
            setCount(c.count);
            // The unsigned difference of the tick counts stays right even if the counter wraps
            // during the load.
            const DWORD start = GetTickCount();
            EXPECT_EQ(0, WidgetEntity::Data::loadAll(key, workspace->getIcons()));
            EXPECT_LT(GetTickCount() - start, 5000u) << "the count is capped by the values present";
        }
        // A dz of 0 again, as the record saved above holds the icon's present place: applied by
        // mistake, it would show only as a z changed by lift.
        EXPECT_TRUE(sameFrame(before, bodyOf(icon), 0.0f, 1e-5f));
        EXPECT_FLOAT_EQ(1.0f, icon.scale);
    }
}

} // namespace

// The web radio kind's definition: its record byte for byte (controls stored Volume before
// Stations, the display and its defaults, the sound), meshes picked and removed, the sound
// file's type from its extension, and the station list's start on every new definition.
#include "Bytes.h"
#include "FileTestFolder.h"

#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "functions/WebRadio.h"
#include "platform/SoundFile.h"

#include <gtest/gtest.h>

#include <math.h>

namespace
{
    // The class keyword is needed because the same qualified name is also used as a value, the one
    // the last test passes to enable(), and a value hides a class of the same name.
    typedef class DecoManager::Functions::WebRadio WebRadio;

    struct Package {
        DecoManager::Package package{String()};
        // A reference into package, so package has to stay declared above it: members are
        // initialised in the order of their declaration.
        DecoManager::Functions& block = package.getFunctions();
        Package()
        {
            // These names are what the assigned record stores, so reading it can find each mesh by
            // name. A stored name outside this list, such as "Gone", finds nothing.
            for (const wchar_t* name : {L"PlayKnob", L"StopKnob", L"ListKnob", L"VolumeKnob"})
                package.getMeshes().append(new DecoManager::Mesh(&package, String(name)));
        }
        DecoManager::Mesh* mesh(const wchar_t* name) { return package.findMesh(String(name)); }
    };

    // Takes the channels in stored order, blue first, while sameColour() takes alpha first:
    // colour(1, 2, 3, 4) is alpha 4, red 3, green 2, blue 1.
    Bytes colour(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return Bytes().u8(b).u8(g).u8(r).u8(a); }

    std::vector<uint8_t> written(WebRadio& radio)
    {
        FileArray out(256);
        EXPECT_TRUE(radio.write(out));
        return contentOf(out);
    }

    // The bytes come by value, so even a caller's temporary stays alive until the read has
    // returned.
    bool readRecord(WebRadio& radio, Bytes bytes)
    {
        FileArray in = viewOf(bytes.v);
        return radio.read(in);
    }

    bool sameColour(const Color& c, int a, int r, int g, int b)
    {
        return c.a == a && c.r == r && c.g == g && c.b == b;
    }

    // Tag 6, then sound type 0, then a 0 in the place where a record with a sound carries its data
    // block.
    const Bytes noSound = Bytes().i32(6).i32(0).i32(0);
}

// Each case is read into a fresh radio and written back. Where the two records differ, the second
// one shows what the definition filled in or dropped.
TEST(WebRadioDefinition, RecordsOfThePartsCasesAreByteExactBothWays)
{
    // The display record with every tag, and the same without its colours.
    const Bytes display = Bytes().i32(1).vec(0.1f, 0.2f, 0.3f).i32(2).vec(0, 90, 15).i32(3).vec(2, 1, 1);
    // Appending changes the object itself, so every variant starts from its own copy of the shared
    // tags 1 to 3.
    Bytes fullDisplay = display;
    fullDisplay.i32(4).raw(colour(10, 20, 30, 255)).i32(5).raw(colour(40, 50, 60, 255)).i32(0);
    Bytes bareDisplay = display;
    bareDisplay.i32(0);
    // What bareDisplay turns into once it has been read: writing puts tags 4 and 5 in even if the
    // record had none, here as opaque black and opaque grey 180.
    Bytes bareWritten = display;
    bareWritten.i32(4).raw(colour(0, 0, 0, 255)).i32(5).raw(colour(180, 180, 180, 255)).i32(0);

    // A control without a mesh is still written, with this word as its name, so the four control
    // tags are present in every written record.
    const Bytes unassigned = Bytes().i32(1).str("Unassigned").i32(2).str("Unassigned").i32(3).str("Unassigned").i32(4).str(
        "Unassigned");
    // Tag 3 carries Volume, tag 4 Stations.
    const Bytes assigned =
        Bytes().i32(1).str("PlayKnob").i32(2).str("StopKnob").i32(3).str("VolumeKnob").i32(4).str("ListKnob");

    struct Case {
        const char* what;
        Bytes record;
        Bytes writtenBack;
        bool controls;
        bool display;
    };
    const Case cases[] = {
        {"no controls and no display: Unassigned four times and a 0 after tag 5",
         Bytes().raw(unassigned).i32(5).i32(0).raw(noSound).i32(0),
         Bytes().raw(unassigned).i32(5).i32(0).raw(noSound).i32(0), false, false},
        {"controls and a whole display", Bytes().raw(assigned).i32(5).i32(1).raw(fullDisplay).raw(noSound).i32(0),
         Bytes().raw(assigned).i32(5).i32(1).raw(fullDisplay).raw(noSound).i32(0), true, true},
        {"a display without colours takes the defaults",
         Bytes().raw(assigned).i32(5).i32(1).raw(bareDisplay).raw(noSound).i32(0),
         Bytes().raw(assigned).i32(5).i32(1).raw(bareWritten).raw(noSound).i32(0), true, true},
        {"unknown tags carry nothing and names the package lacks stay unassigned",
         Bytes().i32(1).str("Gone").i32(9).i32(2).str("Unassigned").i32(5).i32(0).i32(0),
         Bytes().raw(unassigned).i32(5).i32(0).raw(noSound).i32(0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Package p;
        WebRadio radio(&p.block);
        // The package is new for each case as well, so the pointers compared below belong to the
        // meshes this radio could find.
        ASSERT_TRUE(readRecord(radio, c.record));
        EXPECT_EQ(c.writtenBack.v, written(radio));
        EXPECT_EQ(c.display, radio.display != nullptr);
        EXPECT_EQ(c.controls ? p.mesh(L"PlayKnob") : nullptr, radio.controls[WebRadio::Play]);
        EXPECT_EQ(c.controls ? p.mesh(L"StopKnob") : nullptr, radio.controls[WebRadio::Stop]);
        EXPECT_EQ(c.controls ? p.mesh(L"ListKnob") : nullptr, radio.controls[WebRadio::Stations]);
        EXPECT_EQ(c.controls ? p.mesh(L"VolumeKnob") : nullptr, radio.controls[WebRadio::Volume]);
    }

    // A record read over a definition with a display and a sound drops both first.
    Package p;
    WebRadio radio(&p.block);
    // Two bytes are enough for a button sound to appear: it follows from the known type 1, not
    // from the data being a whole sound file.
    ASSERT_TRUE(readRecord(radio, Bytes().raw(assigned).i32(5).i32(1).raw(fullDisplay).i32(6).i32(1).block({'R', 'I'}).i32(0)));
    ASSERT_NE(nullptr, radio.getButtonSound());
    // A record that holds nothing but its end tag still resets the definition; the display and the
    // sound of the previous record must not survive it.
    ASSERT_TRUE(readRecord(radio, Bytes().i32(0)));
    EXPECT_EQ(nullptr, radio.display);
    EXPECT_EQ(nullptr, radio.getButtonSound());
    EXPECT_EQ(0, radio.soundType);
    EXPECT_EQ(0, radio.soundData.size());
}

TEST(WebRadioDefinition, DisplayPlacementAndDefaultColours)
{
    Package p;
    WebRadio radio(&p.block);
    // Besides creating the display this selects it, which the position, rotation and size calls
    // below rely on, since they act on the selected element.
    radio.setDisplay(true);
    ASSERT_NE(nullptr, radio.display);
    EXPECT_TRUE(sameColour(radio.display->backgroundColour, 255, 0, 0, 0));
    EXPECT_TRUE(sameColour(radio.display->textColour, 255, 180, 180, 180));
    EXPECT_EQ(radio.display, radio.getSelected()) << "a new display is the selected element";
    EXPECT_STREQ(L"Display", radio.display->getName().getText());

    // The handles act on the selected display: the matrix is the rotation scaled, at the
    // position.
    radio.setPosition(vec3d(1, 2, 3));
    radio.setRotation(vec3d(0, 90, 0));
    radio.setSizeX(2);
    // Turning x by 90 degrees about y leaves it along z, so the first row is (0, 0, 2) or (0, 0,
    // -2). The test takes the absolute value and leaves the sign open. The fourth row holds the
    // position.
    const matrix3d& m = radio.display->matrix;
    EXPECT_NEAR(0.0f, m.m11, 1e-5f);
    EXPECT_NEAR(2.0f, fabsf(m.m13), 1e-5f) << "the x row turned about y and scaled by 2";
    EXPECT_FLOAT_EQ(1, m.m41);
    EXPECT_FLOAT_EQ(2, m.m42);
    EXPECT_FLOAT_EQ(3, m.m43);

    // The display is picked by its box.
    EXPECT_TRUE(radio.pick(vec3d(1, 2.03f, 10), vec3d(0, 0, -1)));
    EXPECT_EQ(radio.display, radio.getHovered());
    EXPECT_FALSE(radio.pick(vec3d(5, 5, 10), vec3d(0, 0, -1)));

    // The editor's object moves the display, and its pick box follows.
    DecoManager::Functions::BaseFunction* object = radio.getEditorObject();
    ASSERT_NE(nullptr, object);
    object->setPosition(vec3d(-4, 0, 0));
    EXPECT_FLOAT_EQ(-4, radio.display->position.x);
    float distance = 1000.0f;
    EXPECT_TRUE(object->hitTest(vec3d(-4, 0.03f, 10), vec3d(0, 0, -1), distance));
    // This is the ray that picked the display before the move. It has to miss now, or the pick box
    // would have stayed behind at the old position.
    EXPECT_FALSE(object->hitTest(vec3d(1, 2.03f, 10), vec3d(0, 0, -1), distance));

    // Removing the display must also clear the selection and the editor object, which would
    // otherwise still refer to it.
    radio.setDisplay(false);
    EXPECT_EQ(nullptr, radio.display);
    EXPECT_EQ(nullptr, radio.getSelected());
    EXPECT_EQ(nullptr, radio.getEditorObject());
}

TEST(WebRadioDefinition, PickedMeshesFillThePendingControlAndRemovedOnesLeaveEveryControl)
{
    Package p;
    WebRadio radio(&p.block);
    // Nothing pending: a pick changes nothing.
    radio.onMeshPicked(p.mesh(L"PlayKnob"));
    EXPECT_EQ(nullptr, radio.controls[WebRadio::Play]);

    // Arms exactly one pick: the next picked mesh goes to this control and the pending control
    // falls back to -1, so the pick after it changes nothing.
    radio.setPendingControl(WebRadio::Volume);
    radio.onMeshPicked(p.mesh(L"VolumeKnob"));
    EXPECT_EQ(p.mesh(L"VolumeKnob"), radio.controls[WebRadio::Volume]);
    EXPECT_EQ(-1, radio.getPendingControl());
    radio.onMeshPicked(p.mesh(L"PlayKnob"));
    EXPECT_EQ(p.mesh(L"VolumeKnob"), radio.controls[WebRadio::Volume]) << "one pick per Select";

    // One mesh for two controls: removing it clears both, the others stay.
    radio.setPendingControl(WebRadio::Stations);
    // Stations now shares its mesh with Volume, so the removal below has to go through all
    // controls and not stop at the first match.
    radio.onMeshPicked(p.mesh(L"VolumeKnob"));
    radio.setPendingControl(WebRadio::Play);
    radio.onMeshPicked(p.mesh(L"PlayKnob"));
    radio.onMeshRemoved(p.mesh(L"VolumeKnob"));
    EXPECT_EQ(nullptr, radio.controls[WebRadio::Volume]);
    EXPECT_EQ(nullptr, radio.controls[WebRadio::Stations]);
    EXPECT_EQ(p.mesh(L"PlayKnob"), radio.controls[WebRadio::Play]);
}

TEST(WebRadioDefinition, SoundTypeComesFromTheExtensionAndOnlyKnownTypesComeBack)
{
    FileTestFolder folder;
    const std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 1, 2, 3};
    struct Case {
        const wchar_t* file;
        int32_t type;
    };
    // The extension is compared without regard to case, so "Click.OGG" gives 2. An unknown
    // extension and a missing one both give 0, yet the file is loaded all the same.
    const Case cases[] = {{L"click.wav", 1}, {L"Click.OGG", 2}, {L"click.mp3", 0}, {L"click", 0}};
    for (const Case& c : cases) {
        // Narrows each wide character to one char, which is right for plain ASCII names like
        // these.
        SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
        const std::wstring path = folder / c.file;
        ASSERT_TRUE(FileTestFolder::writeBytes(path, bytes));
        Package p;
        WebRadio radio(&p.block);
        // Succeeds for type 0 too: the sound exists as long as this definition does, and is
        // missing only after the record has been read back.
        ASSERT_TRUE(radio.setSound(String(path.c_str())));
        EXPECT_EQ(c.type, radio.soundType);
        ASSERT_NE(nullptr, radio.getButtonSound());
        EXPECT_STREQ(c.file, radio.getButtonSound()->name.getText()) << "named by the file's name alone";
        EXPECT_EQ(int(bytes.size()), radio.soundData.size());

        // Stored with its type; read back, only a known type brings the button sound again.
        const std::vector<uint8_t> record = written(radio);
        WebRadio again(&p.block);
        Bytes copy;
        copy.raw(record);
        ASSERT_TRUE(readRecord(again, copy));
        EXPECT_EQ(c.type, again.soundType);
        // Type and data survive the round trip even for type 0, where no button sound is made from
        // them.
        EXPECT_EQ(record, written(again));
        if (c.type == 0) {
            EXPECT_EQ(nullptr, again.getButtonSound());
        } else {
            ASSERT_NE(nullptr, again.getButtonSound());
            // The file's name is not part of the record, so a sound read back carries this fixed
            // name instead.
            EXPECT_STREQ(WebRadio::storedSoundName, again.getButtonSound()->name.getText());
        }
    }

    // A file that cannot be read leaves no sound; an empty path drops the sound.
    Package p;
    WebRadio radio(&p.block);
    // The loop's first case left click.wav in the folder. Loading it first gives the failing call
    // below a sound to clear.
    ASSERT_TRUE(radio.setSound(String((folder / L"click.wav").c_str())));
    EXPECT_FALSE(radio.setSound(String((folder / L"missing.wav").c_str())));
    EXPECT_EQ(nullptr, radio.getButtonSound());
    EXPECT_EQ(0, radio.soundType);
    EXPECT_EQ(0, radio.soundData.size());
}

TEST(WebRadioDefinition, EveryNewDefinitionStartsTheStationList)
{
    // Static because onCreated is a plain function pointer: a lambda converts to one only without
    // captures, and a static can be used without being captured. It is reset below since it keeps
    // its value if the test runs again in the same process.
    static int starts;
    starts = 0;
    void (*saved)() = WebRadio::onCreated;
    WebRadio::onCreated = [] { ++starts; };
    {
        Package p;
        ASSERT_NE(nullptr, p.block.enable(DecoManager::Functions::WebRadio));
        WebRadio second(&p.block);
        // One start from enable() and one from the direct constructor, so both ways of making a
        // definition are counted.
        EXPECT_EQ(2, starts);
        // Reading a package's record makes no further start.
        ASSERT_TRUE(readRecord(second, Bytes().i32(0)));
        EXPECT_EQ(2, starts);
    }
    // The hook is shared by all radios, so it goes back to its former value for the tests that
    // follow.
    WebRadio::onCreated = saved;
}

// The function kinds' payloads in a package's function block: exact bytes, defaults, round
// trips and refusals of damaged or hostile records.
#include "Bytes.h"

#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "functions/Accumulation.h"
#include "functions/Clock.h"
#include "functions/Definitions.h"
#include "functions/ChristmasBalls.h"
#include "functions/Fire.h"
#include "functions/IconProjection.h"
#include "functions/Label.h"
#include "functions/TranslateBox.h"
#include "functions/URL.h"
#include "functions/WebRadio.h"
#include "functions/Tray.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // Builds function blocks by hand as bytes, reads them into a Functions object and compares
    // what it writes back, so a change in the stored layout shows as a byte difference. block()
    // lays out the tags 1 to 36 and takes payloads from a map keyed by tag. storedPayloads()
    // supplies values that differ from the defaults, while several tests craft a single payload of
    // their own. readInto() and written() carry the bytes into and out of the code under test.
    // Mesh names are looked up in the package, so the tests that check mesh pointers start from
    // Meshes.
    typedef DecoManager::Functions F;

    // A package with four named meshes, so that payloads can name them.
    struct Meshes {
        // Braces are needed here: a default member initialiser cannot use parentheses.
        DecoManager::Package package{String()};
        // The category is a plain one on purpose. A system category such as SysFile would give the
        // functions a file name label on reading, which EveryKindReadsAndWritesByteForByte expects
        // to be absent.
        Meshes()
        {
            package.category = L"Lamp";
            for (const wchar_t* name : {L"MeshA", L"MeshB", L"MeshC", L"MeshD"})
                package.getMeshes().append(new DecoManager::Mesh(&package, String(name)));
        }
        DecoManager::Mesh* mesh(const wchar_t* name) { return package.findMesh(String(name)); }
    };

    // Colours are stored blue first and alpha last, so colour(179, 243, 249, 255) has red 249.
    Bytes colour(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return Bytes().u8(b).u8(g).u8(r).u8(a); }

    // The frame record shared by several kinds: sub-tag 1 with a position, sub-tag 2 with a single
    // scale, then 0 to end the payload.
    Bytes positionScale(float x, float s) { return Bytes().i32(1).vec(x, 2, 3).i32(2).f32(s).i32(0); }

    // Same sub-tags as positionScale, but sub-tag 2 holds three sizes, so the two layouts differ
    // in length and cannot be swapped between kinds.
    Bytes positionSizes(float x) { return Bytes().i32(1).vec(x, 1, 2).i32(2).vec(0.5f, 0.25f, 2).i32(0); }

    // A non-default payload of every stored kind, by tag; first names the mesh "MeshA".
    std::map<int32_t, Bytes> storedPayloads(const std::string& first = "MeshA")
    {
        // Keys are the block's own tags. A tag left out here is written by block() as a plain
        // value, not as a payload.
        std::map<int32_t, Bytes> p;
        // This kind stores nothing beyond its presence flag, not even an end tag. A 0 added here
        // would stand where the block expects its next tag and look like the block's end. Tag 19
        // is the same.
        p[8] = Bytes();
        p[9] = Bytes().i32(1).i32(2).i32(2).str(first).i32(3).str("Unassigned").i32(4).str("MeshB");
        p[9].i32(5).vec(0.1f, 0.2f, 0.3f).i32(6).f32(1.5f).i32(7).i32(1).i32(8).vec(1, 2, 3).i32(9).f32(2);
        // Sub-tag 10 is 0, meaning no default sound, so sub-tag 11 carries a number and the
        // sound's bytes. With 10 set to 1, as in the defaults below, sub-tag 11 has nothing after
        // it and 12 follows at once.
        p[9].i32(10).i32(0).i32(11).i32(2).block({'O', 'g', 'g', 'S', 0}).i32(12).raw(colour(1, 2, 3, 4)).i32(0);
        p[11] = Bytes().i32(1).vec(1, 2, 3).i32(2).vec(0, 90, 0).i32(3).f32(0.5f).i32(4).raw(colour(9, 8, 7, 6));
        p[11].i32(5).raw(colour(5, 4, 3, 2)).i32(0);
        p[12] = positionScale(1, 0.25f);
        p[13] = positionScale(2, 0.5f);
        p[14] = positionScale(3, 0.75f);
        p[15] = positionScale(4, 1.25f);
        p[16] = Bytes().i32(1).str("MeshC").i32(0);
        p[17] = positionSizes(5);
        // Sub-tag 2 is followed by three names in a row, with neither a count nor tags between
        // them.
        p[18] = Bytes().i32(1).i32(3).i32(2).str(first).str("Unassigned").str("MeshD").i32(0);
        p[19] = Bytes();
        p[20] = Bytes().i32(1).i32(-45).i32(2).f32(3.5f).i32(0);
        p[21] = Bytes().i32(1).vec(0, 0, -0.5f).i32(2).vec(10, 20, 30).i32(3).f32(0.8f).i32(0);
        // Each of the three slots takes three sub-tags: slot n uses 3n+1 to 3n+3, so slot 1 has
        // its mesh under 4 and its axis under 5. Sub-tag 10 is the subdivision.
        p[22] = Bytes().i32(1).str(first).i32(2).i32(0).i32(3).i32(1).i32(4).str("MeshB").i32(5).i32(2);
        p[22].i32(6).i32(0).i32(7).str("Unassigned").i32(8).i32(1).i32(9).i32(0).i32(10).i32(20).i32(0);
        p[23] = positionSizes(6);
        p[24] = positionSizes(7);
        p[25] = positionScale(8, 2);
        // Unlike tags 8 and 19, these kinds do have a record list; it is merely empty and still
        // needs its end tag.
        p[26] = Bytes().i32(0);
        p[27] = Bytes().i32(0);
        p[28] = Bytes().i32(0);
        Bytes fire;
        // Each source is a complete record list with its own end tag. There is no count of sources
        // in front.
        for (int source = 0; source < 2; ++source) {
            fire.i32(1).vec(float(source), 0, 0).i32(2).vec(0, 45, 0).i32(3).f32(0.5f);
            for (int32_t tag = 4; tag <= 9; ++tag)
                fire.i32(tag).f32(0.1f * float(tag));
            // Sub-tag 10 holds a number and then a length with that many bytes. Source 1 covers
            // the length of zero, where no bytes follow.
            fire.i32(10);
            if (source == 0)
                fire.i32(1).block({'R', 'I', 'F', 'F'});
            else
                fire.i32(0).i32(0);
            // Sub-tag 11 tells whether another source follows: 1 after the first, 0 after the
            // last. The 0 behind it only ends this source.
            fire.i32(11).i32(source == 0 ? 1 : 0).i32(0);
        }
        p[29] = fire;
        p[32] = Bytes().i32(0);
        p[33] = Bytes().i32(1).str(first).i32(2).str("MeshB").i32(3).str("Unassigned").i32(4).str("MeshD");
        // Sub-tag 5 is the display's presence flag. When it is 1, a nested record list with its
        // own end tag comes before sub-tag 6; when it is 0, sub-tag 6 follows directly.
        p[33].i32(5).i32(1).i32(1).vec(1, 2, 3).i32(2).vec(0, 0, 15).i32(3).vec(2, 1, 1);
        p[33].i32(4).raw(colour(10, 20, 30, 40)).i32(5).raw(colour(50, 60, 70, 80)).i32(0);
        p[33].i32(6).i32(2).block({1, 2, 3}).i32(0);
        p[34] = Bytes().i32(0);
        Bytes weather;
        for (int32_t element = 1; element <= 3; ++element) {
            // Each element's nested list restarts at sub-tag 1 and ends with its own 0. The third
            // element has no colours, so its list stops after sub-tag 3.
            weather.i32(element).i32(1).i32(1).vec(0, float(element), 0).i32(2).vec(0, 0, 0).i32(3).vec(2, 2, 2);
            if (element < 3)
                weather.i32(4).raw(colour(1, 1, 1, 255)).i32(5).raw(colour(2, 2, 2, 255));
            weather.i32(0);
        }
        p[35] = weather.i32(0);
        return p;
    }

    // The whole block: switches 0 except LightDimming, empty texts, and every kind of
    // payloads present with its payload.
    Bytes block(const std::map<int32_t, Bytes>& payloads, int32_t dimming = 1)
    {
        // Example: with only tag 22 in the map, the block holds 22, 1 and the payload, while an
        // absent kind such as 23 is just 23, 0. Tags 5, 6 and 10 are texts, so they get a string
        // instead of a number.
        Bytes b;
        for (int32_t tag = 1; tag <= 36; ++tag) {
            b.i32(tag);
            auto p = payloads.find(tag);
            if (tag == 5 || tag == 6 || tag == 10)
                b.str("");
            else if (p != payloads.end())
                b.i32(1).raw(p->second);
            else
                b.i32(tag == 30 ? dimming : 0);
        }
        // This last 0 ends the block itself, separately from any end tag inside a payload.
        return b.i32(0);
    }

    std::vector<uint8_t> written(const F& functions)
    {
        // The write's success is checked here, so callers need only compare bytes. EXPECT is used
        // because ASSERT cannot appear in a function that returns a value.
        FileArray out(1024);
        EXPECT_TRUE(functions.write(out));
        return contentOf(out);
    }

    bool readInto(F& functions, std::vector<uint8_t> bytes)
    {
        // The bytes parameter is this call's own copy, which stays alive until the read has
        // finished.
        FileArray in = viewOf(bytes);
        return functions.read(in);
    }
}

TEST(FunctionRecords, EveryKindReadsAndWritesByteForByte)
{
    Meshes m;
    std::vector<uint8_t> bytes = block(storedPayloads()).v;
    F& functions = m.package.getFunctions();
    ASSERT_TRUE(readInto(functions, bytes));
    EXPECT_EQ(bytes, written(functions));

    // The values land in their fields.
    auto* clock = static_cast<class F::Clock*>(functions.getDefinition(F::Clock));
    ASSERT_NE(nullptr, clock);
    EXPECT_EQ(m.mesh(L"MeshA"), clock->hands[0]);
    EXPECT_EQ(nullptr, clock->hands[1]);
    EXPECT_EQ(0, clock->alarm.defaultSound);
    // The sound's trailing zero byte counts: the data is binary with a stored length, not a
    // terminated string.
    EXPECT_EQ(5, clock->alarm.soundData.size());
    // The word class is needed because F::Tray also names the Kind value, which hides the class of
    // the same name.
    auto* tray = static_cast<class F::Tray*>(functions.getDefinition(F::Tray));
    EXPECT_EQ(m.mesh(L"MeshB"), tray->slots[1].mesh);
    EXPECT_EQ(2, tray->slots[1].axis);
    EXPECT_EQ(20, tray->subdivision);
    auto* radio = static_cast<class F::WebRadio*>(functions.getDefinition(F::WebRadio));
    EXPECT_EQ(m.mesh(L"MeshD"), radio->controls[F::WebRadio::Stations]);
    EXPECT_EQ(nullptr, radio->controls[F::WebRadio::Volume]);
    ASSERT_NE(nullptr, radio->display);
    EXPECT_EQ(15.0f, radio->display->rotation.z);
    auto* fire = static_cast<class F::Fire*>(functions.getDefinition(F::Fire));
    EXPECT_EQ(2, *fire->sources.getCountRef());
    auto* projection = static_cast<class F::IconProjection*>(functions.getDefinition(F::IconProjection));
    // The payload stores one number for the scale, and checking z shows that it reaches the last
    // component as well.
    EXPECT_EQ(0.8f, projection->scale.z);
    EXPECT_EQ(nullptr, functions.getDefinition(F::FilenameLabel));
}

TEST(FunctionRecords, RemovedMeshBecomesUnassignedInEveryKind)
{
    Meshes m;
    F& functions = m.package.getFunctions();
    ASSERT_TRUE(readInto(functions, block(storedPayloads()).v));
    // Only the notification is sent; the mesh stays in the package. The pointers held by the
    // clock, balls, tray and radio must be cleared by this call alone, and references to other
    // meshes must survive.
    functions.onMeshRemoved(m.mesh(L"MeshA"));
    EXPECT_EQ(block(storedPayloads("Unassigned")).v, written(functions));
}

TEST(FunctionRecords, DefaultsAreTheStatedPayloads)
{
    const Bytes unassigned = Bytes().str("Unassigned");
    const Bytes origin = Bytes().vec(0, 0, 0);
    Bytes fireSource = Bytes().i32(1).raw(origin).i32(2).raw(origin).i32(3).f32(1).i32(4).f32(0).i32(5).f32(0.5f);
    fireSource.i32(6).f32(0.25f).i32(7).f32(0.5f).i32(8).f32(0.3f).i32(9).f32(0.3f).i32(10).i32(0).i32(0);
    fireSource.i32(11).i32(0).i32(0);
    Bytes clock = Bytes().i32(1).i32(1).i32(2).raw(unassigned).i32(3).raw(unassigned).i32(4).raw(unassigned);
    clock.i32(5).raw(origin).i32(6).f32(1).i32(7).i32(0).i32(8).vec(0.48f, 0.125f, 0).i32(9).f32(1);
    clock.i32(10).i32(1).i32(11).i32(12).raw(colour(20, 20, 20, 255)).i32(0);
    Bytes weather;
    for (int32_t element = 1; element <= 3; ++element) {
        // Only the second element starts off the origin, at a height of 0.3.
        weather.i32(element).i32(1).i32(1).vec(0, element == 2 ? 0.3f : 0.0f, 0).i32(2).raw(origin);
        weather.i32(3).vec(1, 1, 1);
        if (element < 3)
            weather.i32(4).raw(colour(0, 0, 0, 255)).i32(5).raw(colour(180, 180, 180, 255));
        weather.i32(0);
    }
    weather.i32(0);
    Bytes tray;
    for (int32_t slot = 0; slot < 3; ++slot)
        tray.i32(3 * slot + 1).raw(unassigned).i32(3 * slot + 2).i32(1).i32(3 * slot + 3).i32(0);
    tray.i32(10).i32(10).i32(0);
    Bytes radio = Bytes().i32(1).raw(unassigned).i32(2).raw(unassigned).i32(3).raw(unassigned);
    radio.i32(4).raw(unassigned).i32(5).i32(0).i32(6).i32(0).i32(0).i32(0);
    const Bytes frame = Bytes().i32(1).raw(origin).i32(2).f32(1).i32(0);
    const Bytes sizes = Bytes().i32(1).raw(origin).i32(2).vec(1, 1, 1).i32(0);

    // Pairs a kind's enum value with its tag in the block; the two are separate numberings.
    struct Case {
        F::Kind kind;
        int32_t tag;
        Bytes payload;
    } cases[] = {
        {F::Label, 11,
         Bytes().i32(1).raw(origin).i32(2).raw(origin).i32(3).f32(1).i32(4).raw(colour(179, 243, 249, 255)).i32(5)
             .raw(colour(0, 0, 0, 255)).i32(0)},
        {F::CamFocus, 20, Bytes().i32(1).i32(0).i32(2).f32(0).i32(0)},
        {F::Snow, 8, Bytes()},
        {F::Clock, 9, clock},
        {F::StickyNote, 12, frame},
        {F::Wallpaper, 13, frame},
        {F::Zozazodor, 14, frame},
        {F::URL, 15, frame},
        {F::RecycleBin, 16, Bytes().i32(1).raw(unassigned).i32(0)},
        {F::Butterflies, 17, Bytes().i32(1).raw(origin).i32(2).vec(0.3f, 0.3f, 0.3f).i32(0)},
        {F::ChristmasBalls, 18, Bytes().i32(1).i32(3).i32(2).raw(unassigned).raw(unassigned).raw(unassigned).i32(0)},
        {F::TeddyBear, 19, Bytes()},
        {F::IconProjection, 21, Bytes().i32(1).raw(origin).i32(2).raw(origin).i32(3).f32(1).i32(0)},
        {F::Tray, 22, tray},
        {F::TranslateBox, 23, sizes},
        {F::Accumulation, 24, sizes},
        {F::Fire, 29, fireSource},
        {F::Portal, 32, Bytes().i32(0)},
        {F::WebRadio, 33, radio},
        {F::MailCheck, 34, Bytes().i32(0)},
        {F::Weather, 35, weather},
        {F::TicTacToe, 25, frame},
        {F::Basketball, 26, Bytes().i32(0)},
        {F::DazeZoda, 27, Bytes().i32(0)},
        {F::Morris, 28, Bytes().i32(0)},
    };
    for (Case& c : cases) {
        std::vector<uint8_t> expected = block({{c.tag, c.payload}}).v;
        // No package is needed: a freshly enabled kind has no meshes, so it writes Unassigned for
        // each name.
        F made(nullptr, 0);
        ASSERT_NE(nullptr, made.enable(c.kind)) << c.tag;
        EXPECT_EQ(expected, written(made)) << c.tag;
        // A second object reads the expected bytes, so the defaults are checked as input as well
        // as output.
        F again(nullptr, 0);
        ASSERT_TRUE(readInto(again, expected)) << c.tag;
        EXPECT_EQ(expected, written(again)) << c.tag;
    }
}

TEST(FunctionRecords, EveryCutThroughTheBlockIsRefused)
{
    Meshes m;
    std::vector<uint8_t> bytes = block(storedPayloads()).v;
    // Starts with no bytes at all and stops one byte short of the whole, so even a block missing
    // part of its final end tag must fail. The same object is read into each time and has to cope
    // with earlier failed reads.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(size));
        EXPECT_FALSE(readInto(m.package.getFunctions(), cut)) << size;
    }
}

TEST(FunctionRecords, CountsPastTheBytesAreRefused)
{
    // The rest of the block still follows each payload, so an oversized count must exceed those
    // bytes too: 1000 does, as the tags after the clock take under 300. The limit 0x7fffffff also
    // catches a check that overflows when it adds the length to a position.
    struct Case {
        const char* what;
        int32_t tag;
        Bytes payload;
    } cases[] = {
        {"clock sound past the end", 9, Bytes().i32(10).i32(0).i32(11).i32(1).i32(1000).raw(Bytes().i32(0))},
        {"clock sound negative", 9, Bytes().i32(10).i32(0).i32(11).i32(1).i32(-4).i32(0)},
        {"fire sound past the end", 29, Bytes().i32(10).i32(2).i32(0x7fffffff).i32(11).i32(0).i32(0)},
        {"radio sound past the end", 33, Bytes().i32(6).i32(1).i32(1 << 20).i32(0)},
        {"tray mesh name past the end", 22, Bytes().i32(1).i32(1 << 20).u8('A').i32(0)},
        {"tray mesh name negative", 22, Bytes().i32(1).i32(-1).i32(0)},
        {"balls name past the end", 18, Bytes().i32(2).str("MeshA").str("MeshB").i32(1 << 20).i32(0)},
    };
    for (Case& c : cases) {
        F functions(nullptr, 0);
        EXPECT_FALSE(readInto(functions, block({{c.tag, c.payload}}).v)) << c.what;
    }
}

TEST(FunctionRecords, UnknownSubTagsAndMissingMeshesReadAsDefaults)
{
    Meshes m;
    // The unknown tags 77 and 99 carry no values. An unknown tag is passed over alone, and the
    // next number is read as a tag again: after 77 comes 1 with the name Gone, which no mesh of
    // the package has.
    Bytes payload = Bytes().i32(77).i32(1).str("Gone").i32(10).i32(4).i32(99).i32(0);
    F& functions = m.package.getFunctions();
    ASSERT_TRUE(readInto(functions, block({{22, payload}}).v));
    auto* tray = static_cast<class F::Tray*>(functions.getDefinition(F::Tray));
    ASSERT_NE(nullptr, tray);
    EXPECT_EQ(nullptr, tray->slots[0].mesh);
    EXPECT_EQ(4, tray->subdivision);
    // The lost name is written as unassigned, the skipped tags are gone.
    Bytes expected;
    for (int32_t slot = 0; slot < 3; ++slot)
        expected.i32(3 * slot + 1).str("Unassigned").i32(3 * slot + 2).i32(1).i32(3 * slot + 3).i32(0);
    expected.i32(10).i32(4).i32(0);
    EXPECT_EQ(block({{22, expected}}).v, written(functions));
}

TEST(FunctionRecords, BallCountOtherThanThreeIsPassedOver)
{
    Meshes m;
    F& functions = m.package.getFunctions();
    // The count says 5 but three names follow. A reader that trusted it would take the end tag and
    // the block's next tags for names.
    Bytes payload = Bytes().i32(1).i32(5).i32(2).str("MeshB").str("MeshC").str("MeshD").i32(0);
    ASSERT_TRUE(readInto(functions, block({{18, payload}}).v));
    auto* balls = static_cast<class F::ChristmasBalls*>(functions.getDefinition(F::ChristmasBalls));
    EXPECT_EQ(m.mesh(L"MeshD"), balls->templates[2]);
    // Writing always gives the count as 3, so this block does not come back byte for byte.
    Bytes expected = Bytes().i32(1).i32(3).i32(2).str("MeshB").str("MeshC").str("MeshD").i32(0);
    EXPECT_EQ(block({{18, expected}}).v, written(functions));
}

TEST(FunctionRecords, FireKeepsThirtyTwoSourcesAndReadsOnInStep)
{
    Bytes fire;
    for (int source = 0; source < 33; ++source)
        fire.i32(1).vec(float(source), 0, 0).i32(11).i32(source < 32 ? 1 : 0).i32(0);
    // LightDimming (tag 30) follows the fire's records: it must be read as a switch.
    F functions(nullptr, 0);
    // LightDimming is 1 by default, so passing 0 makes the check below prove that the value was
    // read. If reading stopped after 32 sources, the last source's records would be taken for
    // block tags.
    ASSERT_TRUE(readInto(functions, block({{29, fire}}, 0).v));
    EXPECT_EQ(0, functions.LightDimming);
    auto* definition = static_cast<class F::Fire*>(functions.getDefinition(F::Fire));
    ASSERT_EQ(32, *definition->sources.getCountRef());
    // Sources count from 0 in x, so a tail of 31 shows that the first 32 were kept in order and
    // the surplus one was dropped.
    EXPECT_EQ(31.0f, definition->sources.getTail()->element->position.x);
}

TEST(FunctionRecords, SystemPackagesGetTheFileNameLabel)
{
    struct Case {
        const wchar_t* category;
        bool label;
    } cases[] = {{L"SysFile", true}, {L"SysPile", true}, {L"SysRecycleBin", false}, {L"Lamp", false}};
    for (const Case& c : cases) {
        // The extra parentheses keep this from being parsed as the declaration of a function.
        DecoManager::Package package((String()));
        package.category = c.category;
        // No kind is present in these bytes, so a label found after reading can come only from the
        // category.
        std::vector<uint8_t> bytes = block({}).v;
        ASSERT_TRUE(readInto(package.getFunctions(), bytes));
        EXPECT_EQ(c.label, package.getFunctions().getDefinition(F::FilenameLabel) != nullptr) << c.label;
        // The label has no tag: the block is written as it was read.
        EXPECT_EQ(bytes, written(package.getFunctions()));
    }
}

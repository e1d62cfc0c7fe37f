// The widgets' flat pick (the middle of a face against its rim and sides, at any scale) and
// their collision sounds, read by Python's wave module.
#include "WidgetFixture.h"

#include "ScenarioSession.h"
#include "core/FileInterface.h"
#include "core/OrientedBox.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

namespace {

class WidgetPick : public WidgetFixture
{
};

TEST_F(WidgetPick, OnlyARayIntoTheMiddleOfAFaceIsAFlatPick)
{
    Tile& tile = add(vec3d(2.0f, 3.0f, 7.0f));
    struct Case
    {
        const char* what;
        vec3d origin;
        vec3d direction;
        float scale;
        bool flat;
    };
    const Case cases[] = {
        {"straight down on the centre", {2.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.0f, true},
        {"from below on the centre", {2.0f, 3.0f, 12.0f}, {0.0f, 0.0f, -1.0f}, 1.0f, true},
        {"down, 0.3 off the centre", {2.3f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.0f, true},
        {"down near the rim", {2.0f, 3.45f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.0f, false},
        {"slanted onto the middle", {0.0f, 3.0f, 1.0f}, {0.3162f, 0.0f, 0.9487f}, 1.0f, true},
        {"into the side", {0.0f, 3.0f, 7.0f}, {1.0f, 0.0f, 0.0f}, 1.0f, false},
        {"missing the tile", {5.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.0f, false},
        // Twice the size: 0.6 off the centre is still well inside the middle.
        {"scaled 2, 0.6 off the centre", {2.6f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 2.0f, true},
        {"scaled 2, near its rim", {2.0f, 3.9f, 0.0f}, {0.0f, 0.0f, 1.0f}, 2.0f, false},
        {"scaled 0.5, 0.3 off the centre", {2.3f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matrix3d m;
        m.setIdentity();
        m.m11 = m.m22 = m.m33 = c.scale;
        m.m41 = 2.0f;
        m.m42 = 3.0f;
        m.m43 = 7.0f;
        tile.worldMatrix = m;
        EXPECT_EQ(c.flat, tile.isFlatPick(c.origin, c.direction.normalized()));
    }

    // Standing on an edge, a tile picked from above is met on its thin side: never flat.
    for (const vec3d& degrees : {vec3d(90.0f, 0.0f, 0.0f), vec3d(0.0f, 90.0f, 0.0f)}) {
        matrix3d standing;
        standing.setRotationDegrees(degrees.x, degrees.y, degrees.z);
        standing.m41 = 2.0f;
        standing.m42 = 3.0f;
        standing.m43 = 7.0f;
        tile.worldMatrix = standing;
        EXPECT_FALSE(tile.isFlatPick(vec3d(2.0f, 3.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f)));
    }
    OrientedBox box;
    tile.getBounds(box);
    EXPECT_NEAR(0.5f, box.half1, 1e-5f);
    EXPECT_NEAR(0.06f, box.half3, 1e-5f);
}

// The sound's bytes as a file in the build folder; its Unix path.
std::string writeSound(const Audio::File& sound, const char* name)
{
    const std::string windowsPath = std::string(QUORVEL_BUILD_DIR) + "/tests/" + name;
    FileInterface* data = sound.file;
    if (!data)
        return std::string();
    data->seek(0, 0);
    const int size = data->size();
    std::string bytes(size_t(size), '\0');
    if (data->read(&bytes[0], size) != size)
        return std::string();
    FILE* out = fopen(windowsPath.c_str(), "wb");
    if (!out)
        return std::string();
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    return windowsPath.substr(2);
}

TEST(WidgetSounds, BothCollisionSoundsAreShortMonoWavesThatPythonReads)
{
    WidgetEntity::loadSounds();
    ASSERT_NE(nullptr, WidgetEntity::hardHit);
    ASSERT_NE(nullptr, WidgetEntity::softHit);
    EXPECT_EQ(int(Audio::File::Wav), WidgetEntity::hardHit->type);
    EXPECT_EQ(int(Audio::File::Wav), WidgetEntity::softHit->type);
    const std::string hard = writeSound(*WidgetEntity::hardHit, "widget-hard-hit.wav");
    const std::string soft = writeSound(*WidgetEntity::softHit, "widget-soft-hit.wav");
    ASSERT_FALSE(hard.empty());
    ASSERT_FALSE(soft.empty());
    for (const std::string& path : {hard, soft}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(runNative("python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); "
                              "sys.exit(0 if w.getnchannels() == 1 and w.getsampwidth() == 2 and "
                              "0 < w.getnframes() <= w.getframerate() else 1)' '" +
                                  path + "'",
                              30000));
    }
    WidgetEntity::releaseSounds();
    EXPECT_EQ(nullptr, WidgetEntity::hardHit);
}

// A collision loads the sound's data, which takes the resource; releasing the sounds must
// unload that data too, else it keeps the freed resource (closed again at the audio's
// shut-down) and the next load by the same name finds it.
TEST(WidgetSounds, ReleasingTheSoundsUnloadsTheDataTheCollisionsLoaded)
{
    const int before = Audio::SoundData::getLoadedCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        WidgetEntity::loadSounds();
        ASSERT_NE(nullptr, WidgetEntity::hardHit);
        ASSERT_NE(nullptr, WidgetEntity::softHit);
        for (Audio::File* sound : {WidgetEntity::hardHit, WidgetEntity::softHit}) {
            // As a body's collision record takes it.
            Audio::SoundData* data = Audio::SoundData::acquire(sound, 1, 4, 1);
            ASSERT_NE(nullptr, data);
            EXPECT_EQ(int(Audio::File::Wav), data->getType());
            EXPECT_GT(data->getSize(), 0);
        }
        EXPECT_EQ(before + 2, Audio::SoundData::getLoadedCount());
        WidgetEntity::releaseSounds();
        EXPECT_EQ(nullptr, Audio::SoundData::find(String(L"Icon_Hit")));
        EXPECT_EQ(nullptr, Audio::SoundData::find(String(L"Icon_Dragging")));
        EXPECT_EQ(before, Audio::SoundData::getLoadedCount());
    }
}

} // namespace

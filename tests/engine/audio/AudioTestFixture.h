// Fixtures of the audio tests: a fake DirectSound device behind Audio::instance, and the
// clean-up every test needs (shut-down destroys every loaded sound data).
#pragma once

#include "FakeDirectSound.h"
#include "SoundTestFiles.h"

#include "platform/AudioDevice.h"
#include "platform/Sound2D.h"
#include "platform/Sound3D.h"
#include "platform/SoundData.h"
#include "platform/SoundEventHandler.h"
#include "platform/SoundFile.h"

#include <gtest/gtest.h>

#include <memory>

// A hidden window for SetCooperativeLevel.
HWND audioTestWindow();

// Sound data without any device; shut-down afterwards unloads it.
class SoundFiles : public ::testing::Test
{
protected:
    void TearDown() override { Audio::instance.shutdown(); }
};

// Audio::instance on a fake device: 16 bits, 44,100 Hz, 3D, priority level.
class FakeAudio : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads and sets up data with frequency and volume control.
    Audio::SoundData* load(soundtest::MemorySource& source, bool threeD = false, int initial = 0, int maximum = 3,
                           int step = 1);

    std::unique_ptr<fakesound::FakeDevice> device;
};

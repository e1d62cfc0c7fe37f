// The clock's alarm on a fake DirectSound device at an injected time: the whole alarm minute
// rings every day, switching it off stops it at once, two clocks ring with their own sounds,
// the light blinks and sits where the package says; the alarm dialog's edits and OK; the
// settings dialog's hand pick.
#include "ClockFixture.h"

#include "FakeDirectSound.h"

#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "resources/ClockResources.h"

#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "scene/SpriteManager.h"

#include "core/FileArray.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

typedef DecoManager::Functions F;

// The window DirectSound is initialised with. It is created at the first call, never shown, and
// kept for all later tests instead of being made anew for each one.
HWND soundWindow()
{
    static HWND window = CreateWindowExW(0, L"STATIC", L"clock sounds", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    return window;
}

// The file the open dialog's stand-in answers with; empty: cancel.
std::wstring chosenSound;

// It has the signature of the system's open dialog, so it can be put into
// DialogTools::openFileDialog. FALSE is what that dialog returns on cancel.
BOOL WINAPI answerOpenFile(OPENFILENAMEW* request)
{
    if (chosenSound.empty() || !request->lpstrFile)
        return FALSE;
    wcsncpy(request->lpstrFile, chosenSound.c_str(), request->nMaxFile - 1);
    return TRUE;
}

// Whether the int32 values stand in a row in the bytes.
bool holdsRun(const FileArray& file, std::initializer_list<int32_t> values)
{
    // Const is dropped only to reach the buffer; the bytes are read and not changed.
    FileArray& bytes = const_cast<FileArray&>(file);
    std::vector<uint8_t> run;
    // Lowest byte first, as the values stand in the file: 11 becomes 0B 00 00 00. The conversion
    // to unsigned keeps the shift well defined for negative values.
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            run.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    const uint8_t* data = bytes.getBuffer();
    const int size = bytes.size();
    // Moves on by single bytes, because a run need not start at a multiple of four. With 20 bytes
    // and a run of 16 the starts 0 to 4 are tried; a null buffer or a run longer than the file
    // finds nothing.
    for (int at = 0; data && at + int(run.size()) <= size; ++at)
        if (std::equal(run.begin(), run.end(), data + at))
            return true;
    return false;
}

std::wstring text(HWND window)
{
    // Zeroed, so a failed call gives an empty string. Titles longer than 127 characters are cut.
    wchar_t buffer[128] = {};
    GetWindowTextW(window, buffer, 128);
    return buffer;
}

// Puts real Audio code on a fake device, so a test can compare what the alarm believes about its
// sound with what the buffer is really doing. The time is injected in two parts: setTime gives the
// clock time that decides about ringing, milliseconds the count that decides about blinking.
class ClockAlarm : public ClockTest
{
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        // A failed assert in the base SetUp only leaves that function, so both ways of stopping
        // early are checked before any audio is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        device.reset(new fakesound::FakeDevice);
        // The device and the create function have to be in place before init, which is where the
        // audio system opens its device.
        fakesound::currentDevice = device.get();
        Audio::setCreateFunction(&fakesound::createDevice);
        Audio::instance.init(16, soundWindow(), 1, DSSCL_PRIORITY, 44100);
        ASSERT_TRUE(Audio::instance.isActive());
    }

    void TearDown() override
    {
        // The base goes first, while the audio system is still running, in case clocks are still
        // ringing. The fake device outlives shutdown() because it is only freed with the fixture
        // object.
        ClockTest::TearDown();
        Audio::instance.shutdown();
        Audio::setCreateFunction(nullptr);
        fakesound::currentDevice = nullptr;
    }

    // An analog clock of the package whose alarm is on at 07:30.
    ClockInstance* alarmClock(const wchar_t* title, float x)
    {
        // A failed placement is passed on as null; the tests assert on it before they use the
        // clock.
        ClockInstance* clock = placeClock(title, x);
        if (clock) {
            clock->alarm.hour = 7;
            clock->alarm.minute = 30;
            clock->alarm.setOn(true);
        }
        return clock;
    }

    // The fake buffer the sound plays on, or null.
    fakesound::FakeBuffer* bufferOf(Audio::Sound2D* sound) const
    {
        for (fakesound::FakeBuffer* buffer : device->secondaryBuffers())
            if (sound && static_cast<IDirectSoundBuffer8*>(buffer) == sound->getBuffer())
                return buffer;
        return nullptr;
    }

    // Counts over the whole device, so a buffer left playing shows up even when the alarm has
    // already dropped its pointer to the sound.
    int playingBuffers() const
    {
        int playing = 0;
        for (fakesound::FakeBuffer* buffer : device->secondaryBuffers())
            playing += buffer->isPlaying() ? 1 : 0;
        return playing;
    }

    std::unique_ptr<fakesound::FakeDevice> device;
};

TEST_F(ClockAlarm, RingsForTheWholeAlarmMinuteEveryDay)
{
    ClockInstance* clock = alarmClock(L"TestSoundClockA", 0.0f);
    ASSERT_NE(nullptr, clock);
    // The last second before the alarm minute.
    setTime(7, 29, 59);
    clock->step();
    EXPECT_EQ(nullptr, clock->alarm.light);
    EXPECT_EQ(nullptr, clock->alarm.sound);

    // The second day shows that an alarm which has run out is ready to ring again without being
    // switched on anew.
    for (int day : {1, 2}) {
        SCOPED_TRACE(day);
        setTime(7, 30, 0, day);
        milliseconds = 1200;
        clock->step();
        ASSERT_NE(nullptr, clock->alarm.light);
        ASSERT_NE(nullptr, clock->alarm.sound);
        // Kept for the comparison in the blink loop: the same pointer means one sound loops on,
        // not a new one started by each step.
        Audio::Sound2D* sound = clock->alarm.sound;
        EXPECT_EQ(Audio::SoundInterface::Playing, sound->getState());
        EXPECT_TRUE(sound->isLooping());
        fakesound::FakeBuffer* buffer = bufferOf(sound);
        ASSERT_NE(nullptr, buffer);
        EXPECT_TRUE(buffer->isPlaying());
        EXPECT_TRUE(buffer->isLooping());
        // Exempt from the pause of all sounds.
        Audio::SoundInterface::pauseAll();
        EXPECT_EQ(Audio::SoundInterface::Playing, sound->getState());
        // Lifts the pause again, so it does not reach into the rest of the minute or the second
        // day.
        Audio::SoundInterface::resumeAll();

        // The light blinks once a second; the sound keeps looping all the minute.
        const struct {
            int second;
            DWORD ms;
            int hidden;
        } blinks[] = {{0, 1200, 0}, {20, 1501, 1}, {40, 2999, 1}, {59, 3000, 0}, {59, 3500, 0}};
        // The light is hidden while the milliseconds within the second exceed 500: 1200 leaves 200
        // and shows it, 1501 leaves 501 and hides it, 2999 hides it, 3000 starts over, and 3500
        // leaves exactly 500 and still shows it. The clock's own second plays no part.
        for (const auto& b : blinks) {
            setTime(7, 30, b.second, day);
            milliseconds = b.ms;
            clock->step();
            ASSERT_NE(nullptr, clock->alarm.light);
            EXPECT_EQ(b.hidden, clock->alarm.light->hidden) << b.ms;
            EXPECT_EQ(sound, clock->alarm.sound);
        }

        setTime(7, 31, 0, day);
        clock->step();
        EXPECT_EQ(nullptr, clock->alarm.light);
        EXPECT_EQ(nullptr, clock->alarm.sound);
        // Dropping the pointer is not enough; the buffer itself must have stopped.
        EXPECT_EQ(0, playingBuffers());
    }
}

// A resting window draws only on request: the check reports each turn of the light once.
TEST_F(ClockAlarm, EachTurnOfTheLightIsReportedOnce)
{
    ClockInstance* clock = alarmClock(L"TestSoundClockA", 0.0f);
    ASSERT_NE(nullptr, clock);
    setTime(7, 30, 0);
    const struct {
        DWORD ms;
        bool turned;
    } turns[] = {{1200, false}, {1300, false}, {1501, true}, {1900, false}, {2000, true}, {2100, false}, {2600, true}};
    // The first call starts the alarm with the light showing, which does not count as a turn. At
    // 1501 it goes dark and at 2000 it comes back, each reported by the first check that sees it;
    // 1900 and 2100 find nothing new.
    for (const auto& t : turns) {
        milliseconds = t.ms;
        EXPECT_EQ(t.turned, clock->alarm.check(now)) << t.ms;
    }
    // Off: nothing to report.
    clock->alarm.setOn(false);
    // The light was last hidden, at 2600, and 3100 falls in a showing half. An alarm still running
    // would report a turn here, so false really comes from its being off.
    milliseconds = 3100;
    EXPECT_FALSE(clock->alarm.check(now));
}

TEST_F(ClockAlarm, AnAlarmThatIsOffNeverRings)
{
    ClockInstance* clock = alarmClock(L"TestSoundClockA", 0.0f);
    ASSERT_NE(nullptr, clock);
    clock->alarm.setOn(false);
    // Set inside the alarm minute, so only the switch can keep the clock silent.
    setTime(7, 30, 0);
    clock->step();
    EXPECT_EQ(nullptr, clock->alarm.light);
    EXPECT_EQ(nullptr, clock->alarm.sound);
}

TEST_F(ClockAlarm, SwitchingOffInTheAlarmMinuteStopsSoundAndLightAtOnce)
{
    ClockInstance* clock = alarmClock(L"TestSoundClockA", 0.0f);
    ASSERT_NE(nullptr, clock);
    setTime(7, 30, 10);
    clock->step();
    ASSERT_NE(nullptr, clock->alarm.sound);
    ASSERT_NE(nullptr, bufferOf(clock->alarm.sound));
    EXPECT_EQ(1, playingBuffers());

    clock->openAlarmDialog(nullptr);
    // The handle is copied, because after OK the test still has to ask whether this very window is
    // gone.
    HWND dialog = clock->hwnd;
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(BST_CHECKED, SendDlgItemMessageW(dialog, IDC_ALARM_ON, BM_GETCHECK, 0, 0));
    // The click clears the check mark that was just confirmed; the alarm takes the change over
    // with OK.
    SendDlgItemMessageW(dialog, IDC_ALARM_ON, BM_CLICK, 0, 0);
    SendDlgItemMessageW(dialog, IDOK, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(0, clock->alarm.on);
    EXPECT_EQ(nullptr, clock->alarm.sound);
    EXPECT_EQ(nullptr, clock->alarm.light);
    EXPECT_EQ(0, playingBuffers());
    // Still in the minute: it stays silent.
    clock->step();
    EXPECT_EQ(nullptr, clock->alarm.sound);

    // The light also goes when there was no sound to stop.
    clock->alarm.showLight();
    ASSERT_NE(nullptr, clock->alarm.light);
    clock->alarm.stopRinging();
    EXPECT_EQ(nullptr, clock->alarm.light);
}

TEST_F(ClockAlarm, ClocksRingWithTheirPackagesOwnSoundsOnSharedData)
{
    // Two clocks of one package and one of another: the first pair checks what is shared, the
    // third what is kept apart.
    ClockInstance* first = alarmClock(L"TestSoundClockA", -1.0f);
    ClockInstance* second = alarmClock(L"TestSoundClockA", 0.0f);
    ClockInstance* other = alarmClock(L"TestSoundClockB", 1.0f);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, other);
    setTime(7, 30, 0);
    for (ClockInstance* clock : {first, second, other})
        clock->step();
    for (ClockInstance* clock : {first, second, other}) {
        ASSERT_NE(nullptr, clock->alarm.sound);
        EXPECT_EQ(Audio::SoundInterface::Playing, clock->alarm.sound->getState());
    }
    // One package: two sounds of their own on one loaded data.
    EXPECT_NE(first->alarm.sound, second->alarm.sound);
    // Sharing the data saves loading it for each clock, while separate sounds let one clock stop
    // without silencing the other.
    EXPECT_EQ(first->alarm.sound->getData(), second->alarm.sound->getData());
    // Another package's sound is its own data, named apart, with its own samples (the
    // packages were saved with them and loaded again).
    Audio::SoundData* a = first->alarm.sound->getData();
    Audio::SoundData* b = other->alarm.sound->getData();
    ASSERT_NE(a, b);
    EXPECT_NE(std::wstring(a->getName().getText()), std::wstring(b->getName().getText()));
    // The data holds the samples alone, so the 44 bytes of the wave file's header are taken off.
    // The different sizes show which package's file was loaded.
    EXPECT_EQ(int(soundA().size()) - 44, a->getSize());
    EXPECT_EQ(int(soundB().size()) - 44, b->getSize());
}

TEST_F(ClockAlarm, TheLightSitsAtThePackagesOffsetAndSize)
{
    ClockInstance* clock = alarmClock(L"TestSoundClockA", 0.0f);
    ASSERT_NE(nullptr, clock);
    setTime(7, 30, 0);
    // The light only exists while the alarm rings, so a step in the alarm minute has to come
    // before preRender can place it.
    clock->step();
    ASSERT_NE(nullptr, clock->alarm.light);
    ClockDefinition& definition = clock->getDefinition();
    // The values that affect the result are fixed here instead of relying on the package.
    // updateHandMatrix comes after both hands fields, since it works from them.
    definition.alarm.lightScale = 2.0f;
    definition.handsScale = 1.0f;
    definition.handsOffset = vec3d();
    definition.updateHandMatrix();
    matrix3d world;
    // Rotated by 90 degrees, row 1 becomes (0, 1, 0) and row 2 (-1, 0, 0). The distinct
    // translation makes a mixed-up axis visible.
    world.setRotationZ(90.0f);
    world.m41 = 1.0f;
    world.m42 = 2.0f;
    world.m43 = 3.0f;
    clock->preRender(world);
    const matrix3d& m = clock->alarm.light->frame;
    // The package's offset (0.35, 0.35, -0.12) along the turned rows: x goes to +y, y to -x.
    EXPECT_NEAR(1.0f - 0.35f, m.m41, 1e-5f);
    EXPECT_NEAR(2.0f + 0.35f, m.m42, 1e-5f);
    EXPECT_NEAR(3.0f - 0.12f, m.m43, 1e-5f);
    // A lightScale of 2.0 comes out as 0.2 along the light's x and y axes, which carry the clock's
    // turn; the z axis keeps length 1.
    EXPECT_NEAR(0.2f, m.m12, 1e-5f);
    EXPECT_NEAR(-0.2f, m.m21, 1e-5f);
    EXPECT_NEAR(1.0f, m.m33, 1e-5f);
}

TEST_F(ClockAlarm, TheDialogsEditsKeepTheirValuesInRange)
{
    ClockInstance* clock = alarmClock(L"TestAnalogClock", 0.0f);
    ASSERT_NE(nullptr, clock);
    // Goes through the menu command, unlike the switching-off test, which opens the dialog
    // directly.
    clock->onCommand(ClockInstance::commandAlarm, nullptr);
    HWND dialog = clock->hwnd;
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(L"Alarm", text(dialog));
    HWND hour = GetDlgItem(dialog, IDC_ALARM_HOUR), minute = GetDlgItem(dialog, IDC_ALARM_MINUTE);
    EXPECT_EQ(L"07", text(hour));
    EXPECT_EQ(L"30", text(minute));

    // Limited when the focus leaves the edit.
    const struct {
        HWND edit;
        const wchar_t* typed;
        const wchar_t* shown;
    } cases[] = {{minute, L"75", L"59"}, {minute, L"7", L"07"}, {minute, L"60", L"59"},
                 {hour, L"30", L"23"},   {hour, L"5", L"05"},   {hour, L"23", L"23"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed);
        SetFocus(c.edit);
        // Without the focus the edit could not lose it, and the limiting under test would never
        // run.
        ASSERT_EQ(c.edit, GetFocus());
        SetWindowTextW(c.edit, c.typed);
        // Moving to the other edit is what triggers the correction: a minute of 75 becomes 59, an
        // hour of 30 becomes 23, and a single digit gets a leading zero.
        SetFocus(c.edit == hour ? minute : hour);
        EXPECT_EQ(c.shown, text(c.edit));
    }
    // Only digits are typed.
    SetFocus(minute);
    SetWindowTextW(minute, L"4");
    // Puts the caret behind the 4. At the start of the text the typed 2 would give 24.
    SendMessageW(minute, EM_SETSEL, 1, 1);
    SendMessageW(minute, WM_CHAR, L'x', 0);
    SendMessageW(minute, WM_CHAR, L'2', 0);
    EXPECT_EQ(L"42", text(minute));

    // Enter before the focus left: OK limits the values too.
    SetWindowTextW(hour, L"99");
    SetWindowTextW(minute, L"99");
    // Sent straight to the dialog, so no edit loses the focus first and OK has to limit 99 and 99
    // to 23 and 59 by itself.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(23, clock->alarm.hour);
    EXPECT_EQ(59, clock->alarm.minute);
    EXPECT_EQ(1, clock->alarm.on);
}

TEST_F(ClockTest, SettingsDialogPicksHandsAndShowsUnassignedAsNoSelection)
{
    DecoManager::Package* source = clockPackage(L"TestAnalogClock");
    ASSERT_NE(nullptr, source);
    auto* definition = static_cast<ClockDefinition*>(source->getFunctions().getDefinition(F::Clock));
    ASSERT_NE(nullptr, definition);
    // The meshes are remembered before any pick, as the picks below reassign the hands.
    DecoManager::Mesh* hourMesh = definition->hands[ClockDefinition::hourHand];
    DecoManager::Mesh* secondMesh = definition->hands[ClockDefinition::secondHand];
    ASSERT_NE(nullptr, hourMesh);
    definition->open(IDD_CLOCK, nullptr, true);
    HWND dialog = definition->hwnd;
    ASSERT_NE(nullptr, dialog);
    auto item = [&](int id) { return GetDlgItem(dialog, id); };
    EXPECT_EQ(L"Clock", text(dialog));
    EXPECT_EQ(L"HourHand", text(item(IDC_CLOCK_HOUR_MESH)));
    EXPECT_EQ(L"Hour:", text(item(IDC_CLOCK_HOUR_LABEL)));
    EXPECT_EQ(BST_CHECKED, SendMessageW(item(IDC_CLOCK_ANALOG), BM_GETCHECK, 0, 0));
    EXPECT_TRUE(IsWindowEnabled(item(IDC_CLOCK_MINUTE_SELECT)));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_CLOCK_DIGITS_COLOUR)));

    // No hand waits: a pick changes nothing.
    definition->assignHand(hourMesh);
    EXPECT_EQ(secondMesh, definition->hands[ClockDefinition::secondHand]);

    // The hour hand's mesh picked for the minute hand leaves the hour hand unassigned.
    SendMessageW(item(IDC_CLOCK_MINUTE_SELECT), BM_CLICK, 0, 0);
    // The button only notes which hand is waiting. The next assignHand uses that up and sets
    // selectingHand back to noHand.
    EXPECT_EQ(ClockDefinition::minuteHand, definition->selectingHand);
    EXPECT_EQ(L"Please select a mesh...", text(item(IDC_CLOCK_MINUTE_MESH)));
    definition->assignHand(hourMesh);
    EXPECT_EQ(hourMesh, definition->hands[ClockDefinition::minuteHand]);
    EXPECT_EQ(nullptr, definition->hands[ClockDefinition::hourHand]);
    EXPECT_EQ(ClockDefinition::noHand, definition->selectingHand);
    EXPECT_EQ(L"No selection", text(item(IDC_CLOCK_HOUR_MESH)));
    EXPECT_EQ(L"HourHand", text(item(IDC_CLOCK_MINUTE_MESH)));
    // The hour hand is null at this point, so a plain comparison with the hands would call null a
    // hand.
    EXPECT_FALSE(source->getFunctions().isHand(nullptr));
    EXPECT_TRUE(source->getFunctions().isHand(hourMesh));

    // Digital: the hands' controls go grey, the colour's come on.
    SendMessageW(item(IDC_CLOCK_DIGITAL), BM_CLICK, 0, 0);
    EXPECT_EQ(ClockDefinition::digital, definition->type);
    EXPECT_FALSE(IsWindowEnabled(item(IDC_CLOCK_MINUTE_SELECT)));
    EXPECT_TRUE(IsWindowEnabled(item(IDC_CLOCK_DIGITS_COLOUR)));

    // Closed with its own button, which must destroy the window.
    SendMessageW(item(IDC_CLOCK_CLOSE), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(ClockTest, AnOwnSoundChosenInTheSettingsAndTheDefaultAgain)
{
    DecoManager::Package* source = clockPackage(L"TestAnalogClock");
    ASSERT_NE(nullptr, source);
    auto* definition = static_cast<ClockDefinition*>(source->getFunctions().getDefinition(F::Clock));
    ASSERT_NE(nullptr, definition);
    const std::wstring wav = files / L"Chime.wav";
    // Written to disk, because the dialog hands back only a path and the settings have to read the
    // file themselves.
    ASSERT_TRUE(FileTestFolder::writeBytes(wav, soundA()));
    // The pointer is shared by the whole program, so the old one is kept and put back at the end
    // for later tests.
    BOOL(WINAPI * const saved)(OPENFILENAMEW*) = DialogTools::openFileDialog;
    DialogTools::openFileDialog = answerOpenFile;
    definition->open(IDD_CLOCK, nullptr, true);
    HWND dialog = definition->hwnd;
    ASSERT_NE(nullptr, dialog);
    auto click = [&](int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
    auto checked = [&](int id) { return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    EXPECT_TRUE(checked(IDC_CLOCK_SOUND_DEFAULT));

    chosenSound = wav;
    click(IDC_CLOCK_OPEN_SOUND);
    EXPECT_EQ(0, definition->alarm.defaultSound);
    EXPECT_EQ(1, definition->alarm.soundType);
    // The stored sound is the complete file with its header, unlike the loaded data, which counts
    // the samples alone.
    EXPECT_EQ(int(soundA().size()), definition->alarm.soundData.size());
    EXPECT_TRUE(checked(IDC_CLOCK_SOUND_OWN));
    FileArray own(8192);
    ASSERT_TRUE(definition->write(own));
    // Tag 10 carries the default switch, here 0; tag 11 is followed by the sound type 1 and the
    // byte count.
    EXPECT_TRUE(holdsRun(own, {10, 0, 11, 1, int32_t(soundA().size())})) << "tag 11 with the sound's type and bytes";

    // Default again: the stored sound is gone and tag 11 stands alone.
    click(IDC_CLOCK_SOUND_DEFAULT);
    EXPECT_EQ(1, definition->alarm.defaultSound);
    EXPECT_EQ(0, definition->alarm.soundData.size());
    FileArray plain(8192);
    ASSERT_TRUE(definition->write(plain));
    // With the default on, 12 follows 11 directly: neither a type nor a size is written between
    // them.
    EXPECT_TRUE(holdsRun(plain, {10, 1, 11, 12}));

    // A cancelled choice keeps the built-in sound.
    chosenSound.clear();
    click(IDC_CLOCK_OPEN_SOUND);
    EXPECT_EQ(1, definition->alarm.defaultSound);
    EXPECT_TRUE(checked(IDC_CLOCK_SOUND_DEFAULT));
    DialogTools::openFileDialog = saved;
    definition->closeDialog();
    EXPECT_FALSE(IsWindow(dialog));
}

} // namespace

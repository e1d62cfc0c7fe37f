// The placed web radio against a scripted media player control: the station it chooses and
// plays, the popups' lists and choices, the restart of a stopped stream, the scrolling
// display on an injected clock, the control meshes it takes, its saved state and the
// suggest page; the absence path without the player's host.
#include "EnglishTexts.h"
#include "FakeHost.h"
#include "FileTestFolder.h"

#include "core/ArrayHeap.h"
#include "core/Language.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "online/WebRadioInstance.h"
#include "render/TextWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The class keyword makes the name refer to the type even where a non-type member of the same name
// would hide it.
typedef class DecoManager::Functions::WebRadio RadioDefinition;
typedef RadioDefinition::Instance Radio;

// The country must have at least two letters, because cacheOf() reads the first two without
// looking at the length.
struct StationRow
{
    const char* country;
    const char* name;
    const char* url;
};

// Appends the low byte first, whatever the byte order of the machine: 1 becomes 1, 0, 0, 0. The
// cast to unsigned keeps the shifts well defined for negative values.
void le32(std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

// The length in bytes comes first and no terminator follows, so the reader depends on the count
// being right.
void text(std::vector<uint8_t>& out, const std::string& bytes)
{
    le32(out, int32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The cache bytes of the stations.
std::vector<uint8_t> cacheOf(const std::vector<StationRow>& rows)
{
    std::vector<uint8_t> out = {'v', '1', '.', '0'};
    le32(out, 1);
    le32(out, int32_t(rows.size()));
    le32(out, 2);
    // Each row is a run of numbered fields, 1 for the country, 2 for the name and 3 for the
    // address, closed by a 0. The country is written as two 16-bit characters, low byte first,
    // while name and address are counted byte strings.
    for (const StationRow& row : rows) {
        le32(out, 1);
        out.push_back(uint8_t(row.country[0]));
        out.push_back(0);
        out.push_back(uint8_t(row.country[1]));
        out.push_back(0);
        le32(out, 2);
        text(out, row.name);
        le32(out, 3);
        text(out, row.url);
        le32(out, 0);
    }
    le32(out, 0);
    return out;
}

// Widens byte by byte without decoding, which is right for the plain ASCII names used here.
std::wstring wide(const char* s)
{
    return std::wstring(s, s + strlen(s));
}

// The radio reaches its player host, clock, page opener and station list through static or global
// pointers. The fixture puts fakes in their place before each test and restores the old values
// afterwards, so no test leaves its fakes to the next. Radios are locals of the test bodies and
// are gone before TearDown() runs.
class WebRadioInstance : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { selectEnglishTexts(); }
    static void TearDownTestSuite() { Language::deleteInstance(); }

    void SetUp() override
    {
        FakeHost::reset();
        FakeHost::hostedControl = fakePlayerControl();
        fakeLog.withPlayer = 1;
        savedBind = Radio::bindPlayerHost;
        savedClock = Radio::clock;
        savedOpen = Radio::openPage;
        savedStations = stationsManager;
        Radio::bindPlayerHost = fakeHost;
        Radio::clock = fakeClock;
        // The clock and the opened pages are static and would otherwise carry over from the test
        // before.
        now = 100000;
        opened.clear();
        // A lambda without captures converts to the plain function pointer; it can therefore reach
        // only static members, which is why the list of opened pages is static.
        Radio::openPage = [](const String& address) { opened.push_back(address.getText()); };
        root = folder.getPath() + L"\\";
        // useStations() writes its cache file into this folder, so it has to exist first.
        CreateDirectoryW((root + L"Data").c_str(), nullptr);
    }

    void TearDown() override
    {
        // The global pointer is put back before the list is destroyed, so it never points at a
        // deleted list.
        stationsManager = savedStations;
        stations.reset();
        Radio::bindPlayerHost = savedBind;
        Radio::clock = savedClock;
        Radio::openPage = savedOpen;
        // Gives back the fixture's own reference. With the radios already destroyed the count must
        // then be zero, so a reference that a radio kept shows up here.
        FakeHost::hostedControl->Release();
        EXPECT_EQ(0, fakeLog.references) << "a fake player object was not released";
    }

    // The program's station list holds the rows.
    void useStations(const std::vector<StationRow>& rows)
    {
        // The global is cleared first because the reset destroys the previous list. A failed
        // ASSERT leaves only this helper, and the global then stays null while the test goes on.
        stationsManager = nullptr;
        stations.reset(new StationsManager(String(root.c_str())));
        ASSERT_TRUE(FileTestFolder::writeBytes(root + L"Data\\RadioStations.dat", cacheOf(rows)));
        ASSERT_TRUE(stations->readCache());
        stationsManager = stations.get();
    }

    // Passing the decoration makes this a placed radio; the preview test passes null instead.
    // Definition and decoration are members of the fixture and so outlive the radio.
    std::unique_ptr<Radio> make(BaseEntityData* data = nullptr)
    {
        return std::unique_ptr<Radio>(new Radio(definition, nullptr, &decoration, data));
    }

    // Steps the instance at the fake clock's time.
    static void stepAt(Radio& radio, uint32_t time)
    {
        // The time has to be set before update(), which reads it through fakeClock().
        now = time;
        radio.update();
    }

    // A radio without a text object gives a marker of its own, so that it is not mistaken for one
    // showing an empty text.
    static std::wstring shown(const Radio& radio)
    {
        return radio.getText() ? std::wstring(radio.getText()->getText()) : std::wstring(L"(no text)");
    }

    static void fakeHost(WinShell::AtlHostInit& init, WinShell::AtlHostGetControl& getControl)
    {
        init = FakeHost::init;
        getControl = FakeHost::getControl;
    }
    // Two null functions stand for a system where the player's host cannot be loaded.
    static void noHost(WinShell::AtlHostInit& init, WinShell::AtlHostGetControl& getControl)
    {
        init = nullptr;
        getControl = nullptr;
    }
    static uint32_t fakeClock() { return now; }

    static uint32_t now;
    static std::vector<std::wstring> opened;
    FileTestFolder folder;
    std::wstring root;
    std::unique_ptr<StationsManager> stations;
    RadioDefinition definition{nullptr};
    Decoration decoration{nullptr, nullptr, nullptr, nullptr, nullptr, 0, false, false, nullptr};
    void (*savedBind)(WinShell::AtlHostInit&, WinShell::AtlHostGetControl&) = nullptr;
    uint32_t (*savedClock)() = nullptr;
    void (*savedOpen)(const String&) = nullptr;
    StationsManager* savedStations = nullptr;
};

uint32_t WebRadioInstance::now = 0;
std::vector<std::wstring> WebRadioInstance::opened;

// The German rows are mixed with others, so a station's position within its country differs from
// its row: the address ending in a2 is row 3 but position 2, and a4 is row 5 but position 3.
const std::vector<StationRow> sameNames = {
    {"AT", "Eins", "http://at.test/1"}, {"DE", "Alpha", "http://de.test/a0"}, {"DE", "Beta", "http://de.test/b1"},
    {"DE", "Alpha", "http://de.test/a2"}, {"FR", "Un", "http://fr.test/1"},  {"DE", "Alpha", "https://de.test/a4"},
};

} // namespace

TEST_F(WebRadioInstance, ANewRadioPlaysTheFirstGermanStation)
{
    useStations(sameNames);
    std::unique_ptr<Radio> radio = make();
    // A radio made without saved data starts playing in its constructor, before any step. It takes
    // DE although AT comes first in the list.
    EXPECT_EQ(1, fakeLog.putUrlCalls);
    EXPECT_STREQ(L"http://de.test/a0", fakeLog.playerUrl);
    EXPECT_STREQ(L"DE", radio->getCountry().getCode());
    EXPECT_STREQ(L"Alpha", radio->getName().getText());
    EXPECT_EQ(0, radio->getStationPosition());
}

TEST_F(WebRadioInstance, SavedStationsAreFoundByNameAndNearestPosition)
{
    useStations(sameNames);
    // A saved position is only a hint among stations of the same name. Alpha is at 0, 2 and 3, so
    // 99 leads to 3, and Beta saved at 0 is found at 1. "DEU" still finds DE, and empty country
    // and name give the same choice as a new radio. A null address means that nothing may be
    // played.
    struct Case {
        const wchar_t* country;
        const wchar_t* name;
        int32_t position;
        int32_t storedPosition;
        const wchar_t* played;
    };
    // DE's stations count 0 Alpha, 1 Beta, 2 Alpha, 3 Alpha.
    const Case cases[] = {
        {L"DE", L"Alpha", -1, 0, L"http://de.test/a0"},
        {L"DE", L"Alpha", 2, 2, L"http://de.test/a2"},
        {L"DE", L"Alpha", 1, 0, L"http://de.test/a0"}, // 0 and 2 lie as near: the first
        {L"DE", L"Alpha", 3, 3, L"https://de.test/a4"},
        {L"DE", L"Alpha", 99, 3, L"https://de.test/a4"},
        {L"DEU", L"Beta", 0, 1, L"http://de.test/b1"},
        {L"", L"", 7, 0, L"http://de.test/a0"},
        {L"AT", L"Gone", 1, 0, nullptr}, // vanished: nothing plays
        {L"XX", L"", -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.country) + L"/" + c.name + L"/" + std::to_wstring(c.position));
        BaseEntityData data;
        data.text = String(c.country);
        data.text2 = String(c.name);
        data.value = 40;
        data.value2 = c.position;
        data.option = 1;
        // All radios report to the one fake log, so the count and the last address are cleared
        // before each case; otherwise a result could come from the case before.
        fakeLog.putUrlCalls = 0;
        fakeLog.playerUrl[0] = 0;
        std::unique_ptr<Radio> radio = make(&data);
        EXPECT_EQ(c.storedPosition, radio->getStationPosition());
        EXPECT_EQ(40, fakeLog.volume) << "the saved volume reaches the player";
        if (c.played) {
            EXPECT_EQ(1, fakeLog.putUrlCalls);
            EXPECT_STREQ(c.played, fakeLog.playerUrl);
        } else {
            EXPECT_EQ(0, fakeLog.putUrlCalls);
        }
    }

    // Without the playing flag the station is chosen but not played.
    BaseEntityData data;
    data.text = String(L"DE");
    data.text2 = String(L"Beta");
    data.value2 = 1;
    // With the flag at 0 the constructor must still look up the station, so that the popups and a
    // later Play know it.
    data.option = 0;
    fakeLog.putUrlCalls = 0;
    std::unique_ptr<Radio> radio = make(&data);
    EXPECT_EQ(0, fakeLog.putUrlCalls);
    EXPECT_STREQ(L"Beta", radio->getName().getText());
}

TEST_F(WebRadioInstance, OnlyStreamAddressesOfTheListReachThePlayer)
{
    // Each name occurs once, so position -1 is enough to find the row. What differs is the form of
    // the address: only the two stream schemes may be handed to the player.
    const std::vector<StationRow> hostile = {{"DE", "File", "file:///c:/windows/win.ini"},
                                             {"DE", "Share", "\\\\host\\share\\x.exe"},
                                             {"DE", "Script", "javascript:alert(1)"},
                                             {"DE", "Path", "c:\\music\\a.mp3"},
                                             {"DE", "Mms", "mms://radio.test/live"},
                                             {"DE", "Rtsp", "rtsp://radio.test/live"}};
    useStations(hostile);
    for (const StationRow& row : hostile) {
        SCOPED_TRACE(row.name);
        BaseEntityData data;
        data.text = String(L"DE");
        data.text2 = String(wide(row.name).c_str());
        data.value2 = -1;
        data.option = 1;
        fakeLog.putUrlCalls = 0;
        std::unique_ptr<Radio> radio = make(&data);
        // The expectation knows just the two stream schemes in this list. A row with http, which
        // other tests show being played, would need its prefix added here.
        const bool stream = strncmp(row.url, "mms:", 4) == 0 || strncmp(row.url, "rtsp:", 5) == 0;
        EXPECT_EQ(stream ? 1 : 0, fakeLog.putUrlCalls);
    }
}

TEST_F(WebRadioInstance, ThePopupsListCountriesAndStationsAndTheSecondOfTwoNamesPlaysItsOwnAddress)
{
    useStations(sameNames);
    std::unique_ptr<Radio> radio = make();

    ArrayHeap<String> countries;
    int selected = 0;
    // The last argument picks the popup: 0 fills the countries and 1 the stations of the chosen
    // country. Each country is listed once, however many stations it has.
    radio->fill(countries, selected, 0);
    ASSERT_EQ(3, countries.getCount());
    EXPECT_STREQ(L"Austria", countries.at(0)->getText());
    EXPECT_STREQ(L"Germany", countries.at(1)->getText());
    EXPECT_STREQ(L"France", countries.at(2)->getText());
    EXPECT_EQ(1, selected);

    ArrayHeap<String> names;
    // Starts from a value that fill() must overwrite, so the 0 checked below is really its answer.
    selected = -1;
    radio->fill(names, selected, 1);
    ASSERT_EQ(4, names.getCount());
    EXPECT_STREQ(L"Beta", names.at(1)->getText());
    EXPECT_EQ(0, selected);

    // The third entry is the second "Alpha": its position and its address.
    int refill = -1;
    // Three entries share the text "Alpha", so the index has to decide which one is meant.
    radio->onSelect(2, String(L"Alpha"), 1, refill);
    EXPECT_EQ(2, radio->getStationPosition());
    EXPECT_STREQ(L"http://de.test/a2", fakeLog.playerUrl);
    // Choosing a station changes no other list, so the refill request stays untouched.
    EXPECT_EQ(-1, refill);
    selected = -1;
    radio->fill(names, selected, 1);
    EXPECT_EQ(2, selected);

    // A country chooses its first station, plays it and has the station list filled again.
    radio->onSelect(2, String(L"France"), 0, refill);
    // The value is the number of the popup to fill again, the same 1 that fill() takes for the
    // stations.
    EXPECT_EQ(1, refill);
    EXPECT_STREQ(L"FR", radio->getCountry().getCode());
    EXPECT_STREQ(L"Un", radio->getName().getText());
    EXPECT_STREQ(L"http://fr.test/1", fakeLog.playerUrl);

    // The volume popup's range and the player's volume.
    int minimum = -1, maximum = -1, page = -1;
    radio->getRange(minimum, maximum, page);
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(100, maximum);
    EXPECT_EQ(10, page);
    radio->setPosition(70);
    EXPECT_EQ(70, fakeLog.volume);
    EXPECT_EQ(70, radio->getPosition());
}

TEST_F(WebRadioInstance, ControlPressesAndTheirTooltips)
{
    useStations(sameNames);
    std::unique_ptr<Radio> radio = make();
    String tip(L"Radio");
    radio->appendTooltip(tip);
    EXPECT_STREQ(L"Radio", tip.getText()) << "no control hovered: the tooltip stays";
    EXPECT_FALSE(radio->onControlClick(nullptr));

    // Each case gives the tooltip and how many stop and play calls one click must cause. Play
    // hands over the address again, even though the constructor already did; the two popup
    // controls must not touch the player.
    struct Case {
        int control;
        const wchar_t* tip;
        int stops;
        int urls;
    };
    const Case cases[] = {{RadioDefinition::Stop, L"Stop", 1, 0},
                          {RadioDefinition::Play, L"Play", 0, 1},
                          {RadioDefinition::Stations, L"Stations", 0, 0},
                          {RadioDefinition::Volume, L"Volume", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // The click acts on the hovered control, not on its argument, so hovering has to come
        // first.
        radio->setHovered(c.control);
        fakeLog.stopCalls = 0;
        fakeLog.putUrlCalls = 0;
        EXPECT_TRUE(radio->onControlClick(nullptr));
        EXPECT_EQ(c.stops, fakeLog.stopCalls);
        EXPECT_EQ(c.urls, fakeLog.putUrlCalls);
        String hoverTip(L"Radio");
        // Despite its name the call replaces the text: "Radio" becomes "Stop" and not a joined
        // string.
        radio->appendTooltip(hoverTip);
        EXPECT_STREQ(c.tip, hoverTip.getText());
    }
}

TEST_F(WebRadioInstance, AStoppedStreamRestartsOnceAndBufferingShowsAsTitle)
{
    useStations(sameNames);
    // The player is polled for its state only with a display, so the restart tested here depends
    // on this setting.
    definition.setDisplay(true);
    std::unique_ptr<Radio> radio = make();
    // Removes the constructor's own play call from the count, leaving only restarts.
    fakeLog.putUrlCalls = 0;

    fakeLog.playState = Radio::playerPlaying;
    fakeLog.withMedia = 1;
    wcscpy(fakeLog.mediaName, L"Song");
    fakeLog.bitRate = 128000;
    stepAt(*radio, 200000);
    EXPECT_TRUE(radio->isPlaying());
    EXPECT_STREQ(L"Song", radio->getTitle().getText());
    EXPECT_EQ(128000, radio->getBitRate());

    // Polled at most once a second.
    fakeLog.playState = Radio::playerStopped;
    // 999 ms after the poll at 200000 the stopped state is not seen yet; at 201000 the full second
    // has passed and it is.
    stepAt(*radio, 200999);
    EXPECT_TRUE(radio->isPlaying());
    stepAt(*radio, 201000);
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_EQ(1, fakeLog.putUrlCalls) << "the stream that stopped by itself is played again";
    stepAt(*radio, 202000);
    EXPECT_EQ(1, fakeLog.putUrlCalls) << "a stream that never plays again is not restarted in a loop";

    fakeLog.playState = Radio::playerBuffering;
    stepAt(*radio, 203000);
    EXPECT_STREQ(L"Buffering", radio->getTitle().getText());
    EXPECT_EQ(0, radio->getBitRate());

    // Stop clears the flag: a stopped player is then left alone.
    fakeLog.playState = Radio::playerPlaying;
    // Seeing the stream play again sets the playing state anew. Without this step the last check
    // would pass even if Stop cleared nothing.
    stepAt(*radio, 204000);
    radio->setHovered(RadioDefinition::Stop);
    radio->onControlClick(nullptr);
    fakeLog.playState = Radio::playerStopped;
    fakeLog.putUrlCalls = 0;
    stepAt(*radio, 205000);
    EXPECT_EQ(0, fakeLog.putUrlCalls);
}

TEST_F(WebRadioInstance, ATenCharacterTitleScrollsThroughItsPositions)
{
    useStations(sameNames);
    definition.setDisplay(true);
    std::unique_ptr<Radio> radio = make();
    stepAt(*radio, 400000);
    EXPECT_EQ(L"               \n", shown(*radio)) << "before a title: fifteen blanks";
    fakeLog.playState = Radio::playerPlaying;
    fakeLog.withMedia = 1;
    wcscpy(fakeLog.mediaName, L"0123456789");
    fakeLog.bitRate = 128000;

    uint32_t t = 500000;
    stepAt(*radio, t);
    // The title is padded to the 15 characters of the display, and 128000 bits per second are
    // shown as 128.
    EXPECT_EQ(L"0123456789     \n128 Kbits", shown(*radio));
    EXPECT_EQ(int32_t(t + 2000), radio->getNextScroll()) << "position 0 holds 2000 ms";
    // Just before the step is due nothing moves.
    stepAt(*radio, t + 1999);
    EXPECT_EQ(L"0123456789     \n128 Kbits", shown(*radio));
    t += 2000;
    // Each position drops one more character at the front and adds a blank at the end, so position
    // 3 shows "3456789" and eight blanks. One round takes 2000 + 9 x 350 = 5150 ms. The 350 ms
    // steps are shorter than the one-second poll, so the text must move between polls as well.
    for (int position = 1; position <= 9; ++position) {
        stepAt(*radio, t);
        std::wstring expected = std::wstring(L"0123456789").substr(size_t(position)) + std::wstring(size_t(5 + position), L' ');
        EXPECT_EQ(expected + L"\n128 Kbits", shown(*radio)) << "position " << position;
        EXPECT_EQ(int32_t(t + 350), radio->getNextScroll()) << "position " << position;
        t += 350;
    }
    stepAt(*radio, t);
    EXPECT_EQ(L"0123456789     \n128 Kbits", shown(*radio)) << "back at position 0";
    EXPECT_EQ(int32_t(t + 2000), radio->getNextScroll());

    // A title with format characters is shown as it stands.
    wcscpy(fakeLog.mediaName, L"%s%n%i");
    // 5000 ms is enough for the next poll to fetch the new title. The scroll step is overdue by
    // then too, yet the text appears from its first character, so a new title starts at position
    // 0.
    stepAt(*radio, t + 5000);
    EXPECT_EQ(L"%s%n%i         \n128 Kbits", shown(*radio));
}

TEST_F(WebRadioInstance, ThePreviewShowsItsSampleAndPlaysNothingAndNoDisplayMeansNoText)
{
    useStations(sameNames);
    definition.setDisplay(true);
    {
        Radio preview(definition, nullptr, nullptr, nullptr);
        // The constructor registers a radio without a decoration as its definition's preview, and
        // the destructor takes it out again; the inner block exists to end its life before the
        // check below.
        EXPECT_EQ(&preview, static_cast<Radio*>(definition.getPreview()));
        EXPECT_EQ(L"Artist - Title\n128 bps", shown(preview)) << "the definition stepped its preview";
        // A stopped player would make a placed radio start its stream again, so this state would
        // reveal a preview that polls.
        fakeLog.playState = Radio::playerStopped;
        stepAt(preview, 900000);
        EXPECT_EQ(0, FakeHost::initCalls) << "the preview makes no player";
        EXPECT_EQ(0, fakeLog.putUrlCalls);
    }
    EXPECT_EQ(nullptr, definition.getPreview()) << "a preview going away is forgotten";

    // Without a display a placed radio still plays, but shows and restarts nothing.
    definition.setDisplay(false);
    std::unique_ptr<Radio> radio = make();
    EXPECT_EQ(1, fakeLog.putUrlCalls);
    // The fake player reports that it plays, but without a display the state is never fetched, so
    // isPlaying() stays false.
    fakeLog.playState = Radio::playerPlaying;
    stepAt(*radio, 900000);
    EXPECT_EQ(nullptr, radio->getText());
    EXPECT_FALSE(radio->isPlaying());
}

TEST_F(WebRadioInstance, ControlsTakeTheLaterOfTwoEqualMeshesAndAMeshServesOneControl)
{
    const String play(L"PlayKnob"), stop(L"StopKnob"), shared(L"Knob");
    // A null control has no mesh name. The expected numbers are indexes into the mesh list, with
    // -1 for a control without a mesh. In the second case both controls ask for "Knob": the first
    // gets mesh 0 and the second nothing, while a later control still finds mesh 1.
    struct Case {
        const char* what;
        const String* controls[RadioDefinition::controlCount];
        std::vector<const wchar_t*> meshes;
        int expected[RadioDefinition::controlCount];
    };
    const Case cases[] = {
        {"two Play meshes: the later", {&play, &stop, nullptr, nullptr}, {L"PlayKnob", L"Body", L"StopKnob", L"PlayKnob"},
         {3, 2, -1, -1}},
        {"one mesh named by two controls serves the first", {&shared, &shared, nullptr, &stop}, {L"Knob", L"StopKnob"},
         {0, -1, -1, 1}},
        {"no names, no meshes", {nullptr, nullptr, nullptr, nullptr}, {L"PlayKnob"}, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<String> names;
        for (const wchar_t* name : c.meshes)
            names.push_back(String(name));
        // Left without values on purpose of the check: matchControls() has to write every entry,
        // including the -1 ones.
        int found[RadioDefinition::controlCount];
        Radio::matchControls(c.controls, names.data(), int(names.size()), found);
        for (int control = 0; control < RadioDefinition::controlCount; ++control)
            EXPECT_EQ(c.expected[control], found[control]) << "control " << control;
    }
}

TEST_F(WebRadioInstance, SavedStateGoesIntoTheRecordsFields)
{
    useStations(sameNames);
    std::unique_ptr<Radio> radio = make();
    int refill = -1;
    // Entry 3 is one of three stations called "Alpha", so only the saved position can lead back to
    // its address.
    radio->onSelect(3, String(L"Alpha"), 1, refill);
    radio->setPosition(30);
    fakeLog.playState = Radio::playerPlaying;
    definition.setDisplay(true);
    // The step polls the player once, so the record is written while the radio knows that it is
    // playing.
    stepAt(*radio, 300000);
    BaseEntityData record;
    radio->writeData(record);
    EXPECT_STREQ(L"DE", record.text.getText());
    EXPECT_STREQ(L"Alpha", record.text2.getText());
    EXPECT_EQ(30, record.value);
    EXPECT_EQ(3, record.value2);
    EXPECT_EQ(1, record.option);

    // Read back, the same station plays at that volume.
    fakeLog.putUrlCalls = 0;
    // The first radio is still alive here and shares the fake log, which is why the count was
    // cleared just before.
    std::unique_ptr<Radio> again = make(&record);
    EXPECT_EQ(1, fakeLog.putUrlCalls);
    EXPECT_STREQ(L"https://de.test/a4", fakeLog.playerUrl);
    EXPECT_EQ(30, fakeLog.volume);

    // A stream that does not come (the player never plays) keeps the wish to listen; Stop
    // clears it.
    fakeLog.playState = 0;
    stepAt(*again, 400000);
    EXPECT_FALSE(again->isPlaying());
    BaseEntityData down;
    again->writeData(down);
    EXPECT_EQ(1, down.option);
    again->setHovered(RadioDefinition::Stop);
    again->onControlClick(nullptr);
    // The same record is written a second time, so the flag must be set to 0 explicitly and not
    // merely left alone.
    again->writeData(down);
    EXPECT_EQ(0, down.option);
}

TEST_F(WebRadioInstance, WithoutThePlayersHostEverythingIsQuietAndNothingRestarts)
{
    useStations(sameNames);
    // This must happen before make(), because the constructor already creates the player and
    // starts the stream.
    Radio::bindPlayerHost = noHost;
    definition.setDisplay(true);
    std::unique_ptr<Radio> radio = make();
    EXPECT_EQ(nullptr, radio->player);
    EXPECT_EQ(0, radio->getVolume());
    radio->setPosition(60);
    EXPECT_EQ(60, radio->getPosition()) << "the radio keeps the volume the player cannot";
    // The qualified call goes to the MediaPlayer base, which asks the player itself, and must give
    // 0 without one.
    EXPECT_EQ(0, radio->WinShell::MediaPlayer::getBitRate());
    EXPECT_EQ(0, radio->getPlayState());
    radio->setHovered(RadioDefinition::Play);
    EXPECT_TRUE(radio->onControlClick(nullptr));
    // Ten steps a full second apart make a poll due each time, giving a wrong restart ten chances
    // to show.
    for (uint32_t t = 100000; t < 110000; t += 1000)
        stepAt(*radio, t);
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_EQ(0, fakeLog.putUrlCalls);
    EXPECT_EQ(0, FakeHost::initCalls);
    BaseEntityData record;
    radio->writeData(record);
    EXPECT_EQ(60, record.value);
    EXPECT_EQ(1, record.option) << "the wish to listen stays with the decoration";
}

// The base64 text can contain slashes and equals signs. They are escaped as %2F and %3D, so the
// fields stay within a single page name and do not split the path.
TEST_F(WebRadioInstance, TheSuggestPageCarriesTheEscapedBase64OfTheFields)
{
    // Expected values from Python's base64 and urllib.parse.quote (safe="") over the Latin-1
    // bytes of the joined fields.
    EXPECT_STREQ(L"page-suggest-station_REUmUmFkaW8g%2FCZodHRwOi8veC50ZXN0L2E%2FYj1jJg%3D%3D.php",
                 Radio::suggestPage(String(L"DE"), String(L"Radio \x00FC"), String(L"http://x.test/a?b=c"))
                     .getText());

    // Through the dialog: the fields, Send, the shell-open call; the dialog closes.
    useStations(sameNames);
    std::unique_ptr<Radio> radio = make();
    radio->onCommand(Radio::commandSuggest, nullptr);
    ASSERT_TRUE(radio->isSuggestOpen());
    // The handle is kept because the dialog closes itself on Send, and the last check still needs
    // it.
    HWND dialog = radio->hwnd;
    wchar_t caption[128] = {};
    GetWindowTextW(dialog, caption, 128);
    EXPECT_STREQ(L"Web radio - Suggest radio station", caption);
    wchar_t label[64] = {};
    GetDlgItemTextW(dialog, 1028, label, 64);
    EXPECT_STREQ(L"Station name:", label);
    SetDlgItemTextW(dialog, 1302, L"AT");
    // The literal is split because the digit 1 would otherwise be read as part of the hex escape.
    SetDlgItemTextW(dialog, 1172, L"\x00D6" L"1");
    SetDlgItemTextW(dialog, 1306, L"mms://s/x");
    // SendMessageW returns only when the click has been handled, so the opened page can be checked
    // at once.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1308, BN_CLICKED), 0);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(0u, opened[0].find(L"http://")) << "a web page of the program's site";
    const std::wstring page = L"/page-suggest-station_QVQm1jEmbW1zOi8vcy94Jg%3D%3D.php";
    // Makes sure that the subtraction below cannot wrap around for an address shorter than the
    // page name.
    ASSERT_GE(opened[0].size(), page.size());
    EXPECT_EQ(page, opened[0].substr(opened[0].size() - page.size()));
    EXPECT_FALSE(radio->isSuggestOpen());
    EXPECT_FALSE(IsWindow(dialog));
}

// The radio station list: the count and list replies of the maker's server, the cache file's
// bytes and its damaged forms, and the per-frame step with its questions, against this
// program's own HTTP server.
#include "FileTestFolder.h"
#include "EnglishTexts.h"
#include "HttpTestServer.h"

#include "core/FileArray.h"
#include "core/Language.h"
#include "core/Timer.h"
#include "online/StationsManager.h"
#include "platform/Modal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives StationsManager at three levels: its static reply parsers, the reading and writing of the
// cache bytes, and the whole manager with a server, a cache file and message boxes. The byte
// helpers build cache files by hand, so that reader and writer are each held against bytes neither
// of them made. The StationsStep tests follow one order: set the server's replies, call start,
// wait for the worker with awaitJob, then run frames so that the step takes up the result and
// perhaps asks. What the manager does shows in the recorded boxes, its request state, the held
// list and the cache file.
typedef StationsManager::Station Station;

// Holds bare pointers and owns no text. In the tables they point at literals, which live for the
// whole program; those from listOf point into its keep vector and are good only as long as that
// vector.
struct Expected
{
    const wchar_t* country;
    const wchar_t* name;
    const wchar_t* url;
};

// Copies the three texts of each station into keep and returns pointers into those copies, so keep
// has to outlive the result and must not be changed while it is in use.
std::vector<Expected> listOf(const SCList<Station>& list, std::vector<std::wstring>& keep)
{
    std::vector<Expected> out;
    keep.clear();
    // Room for 64 stations of three texts. Short strings hold their characters inside the string
    // object, so a vector that grew would move them and leave the pointers taken earlier dangling;
    // lists compared here have to stay within 64 stations.
    keep.reserve(3 * 64);
    for (const SCList<Station>::Node* node = list.getHead(); node; node = node->next) {
        keep.push_back(node->element->country.getCode());
        keep.push_back(node->element->name.getText());
        keep.push_back(node->element->url.getText());
        out.push_back({keep[keep.size() - 3].c_str(), keep[keep.size() - 2].c_str(), keep.back().c_str()});
    }
    return out;
}

// The size is asserted first because the loop indexes both vectors by got's length. An ASSERT
// leaves just this function, so the calling test goes on after a mismatch.
void expectStations(const SCList<Station>& list, const std::vector<Expected>& expected, const std::string& why)
{
    std::vector<std::wstring> keep;
    const std::vector<Expected> got = listOf(list, keep);
    ASSERT_EQ(expected.size(), got.size()) << why;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_STREQ(expected[i].country, got[i].country) << why << ", station " << i;
        EXPECT_STREQ(expected[i].name, got[i].name) << why << ", station " << i;
        EXPECT_STREQ(expected[i].url, got[i].url) << why << ", station " << i;
    }
}

void le32(std::vector<uint8_t>& out, int32_t value)
{
    // Lowest byte first: 2 gives 02 00 00 00 and 0x7FFFFFFF gives FF FF FF 7F. The value is made
    // unsigned before the shift, so a negative one is shifted without sign bits.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

void text(std::vector<uint8_t>& out, const std::string& bytes)
{
    // The length counts bytes and no terminator is written: "One" becomes 03 00 00 00 4F 6E 65.
    le32(out, int32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void record(std::vector<uint8_t>& out, const char* country, const std::string& name, const std::string& url)
{
    // A record is a run of tagged fields, 1 for the country, 2 for the name and 3 for the address,
    // closed by tag 0. The country has no length: it is two 16-bit letters, "DE" giving 44 00 45
    // 00. The whole takes 28 bytes plus both texts, so 28 + 10 + 25 = 63 for the first golden
    // station.
    le32(out, 1);
    out.push_back(uint8_t(country[0]));
    out.push_back(0);
    out.push_back(uint8_t(country[1]));
    out.push_back(0);
    le32(out, 2);
    text(out, name);
    le32(out, 3);
    text(out, url);
    le32(out, 0);
}

// The cache of two stations, the second's name with a u-umlaut in code page 1252.
std::vector<uint8_t> goldenCache()
{
    // The layout is the version text, tag 1 with the count, tag 2 before the records, the records,
    // and a closing 0: 4 + 8 + 4 + 63 + 59 + 4 = 142 bytes.
    std::vector<uint8_t> bytes = {'v', '1', '.', '0'};
    le32(bytes, 1);
    // This 2 is the number of stations; the next one is the tag that opens the records and stays 2
    // whatever the count.
    le32(bytes, 2);
    le32(bytes, 2);
    record(bytes, "DE", "Radio Eins", "http://one.example/stream");
    record(bytes, "AT", "Fl\xFCgel FM", "mms://two.example/live");
    le32(bytes, 0);
    return bytes;
}

// The caller owns the returned list; the tests put it into a unique_ptr. It is returned whether or
// not the bytes were whole, so damaged input shows as a shorter list.
SCList<Station>* readFromBytes(const std::vector<uint8_t>& bytes)
{
    // The reader works on a private copy, which is declared before the file object and so outlives
    // it; the caller's bytes stay as they are for later comparisons.
    std::vector<uint8_t> copy(bytes);
    FileArray file(copy.empty() ? nullptr : copy.data(), uint32_t(copy.size()), false);
    SCList<Station>* list = new SCList<Station>;
    StationsManager::readStations(file, *list);
    return list;
}

} // namespace

// A count is found only where the opening marker comes first and the closing one after it. The
// last row has both markers in the wrong order and fails like the rows that lack one.
TEST(StationReplies, TheCountStandsBetweenItsMarkers)
{
    struct Case
    {
        const wchar_t* reply;
        bool found;
        // Compared only when found is true; the other rows expect the -5 set before the call, a
        // value that stands in none of the replies.
        int32_t count;
    } cases[] = {
        {L"CNT::117$$", true, 117},
        {L"<html>CNT::12$$ more</html>", true, 12},
        {L"CNT::$$", true, 0},
        {L"CNT::7 stations$$", true, 7},
        {L"CNT::117", false, 0},
        {L"117$$", false, 0},
        {L"$$ then CNT::5", false, 0},
    };
    for (const Case& c : cases) {
        int32_t count = -5;
        EXPECT_EQ(c.found, StationsManager::parseCount(String(c.reply), count)) << c.reply;
        if (c.found)
            EXPECT_EQ(c.count, count) << c.reply;
        else
            EXPECT_EQ(-5, count) << c.reply << ": the count stays as it was";
    }
    // Eleven digits exceed what an int32_t holds. The test asks only that the reply is accepted
    // and leaves the resulting number open.
    int32_t huge = 0;
    EXPECT_TRUE(StationsManager::parseCount(String(L"CNT::99999999999$$"), huge));
}

TEST(StationReplies, ListRecordsComeInTheirOrderAsTheyStand)
{
    // Each record runs "||C$" country "||N$" name "||U$" address "||", so the four bars between
    // two records are one's end and the next one's start. In the row without an address marker the
    // first name runs on to the next "||U$" and swallows "||C$FR||N$Two", yet the FR record inside
    // it is still found as a station of its own.
    struct Case
    {
        const wchar_t* reply;
        std::vector<Expected> stations;
    } cases[] = {
        {L"LST::||C$DE||N$One||U$u1||||C$AT||N$Two||U$u2||", {{L"DE", L"One", L"u1"}, {L"AT", L"Two", L"u2"}}},
        // Text before the list and after the last record is ignored.
        {L"junk ||C$XX||N$No||U$no|| LST::||C$US||N$Jazz||U$http://j||tail",
         {{L"US", L"Jazz", L"http://j"}}},
        // One letter keeps a zero after it; three letters give their first two.
        {L"LST::||C$D||N$A||U$a||||C$AUT||N$B||U$b||", {{L"D", L"A", L"a"}, {L"AU", L"B", L"b"}}},
        // A last record without its closing marker is not added.
        {L"LST::||C$DE||N$One||U$u1||||C$FR||N$Two||U$u2", {{L"DE", L"One", L"u1"}}},
        // A record without its address marker takes the next record's.
        {L"LST::||C$DE||N$One||||C$FR||N$Two||U$u2||",
         {{L"DE", L"One||||C$FR||N$Two", L"u2"}, {L"FR", L"Two", L"u2"}}},
        // No list marker: nothing.
        {L"||C$DE||N$One||U$u1||", {}},
        // Spaces and escapes stay as they are; duplicates are kept.
        {L"LST::||C$ DE||N$ A%20B ||U$u||||C$ DE||N$ A%20B ||U$u||",
         {{L" D", L" A%20B ", L"u"}, {L" D", L" A%20B ", L"u"}}},
    };
    for (const Case& c : cases) {
        // A fresh list for each reply keeps one case's stations out of the next one's count.
        SCList<Station> list;
        StationsManager::parseList(String(c.reply), list);
        expectStations(list, c.stations, std::string(c.reply, c.reply + wcslen(c.reply)));
    }
}

// Writer and reader are checked apart, each against the hand-made bytes. A mistake made alike in
// both would survive a plain write and read back, but not this.
TEST(StationCache, TwoStationsGiveTheGoldenBytesAndReadBack)
{
    SCList<Station> list;
    list.append(new Station(String(L"DE"), String(L"Radio Eins"), String(L"http://one.example/stream")));
    list.append(new Station(String(L"AT"), String(L"Fl\u00FCgel FM"), String(L"mms://two.example/live")));
    FileArray written(256);
    ASSERT_TRUE(StationsManager::writeStations(list, written));
    const std::vector<uint8_t> golden = goldenCache();
    // Asserted because the memcmp below reads golden.size() bytes from the written file and must
    // not run past a shorter one.
    ASSERT_EQ(golden.size(), size_t(written.size()));
    EXPECT_EQ(0, memcmp(golden.data(), written.data(), golden.size()));

    std::unique_ptr<SCList<Station>> read(readFromBytes(golden));
    expectStations(*read, {{L"DE", L"Radio Eins", L"http://one.example/stream"},
                           {L"AT", L"Fl\u00FCgel FM", L"mms://two.example/live"}},
                   "golden");
    // Any version text reads alike.
    std::vector<uint8_t> other = golden;
    // Changes the four version bytes and nothing behind them, so a different result could come
    // only from the version text.
    memcpy(other.data(), "v9.9", 4);
    std::unique_ptr<SCList<Station>> again(readFromBytes(other));
    EXPECT_EQ(2, *again->getCountRef());
}

// A record counts once its closing 0 has been read; one that breaks off earlier leaves no
// half-filled station behind.
TEST(StationCache, ACutOrHostileFileGivesTheStationsBeforeTheDamage)
{
    const std::vector<uint8_t> golden = goldenCache();
    // The end of the first record: version, tag and count, tag, the record itself.
    std::vector<uint8_t> first = {'v', '1', '.', '0'};
    le32(first, 1);
    le32(first, 2);
    le32(first, 2);
    record(first, "DE", "Radio Eins", "http://one.example/stream");
    // 16 bytes of head and 63 of record: 79.
    const size_t firstEnd = first.size();
    // Leaves out the file's closing 0, so 142 - 4 = 138. A file that lacks just this end mark
    // still gives both stations.
    const size_t secondEnd = golden.size() - 4;
    for (size_t cut = 0; cut <= golden.size(); ++cut) {
        std::unique_ptr<SCList<Station>> read(
            readFromBytes(std::vector<uint8_t>(golden.begin(), golden.begin() + cut)));
        // Cuts of 0 to 78 bytes give no station, 79 to 137 give one, and 138 to 142 give two.
        const int expected = cut >= secondEnd ? 2 : cut >= firstEnd ? 1 : 0;
        EXPECT_EQ(expected, *read->getCountRef()) << "cut at " << cut;
    }

    // A count far above the bytes, a text length far above them: reading stops.
    std::vector<uint8_t> hostile = {'v', '1', '.', '0'};
    le32(hostile, 1);
    // The record loop cannot rely on this number: it announces 2,147,483,647 stations where one
    // whole record and a broken one follow.
    le32(hostile, 0x7FFFFFFF);
    le32(hostile, 2);
    record(hostile, "DE", "One", "u1");
    le32(hostile, 1);
    hostile.insert(hostile.end(), {'A', 0, 'T', 0});
    le32(hostile, 2);
    // A name of 1,073,741,824 bytes is announced and two bytes follow. The station has its country
    // by then but is not added.
    le32(hostile, 0x40000000);
    hostile.insert(hostile.end(), {'x', 'y'});
    std::unique_ptr<SCList<Station>> read(readFromBytes(hostile));
    expectStations(*read, {{L"DE", L"One", L"u1"}}, "hostile");
}

// Sets up the outside world of a manager: a server, a folder with a Data directory, recorded
// message boxes and a frame counter moved by hand. The box function and the counter are global to
// the program, so SetUp saves them and TearDown puts them back, which keeps one test's settings
// from reaching the next.
class StationsStep : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        selectEnglishTexts();
    }
    static void TearDownTestSuite() { Language::deleteInstance(); }

    void SetUp() override
    {
        server.reset(new HttpTestServer());
        ASSERT_TRUE(server->isRunning()) << "the test HTTP server did not start";
        boxes.clear();
        // Tests that want the download change this to IDYES; it is static and would otherwise keep
        // the value of the test before.
        answer = IDNO;
        savedBox = Modal::messageBoxFunction;
        // With the recorder in place no real dialog opens, which would halt the test until
        // somebody clicked.
        Modal::messageBoxFunction = recordBox;
        savedFrame = Timer::frameCounter.load();
        root = folder.getPath() + L"\\";
        cache = root + L"Data\\RadioStations.dat";
        // Creating a file on Windows does not create its directory, so Data has to exist before a
        // cache can be written.
        CreateDirectoryW((root + L"Data").c_str(), nullptr);
    }
    void TearDown() override
    {
        Modal::messageBoxFunction = savedBox;
        Timer::frameCounter = savedFrame;
        server.reset();
    }

    // A static member, since a plain function pointer is needed here; what it records and answers
    // is therefore static too. Boxes with Yes and No return the test's answer, others IDOK: type
    // 0x24 masked with MB_YESNO (4) gives 4 and so the answer, MB_OK gives 0.
    static int WINAPI recordBox(HWND, LPCWSTR, LPCWSTR caption, UINT type)
    {
        boxes.push_back(std::wstring(caption) + L"|" + std::to_wstring(type));
        return (type & MB_YESNO) == MB_YESNO ? answer : IDOK;
    }

    // The job's worker ended; false after ten seconds.
    static bool awaitJob(StationsManager& manager)
    {
        // At most 1000 sleeps of 10 ms. The state is asked once more after the loop, so a worker
        // that ends during the last sleep still counts.
        for (int i = 0; i < 1000 && manager.isRunning(); ++i)
            Sleep(10);
        return !manager.isRunning();
    }

    // count frames of the step from the counter's present value.
    static void frames(StationsManager& manager, int count)
    {
        for (int i = 0; i < count; ++i) {
            // The counter moves before the step, so each update sees a new number. 128 calls cover
            // each remainder modulo 128 exactly once, whatever the counter held at the start.
            ++Timer::frameCounter;
            manager.update();
        }
    }

    // With an empty listReply no reply is set for the list address, which leaves it free for a
    // test's own rule such as a status, a cut or a trickle.
    void serve(const std::string& countReply, const std::string& listReply)
    {
        server->reply("/RadioStations/getID.php", countReply);
        if (!listReply.empty())
            server->reply("/RadioStations/getData.php", listReply);
    }

    static std::vector<std::wstring> boxes;
    static int answer;
    std::unique_ptr<HttpTestServer> server;
    FileTestFolder folder;
    std::wstring root, cache;
    Modal::MessageBoxFunction savedBox = nullptr;
    int savedFrame = 0;
};

std::vector<std::wstring> StationsStep::boxes;
int StationsStep::answer = IDNO;

TEST_F(StationsStep, AnEqualCountAsksNothingAndADifferentOneAsksWithinAFrameRound)
{
    // Twelve stations in the cache and twelve on the server: no question.
    std::vector<uint8_t> twelve = {'v', '1', '.', '0'};
    le32(twelve, 1);
    le32(twelve, 12);
    le32(twelve, 2);
    for (int i = 0; i < 12; ++i)
        record(twelve, "DE", "Station " + std::to_string(i), "http://s" + std::to_string(i));
    le32(twelve, 0);
    {
        // The block ends this manager before its cache file is deleted and a second one is made on
        // the same folder.
        StationsManager manager{String(root.c_str())};
        ASSERT_TRUE(FileTestFolder::writeBytes(cache, twelve));
        serve("CNT::12$$", "");
        manager.start();
        // Asked before the worker is awaited: the cached stations are there as soon as start
        // returns and do not depend on the server.
        EXPECT_EQ(12, *manager.getStations().getCountRef()) << "the cache is read at the start";
        ASSERT_TRUE(awaitJob(manager));
        EXPECT_EQ(12, manager.getServerCount());
        // More than two rounds of 128 frames, so a question that was merely late would show up as
        // well.
        frames(manager, 300);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(StationsManager::countQuery, manager.getRequest());
    }
    DeleteFileW(cache.c_str());

    // An empty list without cache and twelve on the server: the question within 128 frames;
    // No is not asked again before the next start.
    StationsManager manager{String(root.c_str())};
    manager.start();
    ASSERT_TRUE(awaitJob(manager));
    frames(manager, 128);
    // Asserted, since boxes[0] is read next.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Download new radio stations?|" + std::to_wstring(MB_YESNO | MB_ICONQUESTION), boxes[0]);
    frames(manager, 300);
    EXPECT_EQ(1u, boxes.size());
    // Answering No ends the request, and no cache file comes into being from a refused download.
    EXPECT_EQ(StationsManager::idle, manager.getRequest());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(cache.c_str()));
    manager.start();
    ASSERT_TRUE(awaitJob(manager));
    frames(manager, 128);
    EXPECT_EQ(2u, boxes.size()) << "a new start asks again";
}

// Host and port have to be looked up when the request is made. Had the manager kept what it found
// at its construction, the count of 5 could not arrive, as the server it comes from is started
// afterwards.
TEST_F(StationsStep, TheServerSettingsReadAfterTheManagerWasMadeAreAsked)
{
    // The program makes its manager before it reads the service settings.
    server.reset();
    StationsManager manager{String(root.c_str())};
    server.reset(new HttpTestServer());
    ASSERT_TRUE(server->isRunning());
    serve("CNT::5$$", "");
    manager.start();
    ASSERT_TRUE(awaitJob(manager));
    EXPECT_EQ(5, manager.getServerCount()) << "the count came from the host and port of the settings";
}

TEST_F(StationsStep, YesReplacesListAndCacheThenTellsAndAFailedDownloadKeepsBoth)
{
    // Two stations are cached and the server reports three, which is the difference that brings
    // the question.
    ASSERT_TRUE(FileTestFolder::writeBytes(cache, goldenCache()));
    serve("CNT::3$$", "LST::||C$FR||N$Un||U$http://un||||C$IT||N$Due||U$rtsp://due||||C$US||N$Three||U$http://3||");
    answer = IDYES;
    {
        StationsManager manager{String(root.c_str())};
        manager.start();
        ASSERT_TRUE(awaitJob(manager));
        frames(manager, 128);
        ASSERT_EQ(1u, boxes.size());
        // The Yes has already started the second job within the same update, so the test has to
        // wait for a worker again.
        EXPECT_EQ(StationsManager::listDownload, manager.getRequest());
        ASSERT_TRUE(awaitJob(manager));
        // The downloaded list is taken over and announced by the step, not by the worker's end
        // alone; one more round of frames is needed before the second box.
        frames(manager, 128);
        ASSERT_EQ(2u, boxes.size());
        EXPECT_EQ(L"Radio stations updated|" + std::to_wstring(MB_OK), boxes[1]);
        EXPECT_EQ(StationsManager::idle, manager.getRequest());
        const std::vector<Expected> three = {
            {L"FR", L"Un", L"http://un"}, {L"IT", L"Due", L"rtsp://due"}, {L"US", L"Three", L"http://3"}};
        expectStations(manager.getStations(), three, "downloaded");
        // Read from the disk and not through the manager, which shows that the file was replaced
        // along with the held list.
        std::unique_ptr<SCList<Station>> cached(readFromBytes(FileTestFolder::readBytes(cache)));
        expectStations(*cached, three, "cache after the download");
    }

    // The server's list fails: list and cache stay, no box after the question.
    const std::vector<uint8_t> before = FileTestFolder::readBytes(cache);
    // Drops the earlier replies, so that the good list can no longer be served in place of the
    // 404.
    server->clearTable();
    // Nine differs from the three now cached, so the question comes again; answer is still IDYES
    // from the first half.
    serve("CNT::9$$", "");
    server->addRule("/RadioStations/getData.php status 404");
    boxes.clear();
    StationsManager manager{String(root.c_str())};
    manager.start();
    ASSERT_TRUE(awaitJob(manager));
    frames(manager, 128);
    ASSERT_EQ(1u, boxes.size());
    ASSERT_TRUE(awaitJob(manager));
    frames(manager, 256);
    EXPECT_EQ(1u, boxes.size()) << "a failed download tells nothing";
    EXPECT_EQ(StationsManager::idle, manager.getRequest());
    EXPECT_EQ(3, *manager.getStations().getCountRef());
    EXPECT_EQ(before, FileTestFolder::readBytes(cache));
}

TEST_F(StationsStep, AReadOnlyCacheStaysAsItWasWhenTheWriteFails)
{
    ASSERT_TRUE(FileTestFolder::writeBytes(cache, goldenCache()));
    // Windows refuses to open a file with this attribute for writing, which makes the write fail
    // without any special set-up in the manager.
    SetFileAttributesW(cache.c_str(), FILE_ATTRIBUTE_READONLY);
    StationsManager manager{String(root.c_str())};
    manager.start();
    EXPECT_FALSE(manager.writeCache());
    EXPECT_EQ(goldenCache(), FileTestFolder::readBytes(cache));
    // A read-only file cannot be deleted either, so the attribute comes off again before the test
    // ends.
    SetFileAttributesW(cache.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A country keeps two letters at most: "GBR" is looked up as GB and "DEU" equals "DE", while "D"
// stays different. A code without a text of its own, such as QQ, is shown as it stands. The test
// is outside the fixture and so selects and deletes the language itself.
TEST(StationCountry, ShownByTheLanguagesTextOrItsCode)
{
    selectEnglishTexts();
    EXPECT_STREQ(L"Germany", StationsManager::Country(String(L"DE")).getName().getText());
    EXPECT_STREQ(L"Great Britain", StationsManager::Country(String(L"GBR")).getName().getText());
    EXPECT_STREQ(L"QQ", StationsManager::Country(String(L"QQ")).getName().getText());
    EXPECT_TRUE(StationsManager::Country(String(L"DEU")) == StationsManager::Country(String(L"DE")));
    EXPECT_TRUE(StationsManager::Country(String(L"D")) != StationsManager::Country(String(L"DE")));
    Language::deleteInstance();
}

TEST_F(StationsStep, LargeCutAndTricklingListRepliesLoseNothingHeld)
{
    // 50,000 records and one name of a megabyte: all of them, in order.
    std::string big = "LST::";
    for (int i = 0; i < 50000; ++i)
        big += "||C$DE||N$S" + std::to_string(i) + "||U$http://s/" + std::to_string(i) + "||";
    // 1 << 20 is 1,048,576 letters in a single name, placed last so that it also shows that
    // nothing behind the many short records was lost.
    big += "||C$AT||N$" + std::string(1 << 20, 'n') + "||U$http://long||";
    serve("CNT::50001$$", big);
    answer = IDYES;
    StationsManager manager{String(root.c_str())};
    manager.start();
    ASSERT_TRUE(awaitJob(manager));
    frames(manager, 128);
    ASSERT_TRUE(awaitJob(manager));
    frames(manager, 128);
    // Asserted, because the next lines go to the tail and to the node before it, which an empty
    // list does not have.
    ASSERT_EQ(50001, *manager.getStations().getCountRef());
    EXPECT_STREQ(L"S49999", manager.getStations().getTail()->previous->element->name.getText());
    EXPECT_EQ(1 << 20, manager.getStations().getTail()->element->name.getLength());

    // A reply cut in its middle or trickling in: the stations it carried whole, or none; the
    // held list stays whole until a download brings stations.
    for (const char* rule : {"/RadioStations/getData.php cut 40", "/RadioStations/getData.php trickle 1"}) {
        server->clearTable();
        serve("CNT::2$$", "");
        server->writeFile("list.txt", "LST::||C$FR||N$Un||U$http://un||||C$IT||N$Due||U$http://due||");
        // Joins rule and file name, for example "/RadioStations/getData.php cut 40 list.txt"; the
        // list therefore comes from the file written above and not from a table reply.
        server->addRule(std::string(rule) + " list.txt");
        boxes.clear();
        manager.start();
        ASSERT_TRUE(awaitJob(manager));
        frames(manager, 128);
        ASSERT_EQ(1u, boxes.size()) << rule;
        ASSERT_TRUE(awaitJob(manager));
        frames(manager, 128);
        const int held = *manager.getStations().getCountRef();
        // 50001 means the old list was kept, 1 or 2 that records arrived whole. Zero is not
        // accepted: a broken reply must not empty the held list.
        EXPECT_TRUE(held == 50001 || held == 1 || held == 2) << rule << ": " << held << " stations held";
    }
}

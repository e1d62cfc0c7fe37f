// The e-mail notifier in the running program: a decoration built in the test tree carries an
// account for the test scripts' dovecot as an old room file kept it (password in the clear);
// the program checks it, the decoration glows in the frame, and the room file then holds the
// three message ids and the password protected. After a restart the same mailbox reports
// nothing new: no glow; with one of its kept ids altered in the room file, the protected
// password opens and the one message counts as new: the glow again.
#include "ScenarioFixture.h"

#include "NetworkTestSupport.h"
#include "PackageFiles.h"

#include <algorithm>
#include <cstring>

namespace scenario {

namespace {

const char* const packageName = "MailTest";

// The typical test package, upright, with the e-mail notifier (no settings in the package).
std::vector<uint8_t> mailPackage()
{
    PackageFile file = PackageFile::typical();
    file.record(6) = meshRecord("Body", "ABCDEFGHIJ", -0.5f, 0.5f, 0.0f, 180.0f);
    file.record(11) = Bytes().i32(0).i32(0).i32(0);
    // A grey 2 x 2 BMP for the body: the glow's blue stands apart from it.
    Bytes picture;
    picture.u8('B').u8('M').i32(70).i32(0).i32(54);
    picture.i32(40).i32(2).i32(2).u16(1).u16(24).i32(0).i32(16).i32(2835).i32(2835).i32(0).i32(0);
    for (int row = 0; row < 2; ++row)
        picture.u8(160).u8(160).u8(160).u8(160).u8(160).u8(160).u8(0).u8(0);
    file.record(4) = Bytes().i32(1).str("ABCDEFGHIJ").block(picture.v);
    Bytes functions;
    for (int32_t tag = 1; tag <= 36; ++tag) {
        functions.i32(tag);
        if (tag == 5 || tag == 6 || tag == 10)
            functions.str("");
        else if (tag == 34)
            functions.i32(1).i32(0);
        else
            functions.i32(tag == 30 ? 1 : 0);
    }
    file.record(10) = functions.i32(0);
    return file.bytes();
}

void placeMailPackage()
{
    placePackage(L"MailTest.dec", mailPackage());
}

std::string base64(const std::string& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned b0 = uint8_t(bytes[i]);
        const unsigned b1 = i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) : 0;
        const unsigned b2 = i + 2 < bytes.size() ? uint8_t(bytes[i + 2]) : 0;
        out += alphabet[b0 >> 2];
        out += alphabet[(b0 & 3) << 4 | b1 >> 4];
        out += i + 1 < bytes.size() ? alphabet[(b1 & 15) << 2 | b2 >> 6] : '=';
        out += i + 2 < bytes.size() ? alphabet[b2 & 63] : '=';
    }
    return out;
}

std::string unbase64(const std::string& text)
{
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const char* at = strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", c);
        if (!at || !c)
            break;
        buffer = buffer << 6 | unsigned(at - "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char(buffer >> bits & 0xFF);
        }
    }
    return out;
}

// The account as a room file of before kept it: its password in the clear, no ids yet.
std::string oldAccountText()
{
    return "|$T:alice@example.test|$S:127.0.0.1|$P:" + environment("QUORVEL_POP3_PORT") + "|$U:" +
           environment("QUORVEL_POP3_USER") + "|$P:" + environment("QUORVEL_POP3_PASS") + "|$I:|$E:";
}

// A room-file record of the package at (x, y, z) with the saved accounts text, cycle 1.
std::vector<uint8_t> decorationRecord(float x, float y, float z, const std::string& accounts)
{
    Bytes b;
    b.i32(1).str(packageName).i32(2).str("Lamp").i32(3).str("").i32(4).str("");
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    b.i32(5);
    for (float v : m)
        b.f32(v);
    b.i32(6).f32(1.0f).i32(7);
    for (int i = 0; i < 16; ++i)
        b.f32(0.5f);
    b.i32(8).str("").i32(9).str(accounts.c_str()).i32(10).str("http://");
    b.i32(11).u8(0).u8(0).u8(0).i32(12).u8(0).u8(0).u8(0);
    b.i32(13).i32(1).i32(14).i32(0).i32(15).i32(0).i32(16).u8(0).i32(17).u8(0);
    b.i32(18).vec(0, 0, 0).i32(19);
    for (int i = 0; i < 16; ++i)
        b.f32(0.5f);
    return b.i32(0).v;
}

const EntityRecord* mailRecord(const RoomFile& room)
{
    for (const EntityRecord& record : room.records)
        if (record.name == packageName)
            return &record;
    return nullptr;
}

// Pixels of the glow's blue (63, 127, 255 added over the frame) within the square of half
// size radius around the point.
int bluePixels(const Picture& picture, float cx, float cy, int radius)
{
    int n = 0;
    for (int y = int(cy) - radius; y <= int(cy) + radius; ++y)
        for (int x = int(cx) - radius; x <= int(cx) + radius; ++x) {
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
                continue;
            const uint32_t p = picture.pixels[size_t(y) * picture.width + x];
            const int r = int(p >> 16 & 0xFF), b = int(p & 0xFF);
            n += b - r > 60 && b > 120 ? 1 : 0;
        }
    return n;
}

// The decoration's centre in the frame; false when it is off the picture.
bool centreOf(const Frame& frame, const EntityRecord& record, float& px, float& py)
{
    return frame.project(record.matrix[12], record.matrix[13], record.matrix[14], px, py) && px >= 0.0f &&
           py >= 0.0f && px < float(frame.picture.width) && py < float(frame.picture.height);
}

Frame emptyRoom;
float centreX = 0.0f, centreY = 0.0f;
int baseline = 0;

} // namespace

class ScenarioMail : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        prepareData = placeMailPackage;
        Scenario::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        prepareData = nullptr;
    }

    static void restart()
    {
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    // The saved room's mail record after the program ended.
    static bool savedRecord(EntityRecord& out, std::vector<uint8_t>& bytes, std::string& why)
    {
        std::vector<std::wstring> files = roomFiles();
        if (files.size() != 1u) {
            why = "not one room file";
            return false;
        }
        bytes = readBytes(dataFolder() + L"Rooms\\" + files[0]);
        RoomFile saved;
        if (!saved.parse(bytes, why))
            return false;
        const EntityRecord* record = mailRecord(saved);
        if (!record) {
            why = "no record of the mail decoration";
            return false;
        }
        out = *record;
        return true;
    }
};

TEST_F(ScenarioMail, Step1_ANewAccountIsCheckedAndTheDecorationGlows)
{
    REQUIRE_ENV("QUORVEL_POP3_PORT");
    ASSERT_TRUE(program && program->running() && program->window());
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(emptyRoom, room, why)) << why;
    float x = 0, y = 0;
    const std::vector<const EntityRecord*> items = room.itemRecords();
    for (const EntityRecord* item : items) {
        x += item->x() / float(items.size());
        y += item->y() / float(items.size());
    }
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    std::vector<uint8_t> bytes = readBytes(dataFolder() + L"Rooms\\" + files[0]);
    ASSERT_TRUE(insertRecord(bytes, decorationRecord(x, y, floorZ - 0.6f, base64(oldAccountText())), why)) << why;
    ASSERT_TRUE(writeBytes(dataFolder() + L"Rooms\\" + files[0], bytes));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, programKey, files[0].c_str(), REG_BINARY,
                                             bytes.data(), DWORD(bytes.size())));
    restart();
    ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";

    // The check runs at once; the glow comes over the resting decoration.
    Frame frame;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const EntityRecord* record = mailRecord(room);
    ASSERT_TRUE(record) << "the decoration's record";
    ASSERT_TRUE(centreOf(frame, *record, centreX, centreY)) << "the decoration is off the picture";
    baseline = bluePixels(emptyRoom.picture, centreX, centreY, 60);
    int glow = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        glow = bluePixels(frame.picture, centreX, centreY, 60);
        if (glow > baseline + 100)
            break;
        Sleep(500);
    }
    if (glow <= baseline + 100)
        keep("mail1", frame.picture, "no glow around the decoration");
    EXPECT_GT(glow, baseline + 100) << "the glow around the decoration (" << baseline << " blue pixels before)";

    // The room file then keeps the mailbox's three ids and the password protected.
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    EntityRecord saved;
    ASSERT_TRUE(savedRecord(saved, bytes, why)) << why;
    const std::string text = unbase64(saved.text);
    const std::string password = environment("QUORVEL_POP3_PASS");
    EXPECT_EQ(text.find("|$T:alice@example.test|$S:127.0.0.1|$P:" + environment("QUORVEL_POP3_PORT") + "|$U:" +
                        environment("QUORVEL_POP3_USER") + "|$P:*DPAPI*"),
              0u)
        << text;
    const size_t ids = text.find("|$I:");
    ASSERT_NE(ids, std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin() + long(ids), text.end(), ';'), 3) << "the three message ids";
    EXPECT_EQ(text.find(password), std::string::npos);
    const std::string file(bytes.begin(), bytes.end());
    EXPECT_EQ(file.find(password), std::string::npos) << "the room file holds the password";
    EXPECT_EQ(file.find(base64(password)), std::string::npos) << "the room file holds the password's Base64";
}

TEST_F(ScenarioMail, Step2_AfterARestartTheSameMailboxReportsNothingNew)
{
    REQUIRE_ENV("QUORVEL_POP3_PORT");
    restart();
    ASSERT_TRUE(program && program->running() && program->window()) << "the program did not come back";
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    // A few frames over the first check: the decoration stays without glow.
    int most = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 8000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        const int blue = bluePixels(frame.picture, centreX, centreY, 60);
        most = blue > most ? blue : most;
        Sleep(500);
    }
    EXPECT_LE(most, baseline + 100) << "a glow although nothing is new";
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    EntityRecord saved;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(savedRecord(saved, bytes, why)) << why;
    const std::string text = unbase64(saved.text);
    // The protected password opened again: a check with it kept the three ids.
    const size_t ids = text.find("|$I:");
    ASSERT_NE(ids, std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin() + long(ids), text.end(), ';'), 3);
    EXPECT_NE(text.find("|$P:*DPAPI*"), std::string::npos);
    const std::string file(bytes.begin(), bytes.end());
    EXPECT_EQ(file.find(environment("QUORVEL_POP3_PASS")), std::string::npos);
}

TEST_F(ScenarioMail, Step3_AnIdTheMailboxNoLongerMatchesCountsAsNewWithTheProtectedPassword)
{
    REQUIRE_ENV("QUORVEL_POP3_PORT");
    ASSERT_TRUE(program && !program->running());
    EntityRecord saved;
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(savedRecord(saved, bytes, why)) << why;
    // The last kept id changed in one character (ids are hex digits): the same length, so
    // the record's text keeps its size.
    std::string text = unbase64(saved.text);
    const size_t last = text.rfind(';');
    const size_t previous = last == std::string::npos ? last : text.find_last_of(";:", last - 1);
    ASSERT_NE(previous, std::string::npos) << text;
    text[previous + 1] = 'Z';
    const std::string altered = base64(text);
    ASSERT_EQ(altered.size(), saved.text.size());
    std::string file(bytes.begin(), bytes.end());
    const size_t at = file.find(saved.text);
    ASSERT_NE(at, std::string::npos);
    file.replace(at, altered.size(), altered);
    bytes.assign(file.begin(), file.end());
    std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    ASSERT_TRUE(writeBytes(dataFolder() + L"Rooms\\" + files[0], bytes));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, programKey, files[0].c_str(), REG_BINARY,
                                             bytes.data(), DWORD(bytes.size())));
    restart();
    ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";
    Frame frame;
    int glow = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        glow = bluePixels(frame.picture, centreX, centreY, 60);
        if (glow > baseline + 100)
            break;
        Sleep(500);
    }
    if (glow <= baseline + 100)
        keep("mail3", frame.picture, "no glow around the decoration");
    EXPECT_GT(glow, baseline + 100) << "the glow for the one message not known";
}

} // namespace scenario

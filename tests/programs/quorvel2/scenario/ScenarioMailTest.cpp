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
    PlacedRecord record(packageName, x, y, z);
    record.text9 = accounts;
    record.text10 = "http://";
    record.value13 = 1;
    return record.bytes();
}

const EntityRecord* mailRecord(const RoomFile& room)
{
    for (const EntityRecord& record : room.records)
        if (record.name == packageName)
            return &record;
    return nullptr;
}

// The known ids in the room file's record of the running program; -1 without one.
int savedIds(const RoomFile& room)
{
    for (const EntityRecord& record : room.records)
        if (record.name == packageName) {
            const std::string text = unbase64(record.text);
            const size_t ids = text.find("|$I:");
            return ids == std::string::npos ? -1 : int(std::count(text.begin() + long(ids), text.end(), ';'));
        }
    return -1;
}

// The decoration's centre in the frame; false when it is off the picture.
bool centreOf(const Frame& frame, const EntityRecord& record, float& px, float& py)
{
    return frame.project(record.matrix[12], record.matrix[13], record.matrix[14], px, py) && px >= 0.0f &&
           py >= 0.0f && px < float(frame.picture.width) && py < float(frame.picture.height);
}

Frame glowing;
float centreX = 0.0f, centreY = 0.0f;
// The resting decoration without glow (nothing new), taken after the restart.
Frame quiet;
const int glowLimit = 100;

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
    Frame frame;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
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

    // The check runs at once; the frame of the resting room, once the room the program keeps
    // holds the three ids, shows the glow (compared with the quiet frame of the next step).
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const DWORD start = GetTickCount();
    while (savedIds(room) != 3 && GetTickCount() - start < 20000)
        ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const EntityRecord* record = mailRecord(room);
    ASSERT_TRUE(record) << "the decoration's record";
    ASSERT_TRUE(centreOf(frame, *record, centreX, centreY)) << "the decoration is off the picture";
    glowing = frame;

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
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(quiet, room, why)) << why;
    // Frames over the first check: the decoration stays without glow.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 8000) {
        ASSERT_TRUE(program->requestFrame(quiet, 30000, why)) << why;
        Sleep(500);
    }
    const int glow = glowPixels(glowing.picture, quiet.picture, centreX, centreY, 80);
    if (glow <= glowLimit) {
        keep("mail1", glowing.picture, "the frame of the first check");
        keep("mail2", quiet.picture, "the frame after the restart");
    }
    EXPECT_GT(glow, glowLimit) << "the first check's glow, gone after the restart";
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
    // The room file's digest: the MD5 of its bytes from offset 36.
    const std::string digest = md5Hex(&bytes[36], bytes.size() - 36);
    ASSERT_EQ(digest.size(), 32u);
    memcpy(&bytes[4], digest.data(), 32);
    std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    ASSERT_TRUE(writeBytes(dataFolder() + L"Rooms\\" + files[0], bytes));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, programKey, files[0].c_str(), REG_BINARY,
                                             bytes.data(), DWORD(bytes.size())));
    restart();
    ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";
    Frame frame;
    RoomFile room;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    int glow = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        glow = glowPixels(frame.picture, quiet.picture, centreX, centreY, 80);
        if (glow > glowLimit)
            break;
        Sleep(500);
    }
    if (glow <= glowLimit)
        keep("mail3", frame.picture, "no glow around the decoration");
    EXPECT_GT(glow, glowLimit) << "the glow for the one message not known";
}

} // namespace scenario

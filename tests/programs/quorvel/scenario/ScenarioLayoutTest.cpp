// The previous desktop keeps its icons' places: records changed between two runs put the
// icons there (turned, scaled, captions switched), and a run ended by a kill keeps what its
// last save wrote.
#include "QuorvelScenario.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

using namespace quorvelScenario;

const wchar_t* const fileNames[] = {L"Layout one.txt", L"Layout two.txt", L"Layout three.txt"};

// The records of the three files, in the order of fileNames; fewer when some are missing.
std::vector<std::pair<int, Record>> fileRecords()
{
    std::vector<std::pair<int, Record>> found;
    const std::vector<std::pair<int, Record>> all = storedRecords();
    for (const wchar_t* file : fileNames)
        for (const std::pair<int, Record>& entry : all)
            if (entry.second.endsWith(file)) {
                found.push_back(entry);
                break;
            }
    return found;
}

void writeRecords(const std::vector<std::pair<int, Record>>& records)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, quorvelKey, 0, KEY_WRITE, &key));
    for (const std::pair<int, Record>& entry : records) {
        const std::vector<uint8_t> bytes = entry.second.encode();
        RegSetValueExW(key, valueName(entry.first).c_str(), 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    }
    RegCloseKey(key);
}

// The stored record is the planned one: the place within 0.05, the axes within 0.05, scale
// and switches equal.
::testing::AssertionResult samePlace(const Record& planned, const Record& stored)
{
    for (int i = 0; i < 15; ++i) {
        if (i % 4 == 3)
            continue;
        if (fabsf(planned.m[i] - stored.m[i]) > 0.05f)
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << stored.m[i] << ", planned " << planned.m[i];
    }
    if (planned.scale != stored.scale || planned.shown != stored.shown || planned.forced != stored.forced)
        return ::testing::AssertionFailure() << "scale " << stored.scale << " shown " << stored.shown << " forced "
                                             << stored.forced;
    return ::testing::AssertionSuccess();
}

class ScenarioLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshProgramData(true);
        for (const wchar_t* file : fileNames)
            ASSERT_TRUE(writeBytes(desktopFolder() + L"\\" + file, bytesOf("layout")));
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
    }

    void TearDown() override
    {
        program.stop();
        for (const wchar_t* file : fileNames)
            DeleteFileW((desktopFolder() + L"\\" + file).c_str());
    }

    void startProgram()
    {
        ASSERT_TRUE(program.start(temporaryPath(L"QuorvelLayoutFrame.bmp")));
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
    }

    // Waits until the program's records of the three files satisfy the test.
    template<class Test>
    bool waitForRecords(Test test, DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        do {
            const std::vector<std::pair<int, Record>> records = fileRecords();
            if (records.size() == 3 && test(records))
                return true;
            Sleep(250);
        } while (GetTickCount() - start < milliseconds);
        return false;
    }

    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
};

// Spots on the floor at least 1.6 apart and away from every other object's record.
std::vector<std::pair<float, float>> freeSpots(const std::vector<std::pair<int, Record>>& all,
                                               const std::vector<std::pair<int, Record>>& mine, size_t count)
{
    std::vector<std::pair<float, float>> spots;
    for (float y = -3.5f; y <= 3.6f && spots.size() < count; y += 1.75f)
        for (float x = -4.5f; x <= 4.6f && spots.size() < count; x += 1.5f) {
            bool free = true;
            for (const std::pair<int, Record>& entry : all) {
                bool own = false;
                for (const std::pair<int, Record>& m : mine)
                    own = own || m.first == entry.first;
                if (!own && hypotf(entry.second.m[12] - x, entry.second.m[13] - y) < 1.6f)
                    free = false;
            }
            for (const std::pair<float, float>& spot : spots)
                if (hypotf(spot.first - x, spot.second - y) < 1.6f)
                    free = false;
            if (free)
                spots.emplace_back(x, y);
        }
    return spots;
}

// The three icons flat on the floor at the spots (z as the lowest resting record, lifted by
// lift), turned by 30, 60 and 90 degrees about the vertical; the first at a smaller scale,
// the second with its captions switched.
std::vector<std::pair<int, Record>> planAt(const std::vector<std::pair<int, Record>>& mine,
                                           const std::vector<std::pair<float, float>>& spots, float floorZ,
                                           float lift)
{
    std::vector<std::pair<int, Record>> out = mine;
    for (size_t i = 0; i < out.size(); ++i) {
        Record& r = out[i].second;
        const float a = float(i + 1) * 30.0f * 3.14159265f / 180.0f;
        const float m[16] = {cosf(a), sinf(a), 0.0f, 0.0f, -sinf(a), cosf(a), 0.0f, 0.0f,
                             0.0f, 0.0f, 1.0f, 0.0f, spots[i].first, spots[i].second, floorZ - lift, 1.0f};
        memcpy(r.m, m, sizeof m);
        r.pinned = 0;
    }
    out[0].second.scale = 0.6f;
    out[1].second.shown = 0;
    out[1].second.forced = 1;
    return out;
}

TEST_F(ScenarioLayout, IconsComeBackWhereTheyWereAfterARestartAndAfterAKill)
{
    // A first run places the icons and saves their records once they rest.
    startProgram();
    std::vector<std::pair<int, Record>> previous;
    ASSERT_TRUE(waitForRecords(
        [&](const std::vector<std::pair<int, Record>>& now) {
            bool same = previous.size() == now.size();
            for (size_t i = 0; same && i < now.size(); ++i)
                same = memcmp(previous[i].second.m, now[i].second.m, sizeof now[i].second.m) == 0;
            previous = now;
            Sleep(1000);
            return same;
        },
        90000))
        << "the layout was saved and rests";
    ASSERT_TRUE(program.quit(30000));
    const std::vector<std::pair<int, Record>> all = storedRecords();
    const std::vector<std::pair<int, Record>> first = fileRecords();
    ASSERT_EQ(3u, first.size());
    float floorZ = -100.0f;
    for (const std::pair<int, Record>& entry : all)
        floorZ = fmaxf(floorZ, entry.second.m[14]);
    const std::vector<std::pair<float, float>> spots = freeSpots(all, first, 6);
    ASSERT_EQ(6u, spots.size());

    // Records changed between runs: the next run puts the icons there and keeps them.
    const std::vector<std::pair<int, Record>> planned = planAt(first, spots, floorZ, 0.0f);
    writeRecords(planned);
    startProgram();
    Sleep(4000);
    ASSERT_TRUE(program.quit(30000));
    std::vector<std::pair<int, Record>> stored = fileRecords();
    ASSERT_EQ(3u, stored.size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(samePlace(planned[i].second, stored[i].second)) << "after a restart, icon " << i;

    // Again, dropped from half a unit above the floor; the run is killed once its records show
    // the icons landed.
    const std::vector<std::pair<float, float>> later(spots.begin() + 3, spots.end());
    const std::vector<std::pair<int, Record>> lifted = planAt(stored, later, floorZ, 0.5f);
    const std::vector<std::pair<int, Record>> landed = planAt(stored, later, floorZ, 0.0f);
    writeRecords(lifted);
    startProgram();
    ASSERT_TRUE(waitForRecords(
        [&](const std::vector<std::pair<int, Record>>& now) {
            for (size_t i = 0; i < 3; ++i)
                if (!samePlace(landed[i].second, now[i].second))
                    return false;
            return true;
        },
        60000))
        << "the running program saved the landed icons";
    program.stop();
    EXPECT_FALSE(program.running());

    startProgram();
    Sleep(4000);
    ASSERT_TRUE(program.quit(30000));
    stored = fileRecords();
    ASSERT_EQ(3u, stored.size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(samePlace(landed[i].second, stored[i].second)) << "after a kill, icon " << i;
}

} // namespace

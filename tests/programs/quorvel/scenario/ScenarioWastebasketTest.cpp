// The previous desktop keeps its wastebasket's place and its desk objects' records: a place
// stored before a run is where the basket stands, the running program saves it with the layout
// (so a killed run keeps it), and the desk objects' records come back with it.
#include "QuorvelScenario.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <math.h>
#include <string.h>

#include <string>
#include <algorithm>
#include <vector>

namespace {

const wchar_t quorvelKey[] = L"Software\\Quorvel";
const wchar_t quorvelProgram[] = L"programs/quorvel/quorvel.exe";
const wchar_t quorvelClass[] = L"Quorvel Window Class";

std::vector<uint8_t> readValue(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, quorvelKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::vector<uint8_t> bytes = quorvelScenario::readValue(key, name);
    RegCloseKey(key);
    return bytes;
}

template<class T> void append(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// The stored "Wastebasket" matrix; false while there is none.
bool storedMatrix(float m[16])
{
    const std::vector<uint8_t> bytes = readValue(L"Wastebasket");
    if (bytes.size() != 64)
        return false;
    memcpy(m, bytes.data(), 64);
    return true;
}

// A plant's record ("DC%03i"): name, matrix, scale, kind 2, variant 3, stand, no fixation, pot 2.
std::vector<uint8_t> plantRecord()
{
    std::vector<uint8_t> bytes;
    append(bytes, int32_t(4));
    bytes.insert(bytes.end(), {'F', 'e', 'r', 'n'});
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.5f, -1.0f, 7.5f, 1};
    for (float f : m)
        append(bytes, f);
    for (int32_t v : {0x3F800000, 2, 3, 0, 0, 2})
        append(bytes, v);
    return bytes;
}

class ScenarioWastebasket : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorvelScenario::freshProgramData(true);
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
    }

    void TearDown() override { program.stop(); }

    void startProgram()
    {
        ASSERT_TRUE(program.start(quorvelScenario::temporaryPath(L"QuorvelBasketFrame.bmp")));
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
    }

    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
};

TEST_F(ScenarioWastebasket, StandsWhereItWasLeftAfterAKillAndARestart)
{
    // Placed above the floor, turned a quarter: the program stands it on the floor there.
    const float planned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -3.0f, -2.0f, 2.0f, 1};
    std::vector<uint8_t> matrix;
    for (float f : planned)
        append(matrix, f);
    quorvelScenario::writeValue(L"Wastebasket", matrix);
    quorvelScenario::writeValue(L"DC Count", std::vector<uint8_t>{1, 0, 0, 0});
    quorvelScenario::writeValue(L"DC001", plantRecord());

    startProgram();
    // The running program's own save: the place kept, the height now the floor's.
    float saved[16] = {};
    const DWORD start = GetTickCount();
    bool standing = false;
    while (!standing && GetTickCount() - start < 60000) {
        Sleep(250);
        standing = storedMatrix(saved) && saved[14] > planned[14] + 1.0f && fabsf(saved[12] - planned[12]) < 0.05f &&
                   fabsf(saved[13] - planned[13]) < 0.05f;
    }
    ASSERT_TRUE(standing) << "stored at " << saved[12] << ", " << saved[13] << ", " << saved[14];
    // The turn is kept (the stored axes carry the basket's scale).
    EXPECT_NEAR(saved[0], 0.0f, 0.01f);
    EXPECT_GT(saved[1], 0.5f);
    program.stop();
    EXPECT_FALSE(program.running());

    startProgram();
    Sleep(4000);
    ASSERT_TRUE(program.quit(30000));
    float after[16] = {};
    ASSERT_TRUE(storedMatrix(after));
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(after[i], saved[i], 0.05f) << "element " << i;
    // The plant and the three objects a first start of this version adds (the two link panels
    // and the picture board), each once: the restart added none.
    EXPECT_EQ(readValue(L"DC Count"), (std::vector<uint8_t>{4, 0, 0, 0}));
    // The plant came back and was saved again: its name and fields as written, its matrix the
    // pose it settled in at the place it was given.
    const std::vector<uint8_t> written = plantRecord(), stored = readValue(L"DC001");
    ASSERT_EQ(written.size(), stored.size());
    const size_t matrixAt = 8, matrixEnd = matrixAt + 64;
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + matrixAt, stored.begin())) << "name";
    EXPECT_TRUE(std::equal(written.begin() + matrixEnd, written.end(), stored.begin() + matrixEnd))
        << "scale, kind, variant, stand, fixation and pot";
    float place[16] = {};
    memcpy(place, stored.data() + matrixAt, sizeof place);
    EXPECT_NEAR(2.5f, place[12], 0.5f);
    EXPECT_NEAR(-1.0f, place[13], 0.5f);
}

} // namespace

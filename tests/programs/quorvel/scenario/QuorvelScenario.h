// What the previous desktop's scenario suites share: the program's key, file and window class,
// temporary paths, its icons' "Icon %03i" records as stored under its key, the system's
// wallpaper, and frames of a running program.
#pragma once

#include "ScenarioSession.h"
#include "SyntheticInput.h"

#include <windows.h>

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvelScenario {

const wchar_t quorvelKey[] = L"Software\\Quorvel";
const wchar_t quorvelProgram[] = L"programs/quorvel/quorvel.exe";
const wchar_t quorvelClass[] = L"Quorvel Window Class";

// A first start's program data: the program's key removed with every value an earlier suite
// stored (layout, camera, basket, theme), then resetProgramData.
void freshProgramData(bool withLanguage);

// The name in the process's temporary folder.
std::wstring temporaryPath(const wchar_t* name);

// A value under the program's key; empty when it is missing.
std::vector<uint8_t> readValue(HKEY key, const wchar_t* name);

// One "Icon %03i" value as the program lays it out (this machine is little-endian).
struct Record
{
    std::wstring name;
    float m[16] = {};
    int32_t shown = 1;
    float scale = 0.85f;
    int32_t forced = 0;
    int32_t pinned = 0, side = 0;
    float point[3] = {};

    bool decode(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> encode() const;
    // The name's last path element is the file (case-insensitive).
    bool endsWith(const wchar_t* file) const;
};

// Stores the bytes as a REG_BINARY value under the program's key (made when missing).
void writeValue(const wchar_t* name, const std::vector<uint8_t>& bytes);

// "Icon 001" for 1.
std::wstring valueName(int number);

// The program's records with their numbers ("Icon Count" of them that decode).
std::vector<std::pair<int, Record>> storedRecords();

// The wallpaper the system shows. Wine keeps a change made without storing it (the program's)
// in a volatile key, which this process's SystemParametersInfo, having read the value once,
// does not read again.
std::wstring currentWallpaper();

// A frame also from a resting program: a command outside the menu's range only asks for a
// redraw, and the redraw serves the request. False (a failure added) when none came.
bool frameOf(ProgramProcess& program, Frame& frame);
// A frame once the room rests (icons landed, captions faded): two frames in a row alike.
bool restingFrame(ProgramProcess& program, Frame& frame);

} // namespace quorvelScenario

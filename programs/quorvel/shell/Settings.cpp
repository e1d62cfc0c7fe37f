// The options: their defaults, the registry values they are stored in, their setters'
// effects and the start-up load.
#include "shell/Settings.h"

#include "shell/Quorvel.h"
#include "shell/SettingsDialog.h"
#include "workspace/Icon.h"
#include "workspace/Wallpaper.h"

#include "platform/AudioDevice.h"
#include "platform/Registry.h"

#include <string.h>
#include <wchar.h>

// Keeps the program's options in memory and mirrors them in the registry as raw little-endian
// bytes. The constructor sets defaults, and load() replaces those for which a usable stored value
// exists, writing to the fields directly without running the setters. A setter changes the field,
// writes the registry value at once and, for some options, passes the new value on to the room,
// the icons, the wallpaper or the sound. A new option therefore needs a default, a read in load()
// and a setter that use the same value name. The caption font is derived from the current theme at
// the end of loading.
Settings* settings = nullptr;

// Shared by load() and setDisplayDevice, so both use the same value name.
const wchar_t Settings::displayDeviceValue[] = L"Display Device";

namespace {

// The buffer a text value is copied into before its first 260 units are stored.
const int textUnits = 262;
// 260 units of two bytes; readText uses the same size for its buffer.
const int storedTextBytes = 520;
// "Display Device" is read and written as its first 16 units.
const int displayDeviceBytes = 32;

// Null while there is no main object. The setters then still store their value and skip only the
// effect on the room.
Workspace* workspace()
{
    return quorvel ? &quorvel->workspace : nullptr;
}

} // namespace

// These defaults stay in force for values that are missing from the registry or have the wrong
// size, because readInt leaves its field alone in that case.
Settings::Settings()
    : dialog(nullptr), dialogFrame(nullptr), activateWallpaperWaitingTime(1), wallpaperWaitingTime(6),
      wallpaperKeystroke(0), shadow(1),
      takenInPointIllumination(0), roomCornerLighting(75), takenInPoint{70, 65}, fadeInFilenames(1),
      dynMousePointer(1), fadeInFilenamesDist(150), showNewVersion(1), sound(1), showShortcutIconArrows(1),
      throwIntoFolder(1), thumbFolder(1), thumbFile(1), antialiasing(0), bloom(1), selectionType(0),
      iconTextWidth(95), wallpaperMaxRes(256), wallpaperMaxSizeExtend(0), dayNightCycle(0),
      currentTheme(String(L"Current"), 0), font()
{
    // Without the main object the data folder is empty, and the three folders become relative
    // names.
    const String data = quorvel ? quorvel->getDataFolder() : String();
    themesFolder = data.concatText(L"Themes");
    themesTempFolder = data.concatText(L"Themes\\Temp");
    snapshotFolder = data.concatText(L"Snapshot");
    wcscpy(font.faceName, L"Tahoma");
    font.height = currentTheme.fontSize;
    font.flags = currentTheme.fontFlags;
}

Settings::~Settings()
{
    delete dialogFrame;
    clearThemeList();
    clearSnapshotList();
}

HKEY Settings::key()
{
    return quorvel ? quorvel->getRegistryKey() : nullptr;
}

// Shifting the bytes out fixes their order: 300 is stored as 2C 01 00 00. The cast to unsigned
// keeps negative values well defined, so -1 becomes four FF bytes.
void Settings::storeInt(const wchar_t* valueName, int32_t value)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    WinShell::setRegistryValue(key(), valueName, bytes, sizeof bytes, REG_BINARY);
}

// A value of another length counts as absent, and the caller's default survives. load() relies on
// this and ignores the result.
bool Settings::readInt(const wchar_t* valueName, int32_t& value)
{
    uint8_t bytes[4];
    if (WinShell::queryRegistryValue(key(), valueName, bytes, sizeof bytes) != 4)
        return false;
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    return true;
}

void Settings::storeText(const wchar_t* valueName, const String& text)
{
    uint8_t bytes[textUnits * 2] = {};
    // At most 261 units are copied, so the last of the 262 stays zero. Only the first 260 are
    // stored, so a text of 260 units or more is stored without its terminator; readText supplies
    // one.
    const int units = text.getLength() < textUnits - 1 ? text.getLength() : textUnits - 1;
    for (int i = 0; i < units; ++i) {
        const wchar_t c = *text.charAt(i);
        bytes[2 * i] = uint8_t(c);
        bytes[2 * i + 1] = uint8_t(uint16_t(c) >> 8);
    }
    WinShell::setRegistryValue(key(), valueName, bytes, storedTextBytes, REG_BINARY);
}

// An empty value is treated like a missing one: the result is false and text keeps its content.
bool Settings::readText(const wchar_t* valueName, String& text)
{
    uint8_t bytes[storedTextBytes];
    const int read = WinShell::queryRegistryValue(key(), valueName, bytes, sizeof bytes);
    if (read <= 0)
        return false;
    // One unit more than can be read, all zero, so the text is terminated even when the stored
    // bytes contain no zero.
    wchar_t units[storedTextBytes / 2 + 1] = {};
    // Stops before a lone last byte, so an odd length loses that half unit.
    for (int i = 0; i + 1 < read; i += 2)
        units[i / 2] = wchar_t(bytes[i] | bytes[i + 1] << 8);
    text = String(units);
    return true;
}

// The value is taken as given, without a range check. The field is set first and holds the new
// value whatever becomes of the registry write.
void Settings::setIntValue(const wchar_t* valueName, int32_t& field, int32_t value)
{
    field = value;
    storeInt(valueName, value);
}

String Settings::themeNameOfCommandLine(const wchar_t* commandLine)
{
    if (!commandLine)
        return String();
    // The search is case-sensitive, so ".TME" is not found and the result is empty.
    const wchar_t* end = wcsstr(commandLine, L".tme");
    if (!end)
        return String();
    // The file name: after the last separator or quote before ".tme", or blank outside quotes.
    int quotes = 0;
    // An odd number of quotes before ".tme" means that the name lies inside a quoted part.
    for (const wchar_t* c = commandLine; c < end; ++c)
        quotes += *c == L'"';
    // Inside quotes a blank belongs to the name. With "C:\My Themes\Blue Sky.tme" in quotes, one
    // quote is counted and the walk back stops at the backslash, giving Blue Sky. The same path
    // without quotes stops at the blank and gives Sky.
    const wchar_t* stops = quotes % 2 ? L"\\/\"" : L"\\/\" ";
    const wchar_t* start = end;
    while (start > commandLine && !wcschr(stops, start[-1]))
        --start;
    String name;
    name.assignCounted(int(end - start), start);
    return name;
}

// Assigns the option fields directly, so reading them writes nothing back and passes nothing on to
// the scene. The order matters at the end, where the font is copied from the theme that loadThemes
// made current.
void Settings::load(const wchar_t* commandLine)
{
    const String themeName = themeNameOfCommandLine(commandLine);
    readInt(L"Activate Wallpaper Waiting Time", activateWallpaperWaitingTime);
    readInt(L"Wallpaper Waiting Time", wallpaperWaitingTime);
    readInt(L"Wallpaper Keystroke", wallpaperKeystroke);
    readInt(L"Shadow", shadow);
    readInt(L"RoomCornerLighting", roomCornerLighting);
    uint8_t point[8];
    // Both coordinates are taken together or not at all: unless exactly 8 bytes are read, the
    // default 70, 65 remains.
    if (WinShell::queryRegistryValue(key(), L"TakenInPoint", point, sizeof point) == 8)
        for (int i = 0; i < 2; ++i)
            takenInPoint[i] = int32_t(uint32_t(point[4 * i]) | uint32_t(point[4 * i + 1]) << 8 |
                                      uint32_t(point[4 * i + 2]) << 16 | uint32_t(point[4 * i + 3]) << 24);
    readInt(L"TakenInPoint Illumination", takenInPointIllumination);
    readInt(L"FadeInFilenames", fadeInFilenames);
    readInt(L"FadeInFilenamesDist", fadeInFilenamesDist);
    readInt(L"DynMousePointer", dynMousePointer);
    readInt(L"ShowNewVersion", showNewVersion);
    systemIcons.refresh();
    // Clears the change flag that the first refresh may have set, so the start-up read does not
    // count as a change.
    systemIcons.takeChanged();
    readInt(L"Sound", sound);
    readInt(L"ShowShortcutIconArrows", showShortcutIconArrows);
    readInt(L"ThrowIntoFolder", throwIntoFolder);
    readInt(L"ThumbFolder", thumbFolder);
    readInt(L"ThumbFile", thumbFile);
    uint8_t device[textUnits * 2] = {};
    const int read = WinShell::queryRegistryValue(key(), displayDeviceValue, device, displayDeviceBytes);
    if (read > 0) {
        // 17 units for at most 16 read, so the name is terminated even when it fills the stored 32
        // bytes.
        wchar_t units[displayDeviceBytes / 2 + 1] = {};
        for (int i = 0; i + 1 < read; i += 2)
            units[i / 2] = wchar_t(device[i] | device[i + 1] << 8);
        displayDevice = String(units);
    }
    readInt(L"Antialiasing", antialiasing);
    readInt(L"Bloom", bloom);
    readInt(L"SelectionType", selectionType);
    readInt(L"IconTextWidth", iconTextWidth);
    readInt(L"WallpaperMaxRes", wallpaperMaxRes);
    readInt(L"WallpaperMaxSizeExtend", wallpaperMaxSizeExtend);
    readInt(L"DayNightCycle", dayNightCycle);
    loadThemes(themeName);
    loadSnapshots();
    migrateOldFolders();
    // wcsncpy adds no zero when the name has 31 units or more, so the last unit is set separately.
    // Longer names are cut.
    wcsncpy(font.faceName, currentTheme.fontName.getText(), 31);
    font.faceName[31] = 0;
    font.height = currentTheme.fontSize;
    font.flags = currentTheme.fontFlags;
}

// Changes only the field and the registry value, as do the other setters without further lines.
void Settings::setActivateWallpaperWaitingTime(int32_t value)
{
    setIntValue(L"Activate Wallpaper Waiting Time", activateWallpaperWaitingTime, value);
}

void Settings::setWallpaperWaitingTime(int32_t value)
{
    setIntValue(L"Wallpaper Waiting Time", wallpaperWaitingTime, value);
}

void Settings::setWallpaperKeystroke(int32_t value)
{
    setIntValue(L"Wallpaper Keystroke", wallpaperKeystroke, value);
}

// The room is told after the value is stored, and only if there is one; the same holds for the
// other lighting setters.
void Settings::setShadow(int32_t value)
{
    setIntValue(L"Shadow", shadow, value);
    if (Workspace* room = workspace())
        room->surface.setShadow(value);
}

void Settings::setTakenInPointIllumination(int32_t value)
{
    setIntValue(L"TakenInPoint Illumination", takenInPointIllumination, value);
    if (Workspace* room = workspace())
        room->surface.setTakenInLight(value);
}

void Settings::setRoomCornerLighting(int32_t value)
{
    setIntValue(L"RoomCornerLighting", roomCornerLighting, value);
    if (Workspace* room = workspace())
        room->surface.setCornerLighting(value, 0);
}

void Settings::setTakenInPoint(const intvec2d& point)
{
    takenInPoint[0] = point.x;
    takenInPoint[1] = point.y;
    uint8_t bytes[8];
    // i / 4 picks the coordinate and i % 4 its byte, the layout load() reads: 70, 65 becomes 46 00
    // 00 00 41 00 00 00.
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(uint32_t(takenInPoint[i / 4]) >> (8 * (i % 4)));
    WinShell::setRegistryValue(key(), L"TakenInPoint", bytes, sizeof bytes, REG_BINARY);
    TakenInPoint& taken = TakenInPoint::instance();
    taken.setPoint(point.x, point.y);
    // The point's light follows it.
    if (Workspace* room = workspace())
        room->surface.takenInPoint = vec3d(taken.point.x, taken.point.y, room->surface.takenInPoint.z);
}

// Icon holds its own copy of this option, so changing the field alone would leave the icons with
// the old value.
void Settings::setFadeInFilenames(int32_t value)
{
    setIntValue(L"FadeInFilenames", fadeInFilenames, value);
    Icon::fadeInFilenames = value;
}

void Settings::setDynMousePointer(int32_t value)
{
    setIntValue(L"DynMousePointer", dynMousePointer, value);
    Icon::dynamicPointer = value;
    // The arrow until the pointer moves again.
    if (quorvel)
        quorvel->setCursor(1);
}

void Settings::setFadeInFilenamesDist(int32_t value)
{
    setIntValue(L"FadeInFilenamesDist", fadeInFilenamesDist, value);
    Icon::fadeInDistance = float(value);
}

void Settings::setShowNewVersion(int32_t value)
{
    setIntValue(L"ShowNewVersion", showNewVersion, value);
}

// The number is stored unchanged, but the audio only learns on or off: any value other than 0
// turns it on.
void Settings::setSound(int32_t value)
{
    setIntValue(L"Sound", sound, value);
    Audio::instance.setActive(value != 0);
}

void Settings::setShowShortcutIconArrows(int32_t value)
{
    setIntValue(L"ShowShortcutIconArrows", showShortcutIconArrows, value);
    Icon::shortcutArrows = value;
    // Comes after the flag is set, so that the refresh works with the new value.
    Icon::Style::refreshIcons(true);
}

void Settings::setThrowIntoFolder(int32_t value)
{
    setIntValue(L"ThrowIntoFolder", throwIntoFolder, value);
}

void Settings::setThumbFolder(int32_t value)
{
    setIntValue(L"ThumbFolder", thumbFolder, value);
}

void Settings::setThumbFile(int32_t value)
{
    setIntValue(L"ThumbFile", thumbFile, value);
}

// The field keeps the full name, but only its first 16 units reach the registry, so a longer name
// comes back shortened at the next load. "Multimonitor" has 12 units and fills 24 of the 32 bytes;
// the rest are zero.
void Settings::setDisplayDevice(const String& name)
{
    displayDevice = name;
    uint8_t bytes[textUnits * 2] = {};
    const int units = name.getLength() < textUnits - 1 ? name.getLength() : textUnits - 1;
    for (int i = 0; i < units; ++i) {
        bytes[2 * i] = uint8_t(*name.charAt(i));
        bytes[2 * i + 1] = uint8_t(uint16_t(*name.charAt(i)) >> 8);
    }
    WinShell::setRegistryValue(key(), displayDeviceValue, bytes, displayDeviceBytes, REG_BINARY);
}

void Settings::setAntialiasing(int32_t value)
{
    setIntValue(L"Antialiasing", antialiasing, value);
}

void Settings::setBloom(int32_t value)
{
    setIntValue(L"Bloom", bloom, value);
}

// The type is set on the Selection class as a whole, so no workspace is needed for it to take
// effect.
void Settings::setSelectionType(int32_t value)
{
    setIntValue(L"SelectionType", selectionType, value);
    Workspace::Selection::setType(value);
}

void Settings::setIconTextWidth(int32_t value)
{
    setIntValue(L"IconTextWidth", iconTextWidth, value);
    Icon::captionWidth = value;
}

void Settings::setWallpaperMaxRes(int32_t value)
{
    setIntValue(L"WallpaperMaxRes", wallpaperMaxRes, value);
    Wallpaper::setMaxResolution(value);
}

// The registry keeps the number, while Wallpaper receives only whether it differs from 0.
void Settings::setWallpaperMaxSizeExtend(int32_t value)
{
    setIntValue(L"WallpaperMaxSizeExtend", wallpaperMaxSizeExtend, value);
    Wallpaper::setMaxSizeExtend(value != 0);
}

void Settings::setDayNightCycle(int32_t value)
{
    setIntValue(L"DayNightCycle", dayNightCycle, value);
}

// The global settings and their file.
#include "base/GlobalSettings.h"

#include "base/ProgramHost.h"
#include "base/TaggedRecord.h"

#include "core/File.h"
#include "platform/AudioDevice.h"

#include <commctrl.h>
#include <float.h>

using namespace TaggedRecord;

// Holds the program's preferences and moves them to and from a tagged file. One table, indexed by
// tag minus one, drives both writing and reading, so the two cannot disagree about a value's type.
// Loading overwrites the constructor's defaults one value at a time, and saving goes through a
// temporary file. Changed values reach the sound device and the global hot key when apply is
// called.
GlobalSettings* globalSettings = nullptr;

const wchar_t GlobalSettings::fileName[] = L"mkor_bgJ666l8c.jyd";
const float GlobalSettings::unsetCoordinate = -FLT_MAX;

BOOL(WINAPI* GlobalSettings::registerHotKey)(HWND, int, UINT, UINT) = RegisterHotKey;
BOOL(WINAPI* GlobalSettings::unregisterHotKey)(HWND, int) = UnregisterHotKey;

namespace {

// Tells how a tag's value is stored. Kinds other than kindInt are tied to fixed members in the
// switches of writeTo and readFrom, so a second float, text or hot key tag would need changes
// there.
enum Kind { kindInt, kindFloat, kindCamera, kindText, kindHotKey };

// intField is a pointer to member, used with this->* and filled for kindInt alone; it is null for
// the other kinds and must not be followed there.
struct Field
{
    Kind kind;
    int32_t GlobalSettings::*intField;
};

// Tags 1 to 35 in order.
const Field fields[GlobalSettings::lastTag] = {
    {kindInt, &GlobalSettings::wallpaperOnIdle},
    {kindInt, &GlobalSettings::wallpaperOnSpaceKey},
    {kindInt, &GlobalSettings::wallpaperIdleSeconds},
    {kindInt, &GlobalSettings::spareTag4},
    {kindInt, &GlobalSettings::spareTag5},
    {kindInt, &GlobalSettings::dynMouseCursor},
    {kindInt, &GlobalSettings::filenamesFadeIn},
    {kindInt, &GlobalSettings::news},
    {kindInt, &GlobalSettings::soundOutput},
    {kindInt, &GlobalSettings::shortcutIcons},
    {kindInt, &GlobalSettings::throwIntoFolder},
    {kindInt, &GlobalSettings::picPreviewFolder},
    {kindInt, &GlobalSettings::picPreviewFile},
    {kindInt, &GlobalSettings::antialiasing},
    {kindInt, &GlobalSettings::bloom},
    {kindInt, &GlobalSettings::reflection},
    {kindInt, &GlobalSettings::shadow},
    {kindInt, &GlobalSettings::performanceMode},
    {kindInt, &GlobalSettings::framerate},
    {kindInt, &GlobalSettings::filenameSensitivity},
    {kindInt, &GlobalSettings::filenameTextWidth},
    {kindInt, &GlobalSettings::selectionMode},
    {kindInt, &GlobalSettings::spareTag23},
    {kindCamera, nullptr},
    {kindCamera, nullptr},
    {kindText, nullptr},
    {kindInt, &GlobalSettings::subFolderVirtualSpace},
    {kindInt, &GlobalSettings::wallAlignToGrid},
    {kindInt, &GlobalSettings::shadowOnObjects},
    {kindFloat, nullptr},
    {kindInt, &GlobalSettings::menuBarPosition},
    {kindInt, &GlobalSettings::quickGuide},
    {kindHotKey, nullptr},
    {kindInt, &GlobalSettings::beginnerHelpTooltips},
    {kindInt, &GlobalSettings::showDesktopBackground},
};

bool writeCamera(FileInterface& file, const GlobalSettings::CameraPosition& position)
{
    return writeFloat(file, position.angle1) && writeFloat(file, position.angle2) && writeFloat(file, position.x) &&
           writeFloat(file, position.y) && writeFloat(file, position.z);
}

// position changes only when all 20 bytes were there.
bool readCamera(FileInterface& file, GlobalSettings::CameraPosition& position)
{
    float values[5];
    // Five floats of 4 bytes. The length is tested first and the values are read into a local
    // array, so a cut-off file cannot leave half a position.
    if (TaggedRecord::bytesLeft(file) < 20 || !readFloats(file, values, 5))
        return false;
    position = {values[0], values[1], values[2], values[3], values[4]};
    return true;
}

} // namespace

// The initial values are what a setting keeps when the file has no tag for it. Without a
// ProgramHost filePath stays empty, and load and save then do nothing.
GlobalSettings::GlobalSettings()
    : wallpaperOnIdle(1), wallpaperOnSpaceKey(0), spareTag4(0), filenamesFadeIn(1), dynMouseCursor(1), news(1),
      soundOutput(1), shortcutIcons(1), throwIntoFolder(1), picPreviewFolder(1), picPreviewFile(1), antialiasing(2),
      bloom(1), reflection(1), shadowOnObjects(0), quickGuide(1), shadow(3), performanceMode(0), framerate(9),
      wallpaperIdleSeconds(30), spareTag5(256), filenameSensitivity(250), filenameTextWidth(95), spareTag23(1),
      selectionMode(0), userCameraPosition1{0.0f, 0.0f, unsetCoordinate, unsetCoordinate, unsetCoordinate},
      userCameraPosition2{0.0f, 0.0f, unsetCoordinate, unsetCoordinate, unsetCoordinate}, subFolderVirtualSpace(1),
      wallAlignToGrid(1), beginnerHelpTooltips(1), showDesktopBackground(0), cameraVelocity(0.025f),
      menuBarPosition(0), hotKey(594)
{
    if (ProgramHost::instance)
        filePath = ProgramHost::instance->getAppDataFolder().concatText(fileName);
}

bool GlobalSettings::isSet(const CameraPosition& position)
{
    // One unset coordinate is enough to make the whole position unset; the angles play no part.
    return position.x != unsetCoordinate && position.y != unsetCoordinate && position.z != unsetCoordinate;
}

float GlobalSettings::shadowSoftness() const
{
    return shadow == 2 ? 1.0f : shadow == 3 ? 1.9f : 0.0f;
}

// The layout is four version characters, then 35 pairs of int32 tag and value, then the tag 0.
// After the first failed write ok stays false, the loop ends and the end tag is left out.
bool GlobalSettings::writeTo(FileInterface& file) const
{
    bool ok = file.write("v1.0", 4) == 4;
    for (int32_t tag = 1; tag <= lastTag && ok; ++tag) {
        // Tags begin at 1 and the table at 0, so tag 24 uses entry 23, the first camera entry. A
        // new setting belongs at the table's end, together with a higher lastTag, or the tags of
        // existing files would change their meaning.
        const Field& field = fields[tag - 1];
        ok = writeInt(file, tag);
        switch (field.kind) {
        case kindInt: ok = ok && writeInt(file, this->*field.intField); break;
        case kindFloat: ok = ok && writeFloat(file, cameraVelocity); break;
        case kindCamera: ok = ok && writeCamera(file, tag == 24 ? userCameraPosition1 : userCameraPosition2); break;
        case kindText: ok = ok && lastNewsId.writeTo(file, 0); break;
        case kindHotKey: ok = ok && writeUint16(file, hotKey); break;
        }
    }
    return ok && writeInt(file, 0);
}

// Tags may come in any order or be absent, since each value is stored as soon as its tag is read.
void GlobalSettings::readFrom(FileInterface& file)
{
    // The four characters must be there, but their text is not compared.
    char version[4];
    if (file.read(version, 4) != 4)
        return;
    int32_t tag;
    while (readInt(file, tag) && tag != 0) {
        if (tag < 1 || tag > lastTag)
            continue;
        const Field& field = fields[tag - 1];
        bool ok = true;
        switch (field.kind) {
        case kindInt: ok = readInt(file, this->*field.intField); break;
        case kindFloat: ok = readFloat(file, cameraVelocity); break;
        case kindCamera: ok = readCamera(file, tag == 24 ? userCameraPosition1 : userCameraPosition2); break;
        // The count is checked against the bytes left by the text reader.
        case kindText: ok = lastNewsId.readFrom(file, 0); break;
        case kindHotKey: ok = readUint16(file, hotKey); break;
        }
        // After a failed value the position in the file can no longer be relied on, so reading
        // ends; values read before it are kept.
        if (!ok)
            return;
    }
}

void GlobalSettings::load()
{
    if (filePath.isEmpty())
        return;
    File file(filePath, false, true, true);
    if (!file.isOpen()) {
        file.close();
        save();
        return;
    }
    readFrom(file);
    file.close();
}

bool GlobalSettings::save()
{
    if (filePath.isEmpty())
        return false;
    // The temporary file lies beside the real one, so the move below is a rename within one
    // folder.
    const String temporary = filePath.concatText(L".tmp");
    File file(temporary, true, true, false);
    if (!file.isOpen()) {
        file.close();
        return false;
    }
    // The order matters: the data is committed and the file closed before the move, as an open
    // handle could block the rename. The old file is not touched until the new one is complete.
    const bool written = writeTo(file) && file.commit();
    file.close();
    if (!written || !MoveFileExW(temporary.getText(), filePath.getText(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.getText());
        return false;
    }
    return true;
}

// The two sets of flags cannot be copied over as they are: HOTKEYF_SHIFT is 1 and MOD_SHIFT is 4,
// while for Alt it is the reverse. The default 594 is 0x0252: the high byte 2 is HOTKEYF_CONTROL
// and gives MOD_CONTROL, and the low byte 0x52 is the key.
UINT GlobalSettings::hotKeyModifiers(uint16_t hotKey)
{
    const unsigned flags = hotKey >> 8;
    UINT modifiers = 0;
    if (flags & HOTKEYF_SHIFT)
        modifiers |= MOD_SHIFT;
    if (flags & HOTKEYF_CONTROL)
        modifiers |= MOD_CONTROL;
    if (flags & HOTKEYF_ALT)
        modifiers |= MOD_ALT;
    return modifiers;
}

void GlobalSettings::apply()
{
    Audio::instance.setActive(soundOutput != 0);
    // The old registration goes first so that id 1 is free for the new key. With a null window the
    // hot key belongs to the calling thread and WM_HOTKEY arrives in its message queue, so apply
    // should be called on the same thread each time.
    unregisterHotKey(nullptr, 1);
    registerHotKey(nullptr, 1, hotKeyModifiers(hotKey), hotKey & 0xFF);
}

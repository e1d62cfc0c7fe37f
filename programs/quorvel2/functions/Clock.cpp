// The clock's definition: its payload, the hands' angles and pivot, the editor's hands, and
// the alarm's own sound.
#include "functions/Clock.h"

#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "functions/FunctionHost.h"
#include "functions/FunctionRecords.h"

#include "core/FileArray.h"
#include "core/File.h"
#include "core/LineSegment.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"
#include "render/DebugDraw.h"
#include "render/Device.h"

#include <new>

using namespace FunctionRecords;

// Holds the design that placed clocks share: hands, pivot, scale, digit colour and the alarm's
// light and sound. Whoever changes handsScale or handsOffset must call updateHandMatrix
// afterwards, or handTransform keeps using the old values. The alarm's sound object reads
// soundData in place, so it is released before those bytes are replaced, as read and
// useDefaultSound do. A hand is picked in two steps: the dialog sets selectingHand, then
// assignHand stores the mesh and ends the pick.
typedef class DecoManager::Functions::Clock ClockDefinition;

namespace {

// The open dialog's filter of WAV and Ogg files.
const int soundFilter = 7;

} // namespace

namespace {

Audio::File* hostAlarmSound()
{
    return FunctionHost::instance ? FunctionHost::instance->getAlarmSound() : nullptr;
}

} // namespace

Audio::File* (*ClockDefinition::builtInSound)() = hostAlarmSound;

ClockDefinition::Alarm::Alarm()
    : lightOffset(0.48f, 0.125f, 0.0f), lightScale(1.0f), lightOn(0), defaultSound(1), soundType(0), soundData(4096),
      soundFile(nullptr)
{
}

ClockDefinition::Alarm::~Alarm()
{
    releaseSoundFile();
}

void ClockDefinition::Alarm::releaseSoundFile()
{
    if (!soundFile)
        return;
    // Sounds still playing the data are stopped before it goes.
    Audio::SoundData::release(soundFile);
    // Deleting the record leaves soundData alone, so getSoundFile can build a new one from the
    // same bytes later.
    delete soundFile;
    soundFile = nullptr;
}

Audio::File* ClockDefinition::Alarm::getSoundFile()
{
    if (defaultSound)
        return builtInSound ? builtInSound() : nullptr;
    if (!soundFile && soundData.size() > 0) {
        // The loaded data reads the bytes in place; they stay the definition's.
        soundData.seek(0, 0);
        soundFile = new (std::nothrow) Audio::File(&soundData, soundType, soundName, false);
    }
    return soundFile;
}

void ClockDefinition::Alarm::useDefaultSound()
{
    // The release comes before the clear because the sound object still points into soundData.
    releaseSoundFile();
    soundData.clear();
    soundType = 0;
    defaultSound = 1;
}

bool ClockDefinition::Alarm::chooseSoundFile(HWND dialog)
{
    // Selecting the built-in sound first means that each early return below leaves a valid choice.
    // It also means that a cancelled dialog drops the own sound chosen earlier.
    useDefaultSound();
    if (!IsWindow(dialog))
        return false;
    String path;
    if (!DialogTools::askOpenFile(nullptr, path, dialog, soundFilter, nullptr))
        return false;
    ::File file(path, false, true, true);
    if (!file.isOpen() || !soundData.assignFromFile(file)) {
        // A failed read may have left part of the file behind, and getSoundFile would take any
        // bytes for a sound.
        soundData.clear();
        return false;
    }
    soundType = Audio::File::typeFromExtension(path);
    defaultSound = 0;
    return true;
}

String ClockDefinition::makeSoundName(const Functions* block)
{
    const Package* package = block ? block->owner : nullptr;
    String name = package ? (package->getPath().isEmpty() ? package->getName() : package->getPath()) : String();
    // The package's own, never shared with another package's sound of the same kind.
    wchar_t self[32];
    // Without a package the name would be the same for all blocks, so the block's address is
    // appended to keep their sounds apart.
    swprintf(self, 32, L"|%p", static_cast<const void*>(block));
    return name.concatText(L"|Clock|AlarmSound|0").concatText(package ? L"" : self);
}

ClockDefinition::Clock(Functions* block)
    : owner(block), type(analog), handsScale(1.0f), digitsColour(Color::ColorARGB(255, 20, 20, 20)),
      hands{nullptr, nullptr, nullptr}, previewInstance(nullptr), selectingHand(noHand)
{
    alarm.soundName = makeSoundName(block);
    static const int handsOffsetTrackbars[3] = {1066, 1067, 1068};
    static const int lightOffsetTrackbars[3] = {1071, 1074, 1077};
    handsOffsetEditor.init(400, handsOffsetTrackbars, &handsOffset, 1069, 2, -2.0f, 2.0f, true);
    lightOffsetEditor.init(200, lightOffsetTrackbars, &alarm.lightOffset, 1078, 2, -2.0f, 2.0f, true);
    handsScaleEditor.init(490, &handsScale, 1070, 1010, 2, 0.1f, 5.0f, true);
    lightScaleEditor.init(100, &alarm.lightScale, 1079, 1011, 2, 0.1f, 5.0f, true);
}

ClockDefinition::~Clock()
{
    // The window goes while the members and this class's dialogProc still exist, since
    // DestroyWindow sends WM_DESTROY before it returns.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

bool ClockDefinition::write(FileInterface& file)
{
    // The payload is a run of tags, each followed by its value and closed by tag 0. The first
    // failed write turns ok false and skips the rest. Hands 0, 1 and 2 take tags 2, 3 and 4.
    bool ok = writeInt(file, 1) && writeInt(file, type);
    for (int32_t i = 0; i < handCount; ++i)
        ok = ok && writeInt(file, 2 + i) && writeMesh(file, hands[i]);
    ok = ok && writeInt(file, 5) && writeVec(file, handsOffset) && writeInt(file, 6) && writeFloat(file, handsScale);
    ok = ok && writeInt(file, 7) && writeInt(file, alarm.lightOn) && writeInt(file, 8) &&
         writeVec(file, alarm.lightOffset) && writeInt(file, 9) && writeFloat(file, alarm.lightScale);
    ok = ok && writeInt(file, 10) && writeInt(file, alarm.defaultSound) && writeInt(file, 11);
    // Tag 10 has to precede tag 11: read decides from defaultSound whether sound data follows, and
    // expecting it wrongly would misread the tags after it.
    if (alarm.defaultSound == 0)
        ok = ok && writeSound(file, alarm.soundType, alarm.soundData);
    return ok && writeInt(file, 12) && writeColor(file, digitsColour) && writeInt(file, 0);
}

bool ClockDefinition::read(FileInterface& file)
{
    alarm.releaseSoundFile();
    bool ok = readPayload(file, [&](int32_t tag) {
        switch (tag) {
        case 1: return readInt(file, type);
        case 2:
        case 3:
        case 4: return readMesh(file, *owner, hands[tag - 2]);
        case 5: return readVec(file, handsOffset);
        case 6: return readFloat(file, handsScale);
        case 7: return readInt(file, alarm.lightOn);
        case 8: return readVec(file, alarm.lightOffset);
        case 9: return readFloat(file, alarm.lightScale);
        case 10: return readInt(file, alarm.defaultSound);
        case 11: return alarm.defaultSound != 0 || readSound(file, alarm.soundType, alarm.soundData);
        case 12: return readColor(file, digitsColour);
        default: return true;
        }
    });
    alarm.soundName = makeSoundName(owner);
    // The matrix is not stored, so it is derived again from the scale and offset just read.
    updateHandMatrix();
    return ok;
}

void ClockDefinition::onMeshRemoved(Mesh* mesh)
{
    forgetMesh(hands, handCount, mesh);
}

bool ClockDefinition::isHand(const Mesh* mesh) const
{
    // Unassigned hands are null, so the test on mesh keeps a null argument from matching them.
    for (const Mesh* hand : hands)
        if (mesh && hand == mesh)
            return true;
    return false;
}

void ClockDefinition::assignHand(Mesh* mesh)
{
    // noHand equals handCount, so this range check also turns away a mesh picked while no hand is
    // waiting.
    if (selectingHand < 0 || selectingHand >= handCount)
        return;
    // drawEditorHands will no longer update the replaced mesh, which would otherwise stay frozen
    // at its last angle.
    if (hands[selectingHand])
        hands[selectingHand]->editorTransform.setIdentity();
    // One mesh cannot turn at two speeds, so it is taken from any other hand that holds it.
    for (int i = 0; i < handCount; ++i)
        if (i != selectingHand && hands[i] == mesh)
            hands[i] = nullptr;
    hands[selectingHand] = mesh;
    selectingHand = noHand;
    if (hwnd && IsWindow(hwnd))
        refreshControls();
}

void ClockDefinition::updateHandMatrix()
{
    // Only the diagonal and the translation are written here; the remaining elements keep their
    // values from construction.
    handMatrix.m11 = handMatrix.m22 = handMatrix.m33 = handsScale;
    handMatrix.m41 = handsOffset.x;
    handMatrix.m42 = handsOffset.y;
    handMatrix.m43 = handsOffset.z;
}

// At 3:30:00 the hour hand gets -(12600 / 120) = -105 degrees, the minute hand -180 and the second
// hand 0. Hours from 12 up need no reduction: 15:30 gives -465, the same position one full turn
// further.
void ClockDefinition::handAngles(int hour, int minute, int second, float angles[handCount])
{
    // Single-precision factors: the hour hand turns a 120th of a degree per second.
    angles[hourHand] = -float(second + 60 * minute + 3600 * hour) * 0.008333334f;
    angles[minuteHand] = -float(second + 60 * minute) * 0.1f;
    angles[secondHand] = -6.0f * float(second);
}

matrix3d ClockDefinition::handTransform(float degrees) const
{
    matrix3d rotation;
    rotation.setRotationZ(degrees);
    matrix3d out;
    // The rotation comes first, so the hand turns about its mesh's own origin and is then scaled
    // and moved to the pivot.
    return out.multiply(rotation, handMatrix);
}

void ClockDefinition::drawEditorHands()
{
    if (type != analog)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    float angles[handCount];
    handAngles(now.wHour, now.wMinute, now.wSecond, angles);
    static const vec3d reach[handCount] = {vec3d(0.0f, 0.6f, 0.0f), vec3d(0.0f, 1.0f, 0.0f), vec3d(0.0f, 0.9f, 0.0f)};
    static const uint32_t colours[handCount] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    for (int i = 0; i < handCount; ++i) {
        if (hands[i]) {
            hands[i]->editorTransform = handTransform(angles[i]);
            continue;
        }
        // Assigned hands have been turned by now even without a device; only the lines need one.
        if (!D3D::getDevice())
            continue;
        matrix3d turn;
        turn.setRotationZ(angles[i]);
        vec3d start, end, tip;
        vec3d::transform(start, handsOffset, turn);
        vec3d::plus(tip, handsOffset, reach[i]);
        vec3d::transform(end, tip, turn);
        LineSegment line;
        D3D::draw(line.set(start, end), Color::fromARGB(colours[i]));
    }
}

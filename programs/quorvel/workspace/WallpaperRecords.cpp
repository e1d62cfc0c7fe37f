// The wallpaper frames' registry records, written and read field by field.
#include "workspace/Wallpaper.h"

#include "platform/Registry.h"
#include "workspace/RecordBytes.h"

#include <string.h>

namespace {

// Turns wallpaper frames into flat byte records in the registry and back. Saving runs from a
// frame's getters through takeFrom and encode to one binary value per frame, numbered from 1, with
// the frame count written last. Loading runs through decode and applyTo, but remakes only record
// 1, using the Maker the caller passes in. Nothing in a record names its fields, so encode and
// decode must keep the same field order.
const wchar_t* const countValue = L"WP Count";

using namespace RecordBytes;

} // namespace

Wallpaper::Data::Data() : main(0), follow(0), flyTarget(0), cycle(0), interval(0)
{
}

String Wallpaper::Data::valueName(int number)
{
    // The widest int takes 11 characters, so "WP", the number and the terminator need at most 14
    // of the 16 units.
    wchar_t text[16];
    wsprintfW(text, L"WP%03i", number);
    return String(text);
}

std::vector<uint8_t> Wallpaper::Data::encode() const
{
    std::vector<uint8_t> out;
    putCountedName(out, name);
    const int pathUnits = path.getLength();
    putInt32(out, pathUnits);
    for (int i = 0; i < pathUnits; ++i) {
        // The low byte goes first, as decode expects: unit 0x0416 is stored as 0x16, 0x04.
        const uint16_t unit = uint16_t(path.getText()[i]);
        out.push_back(uint8_t(unit));
        out.push_back(uint8_t(unit >> 8));
    }
    putInt32(out, main);
    putInt32(out, follow);
    putInt32(out, flyTarget);
    putInt32(out, cycle);
    putInt32(out, interval);
    return out;
}

bool Wallpaper::Data::decode(const uint8_t* bytes, int size)
{
    *this = Data();
    Reader in{bytes, size < 0 ? 0 : size};
    if (!in.countedName(name))
        return false;
    const int32_t n2 = in.int32();
    // Halving the bytes left, rather than doubling n2, keeps a huge stored length from
    // overflowing. With 10 bytes left, 5 units pass and 6 are refused.
    if (n2 < 0 || n2 > in.left / 2)
        return false;
    // The extra zero unit ends the text, because String receives only a pointer and no length.
    std::vector<wchar_t> wide(size_t(n2) + 1, 0);
    for (int i = 0; i < n2; ++i)
        wide[size_t(i)] = wchar_t(uint16_t(in.at[2 * i] | in.at[2 * i + 1] << 8));
    path = String(wide.data());
    in.skip(2 * n2);
    main = in.int32();
    follow = in.int32();
    flyTarget = in.int32();
    cycle = in.int32();
    interval = in.int32();
    return true;
}

void Wallpaper::Data::takeFrom(const Wallpaper& frame)
{
    name = frame.getName();
    path = frame.getPicturePath();
    main = frame.isMain() ? 1 : 0;
    follow = frame.followsWindows() ? 1 : 0;
    flyTarget = frame.isFlyTarget() ? 1 : 0;
    cycle = frame.cycles() ? 1 : 0;
    interval = frame.getCycleInterval();
}

void Wallpaper::Data::applyTo(Wallpaper& frame) const
{
    frame.setMain(main != 0);
    frame.setFollowWindows(follow != 0);
    frame.setFlyTarget(flyTarget != 0);
    frame.setCycle(cycle != 0);
    frame.setCycleInterval(interval);
}

bool Wallpaper::Data::save(const Wallpaper& frame, HKEY key, int number)
{
    Data record;
    record.takeFrom(frame);
    return store(record, key, number);
}

bool Wallpaper::Data::store(const Data& record, HKEY key, int number)
{
    const std::vector<uint8_t> bytes = record.encode();
    const String value = valueName(number);
    // A record takes 28 + N1 + 2 x N2 bytes. With a 16-character name such as "[WALLPAPER_0001]",
    // a path of 263 units gives exactly 570 and still fits.
    if (int(bytes.size()) > recordLimit) {
        // A cut record would restore another picture: none is kept rather than a stale one.
        RegDeleteValueW(key, value.getText());
        return false;
    }
    WinShell::setRegistryValue(key, value.getText(), bytes.data(), DWORD(bytes.size()), REG_BINARY);
    return true;
}

bool Wallpaper::Data::load(HKEY key, int number)
{
    *this = Data();
    uint8_t buffer[recordLimit];
    const int got = WinShell::queryRegistryValue(key, valueName(number).getText(), buffer, sizeof buffer);
    if (got <= 0)
        return false;
    return decode(buffer, got);
}

int Wallpaper::Data::saveAll(HKEY key, const std::vector<QVEntity*>& objects)
{
    int32_t count = 0;
    // The number advances even when save refuses a record, so a second frame that is too long
    // leaves WP002 absent while the third is still WP003 and the count is 3.
    for (QVEntity* object : objects)
        if (object && object->isWallpaper())
            save(*static_cast<Wallpaper*>(object), key, ++count);
    WinShell::setRegistryValue(key, countValue, &count, sizeof count, REG_BINARY);
    return count;
}

void Wallpaper::Data::loadAll(HKEY key, float programVersion, Maker& maker)
{
    float stored = 0.0f;
    // A missing value or one of another size counts as version 0.
    if (WinShell::queryRegistryValue(key, L"Version", &stored, sizeof stored) != sizeof stored)
        stored = 0.0f;
    int32_t count = 0;
    if (WinShell::queryRegistryValue(key, countValue, &count, sizeof count) != sizeof count)
        count = 0;
    Wallpaper* made = nullptr;
    if (count >= 1) {
        Data record;
        if (record.load(key, 1) && !record.path.isEmpty()) {
            const ItemIDList picture = ItemIDList::fromPath(record.path);
            if (!picture.isEmpty())
                made = maker.makeWallpaper(picture, 2, record.name);
            if (made)
                record.applyTo(*made);
        }
    }
    // A stored 1.4 under a running 1.6 adds the default frame beside the restored one; a stored
    // 1.6 adds it only when nothing was restored.
    if ((stored < programVersion && stored < defaultFrameVersion) || !made) {
        Wallpaper* frame = maker.makeWallpaper(ItemIDList::fromPath(windowsWallpaperPath()), 3, String());
        if (!frame)
            return;
        frame->setMain(true);
        frame->setFollowWindows(true);
        frame->setFlyTarget(true);
        frame->setCycle(false);
        frame->setCycleInterval(defaultCycleInterval);
        maker.hangOnWall(*frame);
    }
}

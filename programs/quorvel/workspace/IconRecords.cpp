// The icon layout records: one "Icon %03i" registry value per icon-like object, and the same
// records with a size field as the icon block of a snapshot file. Every field is written and
// read byte by byte, little-endian, so both builds store the same bytes.
#include "workspace/WidgetEntity.h"

#include "workspace/Icon.h"

#include "core/DebugLog.h"
#include "core/FileArray.h"
#include "platform/Registry.h"

#include <string.h>

// read() subtracts this from the stored m43. Up is -z in the room, so an object comes back
// slightly higher than it was stored: an m43 of 2.00 is applied as 1.99.
const float WidgetEntity::Data::lift = 0.01f;

namespace {

// The records of a load in progress.
std::vector<WidgetEntity::Data> loading;

// The value goes through uint32_t so that the shifts are well defined for negative numbers. 300
// (0x12C) becomes the bytes 2C 01 00 00, and -1 becomes four times FF.
void putInt32(uint8_t* at, int32_t value)
{
    const uint32_t v = uint32_t(value);
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

// The float's bit pattern is stored, so no rounding takes place and even a NaN survives the round
// trip. 1.0f is 0x3F800000 and is stored as 00 00 80 3F. The memcpy reads the bits without
// breaking the aliasing rules.
void putFloat(uint8_t* at, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    putInt32(at, int32_t(bits));
}

int32_t getInt32(const uint8_t* at)
{
    // Each byte is widened to uint32_t before its shift. As a plain int, a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

float getFloat(const uint8_t* at)
{
    const uint32_t bits = uint32_t(getInt32(at));
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// On a short read the value keeps what it held, which lets read() rely on the defaults set by the
// constructor.
bool readInt32(FileInterface& file, int32_t& value)
{
    uint8_t bytes[4];
    if (file.read(bytes, 4) != 4)
        return false;
    value = getInt32(bytes);
    return true;
}

bool readFloat(FileInterface& file, float& value)
{
    uint8_t bytes[4];
    if (file.read(bytes, 4) != 4)
        return false;
    value = getFloat(bytes);
    return true;
}

// write() and read() step over the matrix as sixteen consecutive floats from m11 on. A change to
// the order or packing of the matrix members would change the stored format.
float* rowsOf(matrix3d& m)
{
    return &m.m11;
}

WidgetEntity* widgetOf(QVEntity* object)
{
    return object ? dynamic_cast<WidgetEntity*>(object) : nullptr;
}

// The comparison is exact, by length and then by code unit, so case matters. When several widgets
// share a name, the first one in the list gets the record.
WidgetEntity* firstNamed(const String& name, const std::vector<QVEntity*>& objects)
{
    for (QVEntity* object : objects) {
        WidgetEntity* widget = widgetOf(object);
        if (!widget)
            continue;
        const String own = widget->getName();
        if (own.getLength() == name.getLength() &&
            memcmp(own.getText(), name.getText(), size_t(name.getLength()) * sizeof(wchar_t)) == 0)
            return widget;
    }
    return nullptr;
}

// The difference is taken in 64 bits, so a position past the end gives a negative number instead
// of a huge unsigned one.
int64_t bytesLeft(FileInterface& file)
{
    return int64_t(file.size()) - int64_t(file.tell());
}

} // namespace

// These values stand in for fields that a short record does not hold, and read() and load() return
// to them before they start. The null object is what makes apply() and loadAll() pass over a
// record that matched nothing.
WidgetEntity::Data::Data()
    : object(nullptr), index(-1), captionShown(1), scale(WidgetEntity::defaultScale), captionForced(0)
{
    transform.setIdentity();
    fixation.pinned = 0;
    fixation.side = 0;
    fixation.anchor = vec3d(0.0f, 0.0f, 0.0f);
}

// The padding is a minimum width: 7 gives "Icon 007" and 1000 gives "Icon 1000". The longest int
// takes 11 characters, so the text needs at most 17 of the 24 with its terminator.
String WidgetEntity::Data::valueName(int number)
{
    wchar_t text[24];
    wsprintfW(text, L"Icon %03i", number);
    return String(text);
}

// The record is put together in memory and handed over in one write: the optional size, the name's
// length in UTF-16 units, the name without terminator, 16 floats of transform and eight 4-byte
// fields. The part after the name takes 64 + 32 = 96 bytes, which stateSize has to cover. A new
// field may only go at the end, because read() recognises fields by their position.
bool WidgetEntity::Data::write(WidgetEntity& object, FileInterface& file, bool withSize)
{
    const String name = object.getName();
    const int32_t units = name.getLength();
    const int32_t total = (withSize ? 4 : 0) + 4 + 2 * units + stateSize;
    std::vector<uint8_t> bytes(size_t(total), 0);
    uint8_t* at = bytes.data();
    if (withSize) {
        // read() adds this size to the position in front of the field, so it has to count its own
        // four bytes as well.
        putInt32(at, sizeWithField(units));
        at += 4;
    }
    putInt32(at, units);
    at += 4;
    const wchar_t* text = name.getText();
    for (int32_t i = 0; i < units; ++i) {
        at[0] = uint8_t(text[i] & 0xFF);
        at[1] = uint8_t(uint16_t(text[i]) >> 8);
        at += 2;
    }
    matrix3d m;
    m.setIdentity();
    // An object without a body is stored with the identity transform.
    if (object.physics && object.physics->getKitBody())
        m = object.physics->getTransformRef();
    const float* rows = rowsOf(m);
    for (int i = 0; i < 16; ++i, at += 4)
        putFloat(at, rows[i]);
    // A widget that is not an icon still writes both caption fields, as 0, so that the fields
    // behind them keep their offsets.
    const Icon* icon = dynamic_cast<const Icon*>(&object);
    putInt32(at, icon ? icon->captionShown : 0);
    putFloat(at + 4, object.scale);
    putInt32(at + 8, icon ? icon->captionForced : 0);
    const Fixation::Record pin = object.fixation.record();
    putInt32(at + 12, pin.pinned);
    putInt32(at + 16, pin.side);
    putFloat(at + 20, pin.anchor.x);
    putFloat(at + 24, pin.anchor.y);
    putFloat(at + 28, pin.anchor.z);
    return file.write(bytes.data(), total) == total;
}

// In the registry the caller passes the value's size as length; in a snapshot the record's own
// size field replaces that argument. Everything is then checked against the end computed from it.
// After a false return the members may be half filled: load() resets them, and loadAllFromFile()
// drops the whole block.
bool WidgetEntity::Data::read(FileInterface& file, int number, bool withSize, int32_t length, bool wide,
                              const std::vector<QVEntity*>& objects)
{
    *this = Data();
    const int32_t start = file.tell();
    if (withSize && !readInt32(file, length))
        return false;
    // The length counts from start, in front of the size field, so it is compared with the bytes
    // from there to the end of the file. A negative or overlong length is refused before anything
    // is allocated from it.
    if (length < 0 || int64_t(length) > int64_t(file.size()) - start) {
        DebugLog::write(L"Icon record %i refused: length %i\r\n", number, int(length));
        return false;
    }
    const int64_t end = int64_t(start) + length;
    int32_t units = 0;
    if (int64_t(file.tell()) + 4 > end || !readInt32(file, units) || units < 0) {
        DebugLog::write(L"Icon record %i refused: no name\r\n", number);
        return false;
    }
    // The name and the transform lie inside the record.
    const int64_t nameBytes = int64_t(units) * (wide ? 2 : 1);
    // 64 is the transform, 16 floats of 4 bytes. For a wide name of 5 units at the start of a
    // registry record, the position is 4 and the record needs at least 4 + 10 + 64 = 78 bytes. The
    // 64-bit sum cannot overflow, even for the largest units.
    if (int64_t(file.tell()) + nameBytes + 64 > end) {
        DebugLog::write(L"Icon record %i refused: name of %i past its length %i\r\n", number, int(units), int(length));
        return false;
    }
    std::vector<uint8_t> text(size_t(nameBytes) + 2, 0);
    if (nameBytes && file.read(text.data(), int32_t(nameBytes)) != int32_t(nameBytes))
        return false;
    // A wide name holds two bytes per unit, low byte first. A narrow one holds one byte per unit
    // and is converted with the ANSI code page of the system doing the loading.
    if (wide) {
        std::vector<wchar_t> units16(size_t(units) + 1, 0);
        for (int32_t i = 0; i < units; ++i)
            units16[size_t(i)] = wchar_t(text[size_t(2 * i)] | text[size_t(2 * i + 1)] << 8);
        name = String(units16.data(), units, false, false);
    } else if (units) {
        // An empty narrow name skips this branch, since MultiByteToWideChar fails on a length of
        // 0, and the name stays empty from the reset.
        std::vector<wchar_t> converted(size_t(units) + 1, 0);
        const int made = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(text.data()), units,
                                             converted.data(), units);
        // In a multi-byte code page fewer characters than bytes can come out, so the name takes
        // the returned count and not units. A failed conversion gives an empty name.
        name = String(converted.data(), made > 0 ? made : 0, false, false);
    }
    float* rows = rowsOf(transform);
    for (int i = 0; i < 16; ++i)
        if (!readFloat(file, rows[i]))
            return false;
    transform.m43 -= lift;
    // Each later field only while it lies whole inside the record.
    auto fits = [&](int bytes) { return int64_t(file.tell()) + bytes <= end; };
    // The position does not move when a field does not fit, so a record that ends after the
    // transform keeps every default from here on.
    if (fits(4))
        readInt32(file, captionShown);
    if (fits(4))
        readFloat(file, scale);
    if (fits(4))
        readInt32(file, captionForced);
    // The pin is taken as a whole or not at all: two integers and three floats, 20 bytes. A side
    // without its anchor is thus never read.
    if (fits(20)) {
        readInt32(file, fixation.pinned);
        readInt32(file, fixation.side);
        readFloat(file, fixation.anchor.x);
        readFloat(file, fixation.anchor.y);
        readFloat(file, fixation.anchor.z);
    }
    // Also catches a stored NaN.
    if (!(scale >= 0.001f))
        scale = WidgetEntity::defaultScale;
    // A longer record may carry bytes behind the known fields. Seeking to its end puts the next
    // record at the right start.
    if (withSize)
        file.seek(int32_t(end), 0);
    // A name without a widget leaves object null, yet the record counts as read. One object that
    // has since gone does not make a whole snapshot fail.
    object = firstNamed(name, objects);
    index = number;
    return true;
}

// Stores one object under its number, without a size field because the registry value has a size
// of its own. A record of longestName units must fit into recordLimit, so the two constants have
// to change together.
bool WidgetEntity::Data::save(WidgetEntity& object, HKEY key, int number)
{
    const String name = object.getName();
    if (name.isEmpty())
        return true;
    const String value = valueName(number);
    if (name.getLength() > longestName) {
        // Cut, it could never match again: no record, and no stale one of another object.
        RegDeleteValueW(key, value.getText());
        DebugLog::write(L"Icon record %i not stored: a name of %i characters\r\n", number, int(name.getLength()));
        return false;
    }
    uint8_t buffer[recordLimit];
    FileArray file(buffer, sizeof buffer, false);
    if (!write(object, file, false))
        return false;
    // Only the bytes up to the file position are stored, not the whole buffer. load() takes the
    // value's size as the record's length, so trailing bytes would be read as fields.
    WinShell::setRegistryValue(key, value.getText(), buffer, DWORD(file.tell()), REG_BINARY);
    return true;
}

bool WidgetEntity::Data::load(HKEY key, int number, const std::vector<QVEntity*>& objects)
{
    *this = Data();
    uint8_t buffer[recordLimit];
    const int size = WinShell::queryRegistryValue(key, valueName(number).getText(), buffer, sizeof buffer);
    if (size <= 0)
        return false;
    FileArray file(buffer, uint32_t(size), false);
    // A refused record is reset in full, so that no object or half-read field is left for
    // loadAll() to apply.
    if (!read(file, number, false, size, true, objects)) {
        *this = Data();
        return false;
    }
    return true;
}

// Every object takes a number, widget or not, so the value names can have gaps: widget, other
// object, widget gives "Icon 001" and "Icon 003" with a count of 3. The list must not hold null,
// since each entry has its recordNumber written.
void WidgetEntity::Data::saveAll(HKEY key, const std::vector<QVEntity*>& objects)
{
    if (!key)
        return;
    int32_t number = 0;
    for (QVEntity* entry : objects) {
        ++number;
        entry->recordNumber = number;
        if (WidgetEntity* widget = widgetOf(entry))
            save(*widget, key, number);
    }
    // The count last: a run stopped on the way leaves the old count over whole records.
    uint8_t count[4];
    putInt32(count, number);
    WinShell::setRegistryValue(key, L"Icon Count", count, 4, REG_BINARY);
}

// Works in two passes: all records are read and matched by name before the first one is applied.
// Returns how many found their object, and 0 when there is no count of exactly four bytes.
int WidgetEntity::Data::loadAll(HKEY key, const std::vector<QVEntity*>& objects)
{
    if (!key)
        return 0;
    uint8_t bytes[4];
    if (WinShell::queryRegistryValue(key, L"Icon Count", bytes, 4) != 4)
        return 0;
    int32_t count = getInt32(bytes);
    DWORD values = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        values = 0;
    // No more records than values beside the count.
    if (count < 0)
        count = 0;
    if (uint32_t(count) > values)
        count = int32_t(values);
    loading.assign(size_t(count), Data());
    for (int32_t i = 0; i < count; ++i)
        loading[size_t(i)].load(key, i + 1, objects);
    int applied = 0;
    for (Data& record : loading)
        if (record.object) {
            record.apply();
            ++applied;
        }
    loading.clear();
    loading.shrink_to_fit();
    return applied;
}

// The widgets are collected first because their count stands in front of the records and has to
// equal the number that follows. A failed write ends the block at once and leaves what was written
// so far.
bool WidgetEntity::Data::saveAllToFile(FileInterface& file, const std::vector<QVEntity*>& objects)
{
    std::vector<WidgetEntity*> widgets;
    for (QVEntity* entry : objects)
        if (WidgetEntity* widget = widgetOf(entry))
            widgets.push_back(widget);
    uint8_t count[4];
    putInt32(count, int32_t(widgets.size()));
    if (file.write(count, 4) != 4)
        return false;
    for (WidgetEntity* widget : widgets)
        if (!write(*widget, file, true))
            return false;
    return true;
}

bool WidgetEntity::Data::loadAllFromFile(FileInterface& file, bool wide, const std::vector<QVEntity*>& objects)
{
    int32_t count = 0;
    if (!readInt32(file, count) || count < 0) {
        DebugLog::write(L"Snapshot icon block refused: no count\r\n");
        return false;
    }
    // The shortest sized record holds its size, N and the transform.
    const int64_t shortest = 4 + 4 + 64;
    // The check keeps a damaged count from allocating a huge list. 100 records need at least 7200
    // bytes, and the product is taken in 64 bits so that a large count cannot wrap past it.
    if (int64_t(count) * shortest > bytesLeft(file)) {
        DebugLog::write(L"Snapshot icon block refused: %i records in %i bytes\r\n", int(count), int(bytesLeft(file)));
        return false;
    }
    loading.assign(size_t(count), Data());
    bool whole = true;
    // The loop stops at the first refused record, since the start of the next is known only from a
    // good one.
    for (int32_t i = 0; i < count && whole; ++i)
        whole = loading[size_t(i)].read(file, i + 1, true, 0, wide, objects);
    // Nothing is applied until every record has been read, so a damaged block leaves the workspace
    // as it was.
    if (whole)
        for (Data& record : loading)
            record.apply();
    loading.clear();
    loading.shrink_to_fit();
    return whole;
}

// Puts the record onto its object. The body is stopped before it is placed, so that its old motion
// does not carry it away from the stored position.
void WidgetEntity::Data::apply()
{
    if (!object)
        return;
    EntityManager::Physics* body = object->physics && object->physics->getKitBody() ? object->physics : nullptr;
    if (body) {
        body->stop();
        body->setTransform(transform);
    }
    Icon* icon = dynamic_cast<Icon*>(object);
    if (icon)
        icon->captionShown = captionShown;
    object->setScale(scale);
    if (body) {
        body->forceSync = 1;
        body->syncFromBody();
    }
    object->update();
    // A flight still under way would set its own transform in the next frame and undo the one
    // applied above.
    object->job.cancel();
    // The object is unpinned first, because Fixation::set() ignores a new pin while one is in
    // place. A record without a pin thus also frees an object that is pinned now.
    object->fixation.set(false, 7, vec3d());
    if (fixation.pinned)
        object->fixation.set(true, fixation.side, fixation.anchor);
    if (icon)
        icon->captionForced = captionForced;
}

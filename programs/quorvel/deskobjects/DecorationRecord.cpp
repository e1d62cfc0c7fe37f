// The desk objects' records, written and read byte by byte so both builds store the same bytes.
#include "deskobjects/DecorationRecord.h"

#include "platform/Registry.h"
#include "workspace/RecordBytes.h"

#include <string.h>

namespace {

// Turns a record into bytes and back and stores them as numbered registry values beside a count.
// Nothing in the bytes marks where a field starts, so encode and decode must keep the same order
// and the same conditions. The count decides which values are valid: save replaces or appends a
// single record by name, while saveAll renumbers them all from 1.
const wchar_t* const countValue = L"DC Count";

using namespace RecordBytes;

} // namespace

DecorationRecord::DecorationRecord()
    : scale(0.0f), kind(0), variant(0), pot(0), standFlag(0), hasFixation(0), pinned(0), side(0)
{
    matrix.setIdentity();
    point[0] = point[1] = point[2] = 0.0f;
    memset(text1, 0, sizeof text1);
    memset(text2, 0, sizeof text2);
    // White until a note's colour is read; decode leaves it so for the other kinds.
    colour[0] = colour[1] = colour[2] = 255;
}

std::vector<uint8_t> DecorationRecord::encode() const
{
    std::vector<uint8_t> out;
    out.reserve(maxBytes);
    putCountedName(out, name);
    // Steps through the 16 floats by pointer, so the matrix must hold m11 to m44 in one unbroken
    // run.
    for (const float* f = &matrix.m11; f <= &matrix.m44; ++f)
        putFloat(out, *f);
    putFloat(out, scale);
    putInt32(out, kind);
    putInt32(out, variant);
    putInt32(out, standFlag);
    putInt32(out, hasFixation);
    if (hasFixation == 1) {
        putInt32(out, pinned);
        putInt32(out, side);
        for (float f : point)
            putFloat(out, f);
    }
    if (kind == 2)
        putInt32(out, pot);
    else if (kind == 5) {
        putText(out, text1, titleUnits);
        putText(out, text2, bodyUnits);
        out.insert(out.end(), colour, colour + 3);
    } else if (kind == 11) {
        // decode does not read these two texts back; as the last fields they shift nothing else.
        putText(out, nullptr, linkUnits1);
        putText(out, nullptr, linkUnits2);
    }
    return out;
}

bool DecorationRecord::decode(const uint8_t* bytes, int size)
{
    *this = DecorationRecord();
    Reader in{bytes, size < 0 ? 0 : (size > maxBytes ? maxBytes : size)};
    // The name must lie within the record; a longer count is a damaged value.
    if (!in.countedName(name))
        return false;
    for (float* f = &matrix.m11; f <= &matrix.m44; ++f)
        *f = in.real();
    scale = in.real();
    kind = in.int32();
    variant = in.int32();
    standFlag = in.int32();
    hasFixation = in.int32();
    if (hasFixation == 1) {
        pinned = in.int32();
        side = in.int32();
        for (float& f : point)
            f = in.real();
    }
    if (kind == 2)
        pot = in.int32();
    else if (kind == 5) {
        in.text(text1, titleUnits);
        in.text(text2, bodyUnits);
        for (uint8_t& c : colour)
            c = in.byte();
    }
    return true;
}

String DecorationRecord::valueName(int index)
{
    wchar_t text[16];
    // Index 7 gives "DC007" and 1234 gives "DC1234"; 16 units hold any int with its prefix.
    wsprintfW(text, L"DC%03i", index);
    return String(text);
}

int DecorationRecord::readCount(HKEY key)
{
    int32_t count = 0;
    // A value of any size other than four bytes counts as no records.
    if (WinShell::queryRegistryValue(key, countValue, &count, sizeof count) != sizeof count)
        return 0;
    if (count < 0)
        return 0;
    return count > maxCount ? maxCount : count;
}

void DecorationRecord::writeCount(HKEY key, int count)
{
    const int32_t value = count;
    WinShell::setRegistryValue(key, countValue, &value, sizeof value, REG_BINARY);
}

bool DecorationRecord::read(HKEY key, int index, DecorationRecord& record)
{
    record = DecorationRecord();
    if (!key)
        return false;
    std::vector<uint8_t> buffer(maxBytes, 0);
    const int size = WinShell::queryRegistryValue(key, valueName(index).getText(), buffer.data(), maxBytes);
    if (size <= 0)
        return false;
    if (!record.decode(buffer.data(), size)) {
        // decode may have filled some fields before it failed, so the record is reset again.
        record = DecorationRecord();
        return false;
    }
    return true;
}

bool DecorationRecord::write(HKEY key, int index, const std::vector<uint8_t>& bytes)
{
    if (!key)
        return false;
    const String value = valueName(index);
    // A note with a fixation takes 1191 bytes besides its name, which leaves 560 for the name's
    // characters. Deleting the old value keeps an outdated record from being loaded under this
    // index.
    if (bytes.size() > size_t(maxBytes)) {
        RegDeleteValueW(key, value.getText());
        return false;
    }
    WinShell::setRegistryValue(key, value.getText(), bytes.data(), DWORD(bytes.size()), REG_BINARY);
    return true;
}

int DecorationRecord::save(HKEY key, const DecorationRecord& record)
{
    if (!key)
        return 0;
    const int count = readCount(key);
    int index = 0;
    for (int i = 1; i <= count && !index; ++i) {
        DecorationRecord stored;
        // The lengths are compared first, so memcmp stays within both names.
        if (read(key, i, stored) && stored.name.getLength() == record.name.getLength() &&
            memcmp(stored.name.getText(), record.name.getText(), size_t(record.name.getLength()) * sizeof(wchar_t)) == 0)
            index = i;
    }
    const std::vector<uint8_t> bytes = record.encode();
    if (!index) {
        // A record that cannot be stored takes no index.
        if (count >= maxCount || bytes.size() > size_t(maxBytes))
            return 0;
        index = count + 1;
        // The size was checked above, so the write that follows does not refuse the record and
        // leave the new index empty.
        writeCount(key, index);
    }
    return write(key, index, bytes) ? index : 0;
}

void DecorationRecord::saveAll(HKEY key, const std::vector<DecorationRecord>& records)
{
    int written = 0;
    // A refused record does not advance the index, so the next one takes its place. Of three
    // records with the second too long, the first and third become DC001 and DC002 and the count
    // is 2.
    for (const DecorationRecord& record : records)
        if (written < maxCount && write(key, written + 1, record.encode()))
            ++written;
    writeCount(key, written);
}

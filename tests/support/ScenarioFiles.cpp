// Strict readers of the room file, the thumbnail cache and BMP pictures for the scenario.
#include "ScenarioFiles.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>

namespace {

// Little-endian fields with a bound check on every read.
class Reader
{
public:
    // The reader keeps a reference and not a copy, so the vector must outlive it. The start offset
    // must not lie beyond the end, since left() subtracts unsigned values; parse() tests the size
    // before it starts at 36.
    Reader(const std::vector<uint8_t>& bytes, size_t start) : data(bytes), at(start) {}
    bool int32(int32_t& value) { return take(&value, 4); }
    bool float32(float& value) { return take(&value, 4); }
    // A text is a four-byte length followed by that many bytes without a terminator: "abc" takes 4
    // + 3 = 7 bytes. A negative length, or one larger than what is left, is refused before any
    // byte is copied.
    bool text(std::string& value)
    {
        int32_t count = 0;
        if (!int32(count) || count < 0 || size_t(count) > left())
            return false;
        value.assign(reinterpret_cast<const char*>(&data[at]), size_t(count));
        at += size_t(count);
        return true;
    }
    bool skip(size_t count)
    {
        // Comparing with what is left avoids computing at + count, which could wrap round for a
        // huge count.
        if (count > left())
            return false;
        at += count;
        return true;
    }
    bool take(void* out, size_t count)
    {
        if (count > left())
            return false;
        memcpy(out, &data[at], count);
        at += count;
        return true;
    }
    // The next tag must be expected.
    bool tag(int32_t expected)
    {
        // The four bytes are consumed even when the value differs, which is why parse() reports
        // position() - 4 as the offset of a wrong tag.
        int32_t value = -1;
        return int32(value) && value == expected;
    }
    size_t left() const { return data.size() - at; }
    size_t position() const { return at; }

private:
    const std::vector<uint8_t>& data;
    size_t at;
};

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string& why, const std::string& text)
{
    why = text;
    return false;
}

// The tag alone decides the type and size of the payload, as the record holds no sizes except
// those of its texts. A payload read with the wrong size would therefore show up as a wrong tag on
// the next pass.
bool readRecord(Reader& in, EntityRecord& record, std::string& why)
{
    std::string ignored;
    for (int32_t tag = 1; tag <= 19; ++tag) {
        if (!in.tag(tag))
            return fail(why, "entity record: tag " + std::to_string(tag) + " expected");
        bool ok = true;
        switch (tag) {
        case 1: ok = in.text(record.name); break;
        case 2: ok = in.text(record.category); break;
        case 3: ok = in.text(record.itemName); break;
        case 4: ok = in.text(record.itemName2); break;
        // This text is read only to step over it, because its length is known only from its own
        // count.
        case 8: ok = in.text(ignored); break;
        case 9: ok = in.text(record.text); break;
        case 10: ok = in.text(record.text2); break;
        // The 16 floats (64 bytes) are copied as they lie in the file, which needs a little-endian
        // machine. x(), y() and z() then read elements 12 to 14.
        case 5: ok = in.take(record.matrix, sizeof record.matrix); break;
        case 6: ok = in.float32(record.scale); break;
        // These payloads are stepped over unread; only their presence at full length is checked.
        case 7: case 19: ok = in.skip(64); break;
        case 11: ok = in.take(record.colour, 3); break;
        case 12: ok = in.skip(3); break;
        case 13: ok = in.int32(record.value); break;
        case 14: ok = in.skip(4); break;
        case 15: ok = in.int32(record.flags); break;
        case 16: ok = in.take(&record.option, 1); break;
        case 17: ok = in.take(&record.option2, 1); break;
        case 18: ok = in.skip(12); break;
        }
        if (!ok)
            return fail(why, "entity record: payload of tag " + std::to_string(tag) + " cut short");
    }
    // fail() returns false, so a missing end tag sets the reason and makes the whole expression
    // false.
    return in.tag(0) || fail(why, "entity record: end tag expected");
}

} // namespace

// The text is filled in only when every step of the provider succeeds, so a result is either 32
// characters long or empty. Callers use this to notice a failure.
std::string md5Hex(const uint8_t* data, size_t size)
{
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need and which
    // a fresh user profile may lack.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return std::string();
    std::string hex;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        BYTE digest[16];
        DWORD length = sizeof digest;
        if (CryptHashData(hash, data, DWORD(size), 0) && CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0)) {
            // Two digits and the terminator; the byte 10 becomes "0a", so each byte gives two
            // characters.
            char two[3];
            for (BYTE b : digest) {
                snprintf(two, sizeof two, "%02x", b);
                hex += two;
            }
        }
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return hex;
}

// The full parse comes first, so a malformed file is refused before anything in bytes is changed.
// The second walk below only finds the offset of the record count, which parse() does not hand
// out.
bool insertRecord(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& record, std::string& why)
{
    RoomFile room;
    if (!room.parse(bytes, why))
        return false;
    // The digested part starts at 36, after the 4 version characters and the 32 digest characters.
    Reader in(bytes, 36);
    int32_t value = 0, previewLength = 0;
    std::string text;
    bool ok = in.int32(value) && in.int32(previewLength) && in.skip(size_t(previewLength));
    // Tags 1, 2, 4 and 5 carry texts and tag 3 a number, as in parse().
    for (int32_t tag = 1; ok && tag <= 5; ++tag)
        ok = in.tag(tag) && (tag == 3 ? in.int32(value) : in.text(text));
    if (!ok || !in.tag(6))
        return fail(why, "tag 6 not found");
    // The count follows tag 6 directly. With countAt 100, the count fills bytes 100 to 103, tag 7
    // fills 104 to 107, and the first record starts at 108, hence the + 8 below.
    const size_t countAt = in.position();
    const int32_t count = int32_t(room.records.size()) + 1;
    memcpy(&bytes[countAt], &count, 4);
    // The new record first, right after tag 7.
    bytes.insert(bytes.begin() + long(countAt + 8), record.begin(), record.end());
    // The digest has to come after both changes, since it covers the new count and the new record.
    // The address is taken afresh because the insertion may have moved the buffer.
    const std::string digest = md5Hex(&bytes[36], bytes.size() - 36);
    if (digest.size() != 32)
        return fail(why, "no MD5");
    // Bytes 4 to 35 lie outside the digested range, so storing the digest does not alter what it
    // was computed from.
    memcpy(&bytes[4], digest.data(), 32);
    return true;
}

// The members are filled while reading, so after a false return they may hold part of the file and
// should not be used.
bool RoomFile::parse(const std::vector<uint8_t>& bytes, std::string& why)
{
    // The size test also keeps the 32 digest characters and the bytes from offset 36 within range
    // for the lines below.
    if (bytes.size() < 48 || memcmp(bytes.data(), "v1.2", 4) != 0)
        return fail(why, "no \"v1.2\" room file");
    const std::string stored(reinterpret_cast<const char*>(&bytes[4]), 32);
    // When no MD5 can be computed the text is empty and differs from the stored one, so the file
    // is refused rather than accepted unchecked.
    const std::string computed = md5Hex(&bytes[36], bytes.size() - 36);
    if (stored != computed)
        return fail(why, "digest " + stored + " is not the MD5 " + computed + " of the bytes from offset 36");
    Reader in(bytes, 36);
    int32_t format = 0, previewLength = 0;
    if (!in.int32(format) || format != 22)
        return fail(why, "record-format number " + std::to_string(format) + " instead of 22");
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    if (!in.int32(previewLength) || previewLength < 0 || !in.skip(size_t(previewLength)))
        return fail(why, "preview block cut short");
    for (int32_t tag = 1; tag <= 21; ++tag) {
        if (!in.tag(tag))
            return fail(why, "tag " + std::to_string(tag) + " expected at offset " + std::to_string(in.position() - 4));
        bool ok = true;
        // These values are read to move past their payloads and are then dropped, apart from
        // count, which sizes the records.
        std::string package;
        int32_t count = 0, designRotation = 0, designInterval = 0;
        switch (tag) {
        case 1: ok = in.text(windowName); break;
        case 2: ok = in.text(name); break;
        case 3: ok = in.int32(active); break;
        case 4: ok = in.text(folder); break;
        case 5: ok = in.text(designName); break;
        case 6:
            // Tag 7 has no count of its own: the list is sized here and filled there, so tag 6
            // must come first.
            ok = in.int32(count) && count >= 0;
            records.resize(ok ? size_t(count) : 0);
            break;
        case 7:
            // readRecord() has already set a more exact reason, so this returns directly instead
            // of reaching the general message below.
            for (EntityRecord& record : records)
                if (!readRecord(in, record, why))
                    return false;
            break;
        case 8:
            // This payload is a nested list with its own tags: 1 and the count, 2, then for each
            // binding 1, item, 2, tray, 3, slot, 0, and a last 0 that closes the list.
            ok = in.tag(1) && in.int32(trayBindings) && trayBindings >= 0 && in.tag(2);
            bindings.resize(ok ? size_t(trayBindings) : 0);
            for (int32_t i = 0; ok && i < trayBindings; ++i)
                ok = in.tag(1) && in.text(bindings[i].item) && in.tag(2) && in.text(bindings[i].tray) && in.tag(3) &&
                     in.text(bindings[i].slot) && in.tag(0);
            ok = ok && in.tag(0);
            break;
        case 9: ok = in.take(cameraPreset, sizeof cameraPreset); break;
        case 10: ok = in.int32(designRotation) && in.int32(designInterval); break;
        // Tags 11 to 21 each carry one text, which is not kept.
        default: ok = in.text(package); break;
        }
        if (!ok)
            return fail(why, "payload of tag " + std::to_string(tag) + " malformed");
    }
    if (!in.tag(0) || in.left() != 0)
        return fail(why, "the end tag is not the file's last four bytes");
    return true;
}

// The pointers lead into records, so they hold only while this object lives and its list is not
// changed, for example by another parse().
std::vector<const EntityRecord*> RoomFile::itemRecords() const
{
    std::vector<const EntityRecord*> items;
    for (const EntityRecord& record : records)
        if (!record.itemName.empty())
            items.push_back(&record);
    return items;
}

// The first match in file order wins, so a record placed by insertRecord() is found before an
// older one of the same name. Null when there is none.
const EntityRecord* RoomFile::findItem(const std::string& itemName) const
{
    for (const EntityRecord& record : records)
        if (record.itemName == itemName)
            return &record;
    return nullptr;
}

// Entries are appended without clearing the list first, and those read before a failure stay in
// it.
bool parseThumbnailCache(const std::vector<uint8_t>& bytes, float& version, std::vector<ThumbnailEntry>& entries,
                         std::string& why)
{
    Reader in(bytes, 0);
    if (!in.tag(1) || !in.float32(version))
        return fail(why, "tag 1 with the version does not come first");
    for (;;) {
        int32_t tag = -1;
        if (!in.int32(tag))
            return fail(why, "no end tag");
        if (tag == 0)
            break;
        ThumbnailEntry entry;
        // The identifier has a fixed field of 512 bytes, and its real length follows. The whole
        // field is read, then cut: with a length of 20 the first 20 bytes stay and 492 are
        // dropped.
        entry.idBytes.resize(512);
        if (tag != 2 || !in.take(entry.idBytes.data(), 512))
            return fail(why, "tag 2 expected to start an entry");
        int32_t idLength = -1;
        if (!in.int32(idLength) || idLength < 0 || idLength > 512)
            return fail(why, "identifier length out of range");
        entry.idBytes.resize(size_t(idLength));
        // The limits are checked before the pixel buffer is sized from them, which keeps it to at
        // most 256 x 256 x 4 = 262144 bytes.
        if (!in.tag(3) || !in.int32(entry.width) || !in.int32(entry.height) || entry.width < 1 || entry.height < 1 ||
            entry.width > 256 || entry.height > 256)
            return fail(why, "tag 3 with a size of 1 to 256 pixels expected");
        if (!in.tag(4) || !in.take(&entry.lastWriteLow, 4) || !in.take(&entry.lastWriteHigh, 4))
            return fail(why, "tag 4 expected");
        if (!in.tag(5) || !in.int32(entry.useCount))
            return fail(why, "tag 5 expected");
        entry.pixels.resize(size_t(entry.width) * size_t(entry.height) * 4);
        if (!in.tag(6) || !in.take(entry.pixels.data(), entry.pixels.size()))
            return fail(why, "tag 6 with the pixels expected");
        entries.push_back(std::move(entry));
    }
    return in.left() == 0 || fail(why, "bytes after the end tag");
}

bool Picture::readBmp(const std::vector<uint8_t>& bytes)
{
    // 54 bytes are the 14-byte file header and the 40-byte info header, so all fixed offsets read
    // below are in range.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    int32_t offset, w, h;
    uint16_t bits;
    memcpy(&offset, &bytes[10], 4);
    memcpy(&w, &bytes[18], 4);
    memcpy(&h, &bytes[22], 4);
    memcpy(&bits, &bytes[28], 2);
    // A negative height marks a top-down BMP, which is refused here because the rows are read
    // bottom-up.
    if (bits != 24 || w <= 0 || h <= 0 || offset < 54)
        return false;
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) with
    // the low two bits cleared gives 16.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    if (size_t(offset) + stride * size_t(h) > bytes.size())
        return false;
    // The members change only from here on, so a refused file leaves the earlier picture as it
    // was.
    width = w;
    height = h;
    pixels.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        // The file's last row is the picture's top one: with h = 2, y = 0 reads stored row 1. The
        // bytes are blue, green, red, so 1, 2, 3 become 0x030201.
        const uint8_t* row = &bytes[size_t(offset) + stride * size_t(h - 1 - y)];
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    }
    return true;
}

// pixels must hold width x height values, as readBmp() leaves them.
bool Picture::writeBmp(const std::wstring& path) const
{
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * uint32_t(height);
    // Filling with zeros covers the row padding and the header fields not set below. A 5 x 2
    // picture has a stride of 16, 32 bytes of image and 86 bytes in all.
    std::vector<uint8_t> file(54 + imageSize, 0);
    const uint32_t fileSize = uint32_t(file.size()), offset = 54, infoSize = 40, zero = 0;
    const uint16_t planes = 1, bits = 24;
    file[0] = 'B';
    file[1] = 'M';
    memcpy(&file[2], &fileSize, 4);
    memcpy(&file[10], &offset, 4);
    memcpy(&file[14], &infoSize, 4);
    memcpy(&file[18], &width, 4);
    memcpy(&file[22], &height, 4);
    memcpy(&file[26], &planes, 2);
    memcpy(&file[28], &bits, 2);
    memcpy(&file[30], &zero, 4);
    memcpy(&file[34], &imageSize, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            uint8_t* out = &file[54 + stride * uint32_t(height - 1 - y) + uint32_t(x) * 3];
            out[0] = uint8_t(p);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p >> 16);
        }
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return false;
    const bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    // The file is closed first even when the write fell short, and a close that fails counts as a
    // failure, since buffered bytes may reach the disk only then.
    return fclose(out) == 0 && written;
}

// Pack archive: opening, the checked directory reader and the process-wide directory cache.
#include "core/Pack.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/File.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

// Opens an archive, checks its directory against the file size and shares the result between
// packs. The constructor gives each pack its own file handle, then looks for the path in the
// cache; only on a miss does readDirectory walk the records, after which cacheDirectory takes
// ownership. A pack therefore holds a borrowed directory pointer but owns its file. The pack
// counts as open only once the directory is set, so a failure at an earlier step leaves it closed.
TRACE_FILE(L"core/Pack.cpp");

namespace
{
    const uint8_t magic[7] = {'_', 'P', 'A', 'C', 'K', '_', 0};

    // The cache of directories; emptied at process exit by its destructor.
    SCList<PackDirectory>& directoryCache()
    {
        // Built on the first call, so a pack opened while other globals are still being
        // constructed finds a working cache.
        static SCList<PackDirectory> cache;
        return cache;
    }

    // Reads and decodes one 32-bit little-endian field; false at the end of the file.
    bool readField(::File& file, uint32_t& value)
    {
        uint8_t bytes[4];
        if (file.read(bytes, 4) != 4)
            return false;
        Coding::decode(bytes, 4);
        // Widening before the shift keeps the top byte out of an int's sign bit. Bytes 1, 2, 0, 0
        // give 1 + 2 * 256 = 513.
        value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                uint32_t(bytes[3]) << 24;
        return true;
    }

    // The name from its ANSI bytes (decoded already).
    void setAnsiName(String& name, const uint8_t* bytes, int32_t length)
    {
        if (length <= 0)
            return;
        const char* text = reinterpret_cast<const char*>(bytes);
        // The call without a buffer only returns how many UTF-16 units the text needs. With an
        // explicit length no terminator is counted. If the conversion or allocation fails the name
        // is left unset, yet readDirectory still lists the entry.
        int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, length, nullptr, 0);
        if (units <= 0 || !name.allocate(units))
            return;
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, length, name.charAt(0), units);
    }
}

// filePosition stays -1 even after readDirectory has moved the file, so the first entry read has
// to seek.
Pack::Pack(const String& archivePath, bool create)
    : file(nullptr), directory(nullptr), filePosition(-1)
{
    TRACE_HERE();
    if (create || archivePath.findCStr(L".pack", 0) < 0)
        return;
    // Read-only, so archives open on a read-only install.
    file = new ::File(archivePath, false, true, true);
    if (!file->isOpen())
        return;

    for (SCList<PackDirectory>::Node* node = directoryCache().getHead(); node; node = node->next) {
        // The path is matched as it was written, so two spellings of one file are read and cached
        // separately. A hit skips both the magic check and the walk through the records.
        if (stringsEqual(node->element->archivePath, archivePath)) {
            directory = node->element;
            opened = 1;
            return;
        }
    }

    PackDirectory* read = readDirectory(archivePath);
    // On failure cacheDirectory has already deleted the directory, so the pointer must not be used
    // or deleted here.
    if (!read || !cacheDirectory(read))
        return;
    directory = read;
    opened = 1;
}

Pack::~Pack()
{
    if (file) {
        file->close();
        delete file;
    }
}

void Pack::close()
{
}

PackDirectory* Pack::readDirectory(const String& archivePath)
{
    TRACE_HERE();
    // Every count, length and size is checked against the bytes left, so a cut or hostile
    // directory can neither allocate nor read without bound.
    const int64_t fileSize = file->size();
    uint8_t head[7];
    if (file->read(head, 7) != 7)
        return nullptr;
    decode(head, 7);
    if (memcmp(head, magic, 7) != 0)
        return nullptr;
    uint32_t count;
    if (!readField(*file, count))
        return nullptr;
    // 7 magic bytes plus the 4-byte count. A 100-byte file has 89 bytes left, so a count above 11
    // is refused below; the product is 64-bit because count * 8 can exceed 32 bits.
    int64_t position = 11;
    // Each record takes at least its two 4-byte fields.
    if (int64_t(count) * 8 > fileSize - position) {
        setLastValuesAB(int(count), int(fileSize));
        DebugLog::write(L"Pack: %u entries cannot fit in %s\n", count, archivePath.getText());
        return nullptr;
    }

    PackDirectory* result = new PackDirectory;
    result->archivePath = archivePath;
    uint8_t* nameBytes = nullptr;
    int64_t nameCapacity = 0;
    bool valid = true;
    for (uint32_t i = 0; i < count && valid; ++i) {
        uint32_t nameLength;
        // position still lies before the length field: the - 4 accounts for that field and the + 4
        // reserves room for the data size. At position 11 of a 100-byte file the longest name
        // accepted is 81 bytes.
        if (!readField(*file, nameLength) || int64_t(nameLength) + 4 > fileSize - position - 4) {
            valid = false;
            break;
        }
        position += 4;
        // One buffer serves all names and only grows; the old bytes are not needed, so it is freed
        // before the larger one is allocated.
        if (int64_t(nameLength) > nameCapacity) {
            free(nameBytes);
            nameBytes = static_cast<uint8_t*>(malloc(nameLength));
            nameCapacity = nameBytes ? nameLength : 0;
            if (!nameBytes) {
                valid = false;
                break;
            }
        }
        if (nameLength && file->read(nameBytes, int32_t(nameLength)) != int32_t(nameLength)) {
            valid = false;
            break;
        }
        decode(nameBytes, int32_t(nameLength));
        position += nameLength;
        uint32_t dataSize;
        if (!readField(*file, dataSize)) {
            valid = false;
            break;
        }
        position += 4;
        if (int64_t(dataSize) > fileSize - position) {
            valid = false;
            break;
        }
        PackEntry* entry = new PackEntry;
        setAnsiName(entry->name, nameBytes, int32_t(nameLength));
        // Counted from the start of the archive, not from the record; position has passed both
        // length fields and the name by now.
        entry->offset = uint32_t(position);
        entry->size = dataSize;
        result->entries.append(entry);
        position += dataSize;
        if (file->seek(int32_t(position), SeekStart) != int32_t(position))
            valid = false;
    }
    free(nameBytes);
    if (!valid) {
        setLastValuesAB(int(count), int(position));
        DebugLog::write(L"Pack: the directory of %s does not fit the file (at byte %u)\n",
                        archivePath.getText(), unsigned(position));
        delete result;
        return nullptr;
    }
    return result;
}

bool Pack::cacheDirectory(PackDirectory* directory)
{
    if (directoryCache().append(directory))
        return true;
    delete directory;
    return false;
}

void Pack::clearCache()
{
    // Open packs and their entries hold plain pointers into these directories, which would dangle
    // after this.
    directoryCache().deleteAll();
}

// The theme file ".tme": "v1.0", tagged records 1 to 29, tag 0. Pictures travel inside it and
// are extracted into Themes\Temp under their own file name, which must be one plain name.
#include "shell/Theme.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"

#include "core/DebugLog.h"
#include "core/FileArray.h"
#include "core/FileSystem.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Converts a Theme to and from a stream of records, each a little-endian 32-bit tag followed by
// its value. readFile loads the whole file into memory and hands it to readFrom, which switches on
// the tag and stores the values straight in the theme's fields; writeFile goes the other way
// through writeTo. The helpers report short data as false, and that result travels up through ok.
// Records carry no length, so the reader must consume for a tag precisely what the writer put
// there, and a change to one side needs the same change in the other.
const char header[4] = {'v', '1', '.', '0'};

// Puts the low byte first whatever the machine's own byte order is: 258 is written as 02 01 00 00.
// Shifting an unsigned copy keeps negative values well defined.
bool writeInt32(FileInterface& file, int32_t value)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    return file.write(bytes, 4) == 4;
}

// value changes only when all four bytes were there.
bool readInt32(FileInterface& file, int32_t& value)
{
    uint8_t bytes[4];
    if (file.read(bytes, 4) != 4)
        return false;
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never
    // shifts into the sign of an int. The bytes FE FF FF FF give -2.
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    return true;
}

// Reads through a local so that colour keeps its old value when the data is short. The bits pass
// unchanged: 0xFFFFFFFF travels as -1 and comes back the same.
bool readColour(FileInterface& file, uint32_t& colour)
{
    int32_t value;
    if (!readInt32(file, value))
        return false;
    colour = uint32_t(value);
    return true;
}

// Lengths found in the data are compared with this before anything is skipped or allocated. The
// difference is taken in 64 bits and held at 0, so a position past the end never yields a negative
// rest.
int64_t bytesLeft(FileInterface& file)
{
    const int64_t left = int64_t(file.size()) - file.tell();
    return left > 0 ? left : 0;
}

// The picture's file name (UTF-16 record), its byte count and its bytes; a file that cannot
// be read gives the count 0.
bool writeEmbeddedFile(FileInterface& file, const String& picturePath)
{
    FileArray bytes(4096);
    FileInterface* source = FileSystem::open(picturePath, false, true, true);
    // A picture that could be read only in part is dropped, so the record carries the whole
    // picture or none.
    if (source->isOpen() && !bytes.assignFromFile(*source))
        bytes.clear();
    source->close();
    const int32_t size = bytes.size();
    // The count is written even when it is 0, because the reader expects one after each name. The
    // name's encoding 1 is the one readFrom chooses when it finds the header.
    return picturePath.getFileName().writeTo(file, 1) && writeInt32(file, size) &&
           (size == 0 || file.write(bytes.getBuffer(), size) == size);
}

// An embedded picture read; its bytes written to folder\name, whose path becomes target.
// A byte count of 0 or a name that is no plain file name gives an empty target (the bytes are
// passed over). False when the data ends inside the record.
bool readEmbeddedFile(FileInterface& file, int encoding, const String& folder, String& target)
{
    int32_t units;
    if (!readInt32(file, units))
        return false;
    // Computed in 64 bits because doubling a large count would overflow 32. A count of 5 needs 10
    // bytes in encoding 1 and 5 bytes in encoding 0.
    const int64_t nameBytes = int64_t(units) * (encoding == 1 ? 2 : 1);
    if (units < 0 || nameBytes > bytesLeft(file))
        return false;
    String name;
    // The count was read ahead only to be checked, so a name of acceptable length is read again
    // from its count. A longer one is stepped over without being loaded, and name stays empty.
    if (units <= Theme::maxPictureName) {
        file.seek(-4, SeekCurrent);
        if (!name.readFrom(file, encoding))
            return false;
    } else if (file.seek(int32_t(nameBytes), SeekCurrent) < 0) {
        return false;
    }
    int32_t size;
    // Checked against the remaining bytes before malloc, so a damaged count cannot ask for more
    // memory than the data could fill.
    if (!readInt32(file, size) || size < 0 || size > bytesLeft(file))
        return false;
    // Up to here a failure leaves target as it was; from here on it is empty until the picture has
    // been saved.
    target = String();
    if (size == 0)
        return true;
    // A refused picture is no format error. Its bytes are passed over and the result stays true,
    // so the records behind it are still read.
    if (size > Theme::maxPictureBytes || !Theme::isValidName(name)) {
        DebugLog::write(L"Theme picture refused: %s\r\n", name.getText());
        return file.seek(size, SeekCurrent) >= 0;
    }
    void* buffer = malloc(size_t(size));
    // Lack of memory costs only this picture; the stream moves on to the next tag as for a refused
    // one.
    if (!buffer)
        return file.seek(size, SeekCurrent) >= 0;
    if (file.read(buffer, size) != size) {
        free(buffer);
        return false;
    }
    // The buffer is freed by hand only after the failed read above; from here on the FileArray
    // holds it.
    FileArray picture(buffer, uint32_t(size), true);
    const String path = folder.concatText(L"\\").concatString(name);
    // A failed save leaves target empty but still returns true, since the stream already stands at
    // the next record.
    if (picture.saveToFile(path))
        target = path;
    return true;
}

} // namespace

// True only when tag 0 is reached. Values stored before the data ran out stay in the theme, so a
// false result can leave it partly changed. Records are taken in the order they come, and a later
// one overrides an earlier one for the same field.
bool Theme::readFrom(FileInterface& file, const String& pictureFolder)
{
    char version[4] = {};
    int encoding = 1;
    if (file.read(version, 4) != 4 || memcmp(version, header, 4) != 0) {
        // A file without the header holds records from its first byte, picture names 8-bit.
        file.seek(0, SeekStart);
        // Affects only the names of embedded pictures; the font name of tag 19 uses encoding 0
        // with or without the header.
        encoding = 0;
    }
    int32_t tag;
    while (readInt32(file, tag)) {
        if (tag == 0)
            return true;
        bool ok = true;
        switch (tag) {
        case 1: ok = readInt32(file, lightingDirection); break;
        case 2: {
            int32_t angles;
            ok = readInt32(file, angles);
            if (ok) {
                // Two 16-bit angles share one number, the first in the low half: 0x00B4005A gives
                // 90 and 180.
                userLightingDirection[0] = uint16_t(uint32_t(angles));
                userLightingDirection[1] = uint16_t(uint32_t(angles) >> 16);
            }
            break;
        }
        case 3: ok = readColour(file, iconSelColor); break;
        case 4: ok = readColour(file, iconTextSelColor); break;
        case 5: ok = readColour(file, lariatFillColor); break;
        case 6: ok = readColour(file, lariatBorderColor); break;
        case 7: ok = readInt32(file, iconStyle); break;
        case 8: ok = readEmbeddedFile(file, encoding, pictureFolder, customIconStyle); break;
        case 9: ok = readInt32(file, iconReflection); break;
        case 10:
            ok = readInt32(file, ambient);
            // Values from 9 up fall back to 0, so 12 becomes 0 while 8 stays.
            if (ambient >= 9)
                ambient = 0;
            // 8 is the value with which writeTo carries the surface pictures. Without a quorvel
            // object the theme is read and nobody is notified.
            if (ok && ambient == 8 && quorvel)
                quorvel->workspace.surface.markFaceFilesChanged();
            break;
        case 11:
            ok = readEmbeddedFile(file, encoding, pictureFolder, pictures[1]);
            // Surface 1's picture first serves these four as well; tags 22 to 25, written later in
            // the file, then replace it surface by surface.
            for (int surface : {0, 2, 3, 5})
                pictures[surface] = pictures[1];
            break;
        case 12: ok = readEmbeddedFile(file, encoding, pictureFolder, pictures[4]); break;
        case 13:
            ok = readInt32(file, repeat[1]);
            // The same scheme as for the pictures: one value for five surfaces, refined by tags 26
            // to 29.
            for (int surface : {0, 2, 3, 5})
                repeat[surface] = repeat[1];
            break;
        case 14: ok = readInt32(file, repeat[4]); break;
        case 15: ok = readInt32(file, surfaceReflection); break;
        case 16: ok = readColour(file, lightingColor); break;
        case 17: ok = readInt32(file, ambientLighting); break;
        case 18: ok = readColour(file, iconTextColor); break;
        case 19: {
            String face;
            // Read into a local so that a record cut short leaves fontName unchanged.
            ok = face.readFrom(file, 0);
            if (ok)
                fontName = face;
            break;
        }
        case 20: ok = readInt32(file, fontSize); break;
        case 21: ok = readInt32(file, fontFlags); break;
        case 22: ok = readEmbeddedFile(file, encoding, pictureFolder, pictures[0]); break;
        case 23: ok = readEmbeddedFile(file, encoding, pictureFolder, pictures[3]); break;
        case 24: ok = readEmbeddedFile(file, encoding, pictureFolder, pictures[2]); break;
        case 25: ok = readEmbeddedFile(file, encoding, pictureFolder, pictures[5]); break;
        case 26: ok = readInt32(file, repeat[0]); break;
        case 27: ok = readInt32(file, repeat[3]); break;
        case 28: ok = readInt32(file, repeat[2]); break;
        case 29: ok = readInt32(file, repeat[5]); break;
        // The length of an unknown tag's value cannot be known, so only the tag is consumed and
        // the next four bytes are taken as a tag.
        default: break;
        }
        if (!ok)
            return false;
    }
    return false;
}

// Each step runs only if all before it succeeded, so the first failed write ends the output, and
// true means that the closing tag 0 went out too.
bool Theme::writeTo(FileInterface& file) const
{
    bool ok = file.write(header, 4) == 4;
    // With another ambient value the surface pictures are passed as empty paths and their tags
    // left out. customIconStyle does not depend on this.
    const bool withPictures = ambient == 8;
    auto picture = [&](int32_t tag, const String& picturePath) {
        // A picture not carried gives its tag back to the next record.
        if (picturePath.isEmpty())
            return true;
        return writeInt32(file, tag) && writeEmbeddedFile(file, picturePath);
    };
    auto number = [&](int32_t tag, int32_t value) { return writeInt32(file, tag) && writeInt32(file, value); };
    ok = ok && number(1, lightingDirection);
    // The inverse of reading tag 2: angles 90 and 180 give 90 + 180 * 65536 = 11796570.
    ok = ok && number(2, int32_t(uint32_t(userLightingDirection[0]) | uint32_t(userLightingDirection[1]) << 16));
    ok = ok && number(3, int32_t(iconSelColor)) && number(4, int32_t(iconTextSelColor));
    ok = ok && number(5, int32_t(lariatFillColor)) && number(6, int32_t(lariatBorderColor));
    ok = ok && number(7, iconStyle) && picture(8, customIconStyle) && number(9, iconReflection);
    ok = ok && number(10, ambient);
    // Tag 11 has to come before tags 22 to 25, because reading it overwrites surfaces 0, 2, 3 and
    // 5. Tag 13 must precede 26 to 29 for the same reason.
    ok = ok && picture(11, withPictures ? pictures[1] : String()) && picture(12, withPictures ? pictures[4] : String());
    ok = ok && number(13, repeat[1]) && number(14, repeat[4]) && number(15, surfaceReflection);
    ok = ok && number(16, int32_t(lightingColor)) && number(17, ambientLighting) && number(18, int32_t(iconTextColor));
    ok = ok && writeInt32(file, 19) && fontName.writeTo(file, 0);
    ok = ok && number(20, fontSize) && number(21, fontFlags);
    // Pairs of tag and surface index. The surfaces do not rise with the tags: 23 is surface 3 and
    // 24 is surface 2, matching the cases in readFrom.
    static const int pictureTags[4][2] = {{22, 0}, {23, 3}, {24, 2}, {25, 5}};
    for (const auto& entry : pictureTags)
        ok = ok && picture(entry[0], withPictures ? pictures[entry[1]] : String());
    ok = ok && number(26, repeat[0]) && number(27, repeat[3]) && number(28, repeat[2]) && number(29, repeat[5]);
    return ok && writeInt32(file, 0);
}

void Theme::readFile()
{
    if (path.isEmpty())
        return;
    FileInterface* file = FileSystem::open(path, false, true, true);
    if (!file->isOpen()) {
        file->close();
        // A theme whose file cannot be opened keeps its values and has them written out as a new
        // file.
        writeFile();
        return;
    }
    // With all bytes in memory the file can be closed before readFrom extracts any picture, and a
    // failed load leaves the theme untouched.
    FileArray bytes(4096);
    const bool read = bytes.assignFromFile(*file);
    file->close();
    if (!read)
        return;
    bytes.seek(0, SeekStart);
    const String folder = settings ? settings->getThemesTempFolder() : String();
    if (!readFrom(bytes, folder))
        DebugLog::write(L"Theme file ends inside a record: %s\r\n", path.getText());
}

// All records are built in memory first, so a failure in writeTo leaves an existing file as it
// was.
bool Theme::writeFile()
{
    if (path.isEmpty())
        return false;
    FileArray bytes(4096);
    return writeTo(bytes) && bytes.saveToFile(path);
}

// Writing and reading the tagged entity record.
#include "decorations/BaseEntityData.h"

#include "core/FileInterface.h"
#include "base/TaggedRecord.h"

#include <windows.h>

#include <string>

using namespace TaggedRecord;

namespace {

// Half of the 32 light powers, so 16: tag 7 carries indices 0 to 15 and tag 19 indices 16 to 31. A
// record without tag 19 leaves the upper half as it was.
const int32_t halfLights = BaseEntityData::lightCount / 2;

// A cut vector keeps the values that were there.
bool readVector(FileInterface& file, vec3d& v)
{
    // Starting from the vector's own coordinates lets v.set run after a failed read too, putting
    // back whatever was not replaced.
    float values[3] = {v.x, v.y, v.z};
    bool complete = readFloats(file, values, 3);
    v.set(values[0], values[1], values[2]);
    return complete;
}

} // namespace

BaseEntityData::BaseEntityData()
    : scale(1.0f), value(0), value2(0), flags(0), option(0), option2(0)
{
    // Both halves get a defined value here, which stays when a file lacks tag 7 or tag 19.
    for (float& power : lightPower)
        power = 0.5f;
}

BaseEntityData& BaseEntityData::write(FileInterface& file)
{
    // No payload lengths are stored, so the type and size written for a tag must match the same
    // case in read. A new field needs a case in both and a higher loop bound.
    for (int32_t tag = 1; tag <= 19; ++tag) {
        writeInt(file, tag);
        switch (tag) {
        case 1: name.writeTo(file, 0); break;
        case 2: category.writeTo(file, 0); break;
        case 3: itemName.writeTo(file, 0); break;
        case 4: itemName2.writeTo(file, 0); break;
        // Takes 16 floats from m11 onward, which relies on the matrix keeping its elements back to
        // back.
        case 5: writeFloats(file, &matrix.m11, 16); break;
        case 6: writeFloat(file, scale); break;
        case 7: writeFloats(file, lightPower, halfLights); break;
        case 8: style.writeTo(file, 0); break;
        case 9: text.writeTo(file, 0); break;
        case 10: text2.writeTo(file, 0); break;
        case 11: writeColor(file, color); break;
        case 12: writeColor(file, color2); break;
        case 13: writeInt(file, value); break;
        case 14: writeInt(file, value2); break;
        case 15: writeInt(file, flags); break;
        case 16: file.write(&option, 1); break;
        case 17: file.write(&option2, 1); break;
        case 18: writeVec(file, position); break;
        case 19: writeFloats(file, lightPower + halfLights, halfLights); break;
        }
    }
    // The zero makes read stop here, so data following the record in the same file is left for the
    // next reader.
    writeInt(file, 0);
    return *this;
}

BaseEntityData& BaseEntityData::read(FileInterface& file)
{
    for (;;) {
        int32_t tag;
        // A failed read of the tag itself ends the record just as tag 0 does.
        if (!readInt(file, tag) || tag == 0)
            return *this;
        bool complete = true;
        switch (tag) {
        case 1: complete = readText(file, name); break;
        case 2: complete = readText(file, category); break;
        case 3: complete = readText(file, itemName); break;
        case 4: complete = readText(file, itemName2); break;
        case 5: complete = readFloats(file, &matrix.m11, 16); break;
        case 6: complete = readFloat(file, scale); break;
        case 7: complete = readFloats(file, lightPower, halfLights); break;
        case 8: complete = readText(file, style); break;
        case 9: complete = readText(file, text); break;
        case 10: complete = readText(file, text2); break;
        case 11: complete = readColor(file, color); break;
        case 12: complete = readColor(file, color2); break;
        case 13: complete = readInt(file, value); break;
        case 14: complete = readInt(file, value2); break;
        case 15: complete = readInt(file, flags); break;
        case 16: complete = file.read(&option, 1) == 1; break;
        case 17: complete = file.read(&option2, 1) == 1; break;
        case 18: complete = readVector(file, position); break;
        case 19: complete = readFloats(file, lightPower + halfLights, halfLights); break;
        default: break;
        }
        // After a cut payload the file position no longer marks the start of a tag, so reading
        // stops. Fields read earlier keep their new values.
        if (!complete)
            return *this;
    }
}

String BaseEntityData::toStoredName(const String& name)
{
    const wchar_t* text = name.getText();
    const int length = name.getLength();
    // A leading '|' forces encoding even in printable text, because fromStoredName takes it as the
    // mark of an encoded name.
    bool plain = length == 0 || text[0] != L'|';
    for (int i = 0; plain && i < length; ++i)
        plain = text[i] >= 0x20 && text[i] < 0x7F && text[i] != L'%';
    if (plain)
        return name;
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or converted.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, &utf8[0], bytes, nullptr, nullptr);
    static const wchar_t hex[] = L"0123456789ABCDEF";
    std::wstring out(L"|");
    for (char c : utf8) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '%') {
            out += wchar_t(b);
        } else {
            // High half of the byte first: U+00E4 is C3 A4 in UTF-8, so a name of that one letter
            // becomes "|%C3%A4".
            out += L'%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return String(out.c_str());
}

String BaseEntityData::fromStoredName(const String& stored)
{
    const wchar_t* text = stored.getText();
    const int length = stored.getLength();
    if (length == 0 || text[0] != L'|')
        return stored;
    auto digit = [](wchar_t c) {
        return c >= L'0' && c <= L'9' ? int(c - L'0') : c >= L'A' && c <= L'F' ? int(c - L'A' + 10)
                                                      : c >= L'a' && c <= L'f' ? int(c - L'a' + 10) : -1;
    };
    std::string utf8;
    for (int i = 1; i < length; ++i) {
        // An escape needs two characters after '%'. In "|%41" i + 2 is 3, below the length 4, and
        // 4 * 16 + 1 gives 65, 'A'. In "|%4" the test fails and '%' stays an ordinary character.
        const int high = text[i] == L'%' && i + 2 < length ? digit(text[i + 1]) : -1;
        const int low = high >= 0 ? digit(text[i + 2]) : -1;
        if (low >= 0) {
            utf8 += char(high * 16 + low);
            i += 2;
        } else {
            // A character from 0x80 up is not a single UTF-8 byte, so '?' takes its place.
            utf8 += char(text[i] < 0x80 ? text[i] : L'?');
        }
    }
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(units > 0 ? units : 0), L'\0');
    if (units > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], units);
    return String(wide.c_str());
}

// Percent decoding and version values of the updater's command line.
#include "UpdateText.h"

#include "core/CrashTrace.h"

// Turns command-line text into usable values. percentDecode restores escaped characters in one
// pass, and versionValue reduces a version text to a number that can be compared with the versions
// in update files. Neither keeps any state.
TRACE_FILE(L"update/UpdateText.cpp");

namespace
{
    // The escaped characters; percent encoding writes exactly these.
    const wchar_t escapedCharacters[] = L"$&+,/:;=?@ \"<>#%{}|\\^~[]`";

    int32_t upperHexDigit(wchar_t c)
    {
        if (c >= L'0' && c <= L'9')
            return c - L'0';
        if (c >= L'A' && c <= L'F')
            return c - L'A' + 10;
        // Lower-case digits end here too, so "%2f" decodes to '%' and not to '/'.
        return -1;
    }

    bool isEscapedCode(int32_t code)
    {
        for (const wchar_t* e = escapedCharacters; *e; ++e) {
            if (int32_t(*e) == code)
                return true;
        }
        return false;
    }
}

String UpdateText::percentDecode(const wchar_t* text, int32_t length)
{
    TRACE_HERE();
    String result;
    // Decoding never lengthens the text, so length units are enough for the output.
    if (!text || length <= 0 || !result.allocate(length))
        return String();
    wchar_t* out = result.charAt(0);
    int32_t written = 0;
    for (int32_t i = 0; i < length; ++i) {
        wchar_t c = text[i];
        if (c != L'%') {
            out[written++] = c;
            continue;
        }
        if (i + 2 >= length)
            break;
        int32_t high = upperHexDigit(text[i + 1]);
        int32_t low = upperHexDigit(text[i + 2]);
        int32_t code = high >= 0 && low >= 0 ? high * 16 + low : -1;
        // "%20" gives code 32, a space from the table. "%41" gives 65, which is not in the table,
        // so '%' is written and "41" is dropped.
        out[written++] = isEscapedCode(code) ? wchar_t(code) : L'%';
        i += 2;
    }
    String decoded;
    decoded.assignCounted(written, out);
    return decoded;
}

int32_t UpdateText::versionValue(const String& text)
{
    // Unsigned arithmetic: long texts wrap instead of overflowing.
    uint32_t value = 0;
    uint32_t power = 1;
    for (int32_t i = text.getLength() - 1; i >= 0; --i) {
        wchar_t c = text.getText()[i];
        if (c >= L'0' && c <= L'9') {
            value += uint32_t(c - L'0') * power;
            power *= 10;
        } else if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) {
            uint32_t place = uint32_t((c | 0x20) - L'a' + 1);
            value += place * power;
            // Letters from j on have two-digit places and take up two decimal positions: "1k"
            // gives 11 + 1 * 100 = 111. Different texts can share a value, as "1.2" and "12" do.
            power *= place <= 9 ? 10u : 100u;
        }
    }
    return int32_t(value);
}

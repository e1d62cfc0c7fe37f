// Percent-escaping of texts for URL query parts.
#include "core/String.h"

#include <stdint.h>

namespace
{
    // The characters replaced by a percent sign and their code in two upper-case hex digits.
    const wchar_t escapedCharacters[] = L"$&+,/:;=?@ \"<>#%{}|\\^~[]`";

    // Control characters are escaped as well, so that no raw CR, LF or NUL reaches a request.
    bool needsEscape(wchar_t c)
    {
        if (c < 0x20 || c == 0x7F)
            return true;
        for (const wchar_t* e = escapedCharacters; *e; ++e) {
            if (*e == c)
                return true;
        }
        return false;
    }
}

String String::urlEscape() const
{
    String result;
    int32_t n = buffer ? length : 0;
    int64_t escapes = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (needsEscape(buffer[i]))
            ++escapes;
    }
    int64_t total = int64_t(n) + 2 * escapes;
    if (total > 0x7ffffffe || !result.allocate(int(total)))
        return String();
    static const wchar_t hex[] = L"0123456789ABCDEF";
    wchar_t* out = result.buffer;
    for (int32_t i = 0; i < n; ++i) {
        wchar_t c = buffer[i];
        if (needsEscape(c)) {
            *out++ = L'%';
            *out++ = hex[(c >> 4) & 15];
            *out++ = hex[c & 15];
        } else {
            *out++ = c;
        }
    }
    return result;
}

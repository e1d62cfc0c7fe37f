// Text operations of the updater's command line: percent decoding and the version value
// of a version text.
#pragma once

#include "core/String.h"

#include <stdint.h>

namespace UpdateText
{
    // Decodes length units of text: '%' and two upper-case hex digits that spell one of the
    // 25 escaped codes ($ & + , / : ; = ? @ space " < > # % { } | \ ^ ~ [ ] `) give that
    // character; '%' and any other pair give '%' (the pair is dropped); a '%' without two
    // following units ends the text. Other units are copied.
    String percentDecode(const wchar_t* text, int32_t length);

    // Version value of a text, read from its last unit to its first with a running power of
    // ten from 1: a digit adds digit x power and multiplies the power by 10; a letter adds
    // its alphabet place x power and multiplies the power by 10 (a-i) or 100 (j-z); other
    // units are skipped. A decimal integer text gives its value (wraps like 32-bit).
    int32_t versionValue(const String& text);
}

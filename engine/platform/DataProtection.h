// The user's data protection (CryptProtectData, user scope) for secrets kept in files: a
// text goes in as UTF-8 and comes back only for the same Windows user.
#pragma once

#include "core/String.h"

namespace DataProtection {

// The Base64 (standard alphabet, padded) of the protected blob of text; empty when the
// system refuses or for an empty text.
String protect(const String& text);
// The text of a Base64 blob that protect made; empty for damaged Base64, a blob that does
// not open (another user, altered bytes) or a text that is not UTF-8.
String unprotect(const String& base64);

} // namespace DataProtection

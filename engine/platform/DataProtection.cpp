// Protecting secrets with CryptProtectData and opening them with CryptUnprotectData.
#include "platform/DataProtection.h"

#include "core/Base64.h"
#include "core/DynArray.h"

#include <windows.h>
#include <wincrypt.h>

#include <string>

namespace DataProtection {

namespace {

// Turns a text into the Base64 form of an encrypted blob and back again, with UTF-8 as the byte
// form that is encrypted. protect converts through utf8Of, encrypts and then encodes; unprotect
// takes the same steps in reverse. Both answer a failed step with an empty String, so a caller
// cannot tell a refusal from an empty text.
std::string utf8Of(const String& text)
{
    const int length = text.getLength();
    if (length <= 0)
        return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.getText(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.getText(), length, &out[0], bytes, nullptr, nullptr);
    return out;
}

} // namespace

String protect(const String& text)
{
    const std::string plain = utf8Of(text);
    String out;
    if (plain.empty())
        return out;
    DATA_BLOB in = {DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB blob = {0, nullptr};
    // With CRYPTPROTECT_UI_FORBIDDEN the call fails where it would otherwise have to show a
    // prompt.
    if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob))
        return out;
    base64EncodeString(out, blob.pbData, int(blob.cbData), true, false);
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return out;
}

String unprotect(const String& base64)
{
    String out;
    DynArray<char> bytes(256);
    int32_t count = 0;
    if (base64.getLength() == 0 || !base64Decode(count, bytes, base64, true) || count <= 0)
        return out;
    DATA_BLOB in = {DWORD(count), reinterpret_cast<BYTE*>(bytes.getData())};
    DATA_BLOB plain = {0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return out;
    const char* chars = reinterpret_cast<const char*>(plain.pbData);
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 count as 0 units, which leaves out empty. Zero
    // bytes skip the call, since it treats a length of 0 as an error.
    const int units = plain.cbData ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, chars, int(plain.cbData),
                                                         nullptr, 0)
                                   : 0;
    if (units > 0) {
        std::wstring wide(size_t(units), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, chars, int(plain.cbData), &wide[0], units);
        out = String(wide.c_str());
    }
    // The decrypted bytes are wiped before LocalFree hands their memory back, and this also runs
    // when the conversion gave nothing.
    SecureZeroMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    return out;
}

} // namespace DataProtection

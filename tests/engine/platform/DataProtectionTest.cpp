// The user's data protection of stored secrets: a protected text opens again for the same
// user; damaged or foreign blobs open to nothing.
#include "core/Base64.h"
#include "platform/DataProtection.h"

#include <gtest/gtest.h>

#include <string>

TEST(DataProtection, AProtectedTextOpensAgainAndHoldsNoPlainCopy)
{
    for (const wchar_t* secret : {L"pop-Pass.12345", L"\x043F\x0430\x0440\x043E\x043B\x044C \x5BC6\x7801"}) {
        const String blob = DataProtection::protect(String(secret));
        ASSERT_GT(blob.getLength(), 0);
        EXPECT_EQ(std::wstring(blob.getText()).find(secret), std::wstring::npos);
        EXPECT_STREQ(DataProtection::unprotect(blob).getText(), secret);
    }
    EXPECT_EQ(DataProtection::protect(String()).getLength(), 0);
}

TEST(DataProtection, DamagedBlobsGiveAnEmptyText)
{
    const String blob = DataProtection::protect(String(L"secret"));
    ASSERT_GT(blob.getLength(), 8);
    std::wstring altered(blob.getText());
    // A changed byte near the end of the blob: its check value over the encrypted part.
    const size_t near = altered.size() - 6;
    altered[near] = altered[near] == L'A' ? L'B' : L'A';
    std::wstring cut(blob.getText(), size_t(blob.getLength() / 2));
    for (const std::wstring& bad : {altered, cut, std::wstring(L"AAAABBBBCCCC"), std::wstring(L"***"), std::wstring()})
        EXPECT_STREQ(DataProtection::unprotect(String(bad.c_str())).getText(), L"") << std::string(bad.begin(), bad.end());
}

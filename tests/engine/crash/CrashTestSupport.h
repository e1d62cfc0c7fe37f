// Stand-ins for what a crash reaches outside the engine: the message boxes (answered by the
// test), the upload (recorded), the set-up callbacks (logged); and a fixture that sets the
// crash protection up with them.
#pragma once

#include "core/CrashProtection.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace CrashTest {

struct MessageBoxCall
{
    std::wstring text;
    std::wstring caption;
    UINT type;
};

struct UploadCall
{
    std::wstring host;
    int32_t port;
    std::wstring user;
    std::wstring password;
    std::wstring remoteName;
    int32_t position;
    std::vector<uint8_t> bytes;
};

// Everything the stand-ins saw; shared by all threads, so every access holds the lock.
struct Recorder
{
    std::mutex lock;
    std::vector<MessageBoxCall> boxes;
    std::vector<UploadCall> uploads;
    // "onCrash", "box", "upload", "afterCrash" in the order they happened.
    std::vector<std::string> events;
    // The answer of the yes/no question, and what askUpload returns.
    int answer = IDYES;
    int offerUpload = 1;
    // Run by onCrash and afterCrash, when set.
    std::function<void()> onCrashAction;
    std::function<void()> afterCrashAction;

    void reset();
    std::vector<UploadCall> takeUploads();
};

Recorder& recorder();

// The recording upload (userData: the Recorder); the fixture sets it.
void recordUpload(void* userData, const CrashProtection::UploadAccount& account, const String& remoteName,
                  FileArray& file);

// The distinctive account password of the tests.
extern const wchar_t* const testPassword;

// The set-up a program makes at start, with the stand-ins: product "Quorvel", version
// "2.08", server 127.0.0.1:2121, system texts "Windows 7", "Ultimate", "Service Pack 1".
class CrashProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// The bytes of a file as the upload receives it: FF FE, then the text in UTF-16LE.
std::vector<uint8_t> utf16File(const std::wstring& text);
// The report text of an uploaded file (after its two-byte mark).
std::wstring textOf(const UploadCall& upload);
// Polls until the condition holds; false when the time is up.
bool waitFor(const std::function<bool()>& condition, DWORD milliseconds = 10000);

} // namespace CrashTest

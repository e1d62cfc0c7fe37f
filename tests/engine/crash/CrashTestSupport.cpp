// The stand-ins and the fixture of the crash tests.
#include "CrashTestSupport.h"

#include "core/FileArray.h"
#include "core/Thread.h"

namespace CrashTest {

const wchar_t* const testPassword = L"S3cretPassw0rdForCrash24";

// Also puts the answers back to yes and offered and drops the actions, so a test sets its own
// values after this call. It takes the lock itself, and std::mutex is not recursive, so the caller
// must not hold it.
void Recorder::reset()
{
    std::lock_guard<std::mutex> hold(lock);
    boxes.clear();
    uploads.clear();
    events.clear();
    answer = IDYES;
    offerUpload = 1;
    onCrashAction = nullptr;
    afterCrashAction = nullptr;
}

std::vector<UploadCall> Recorder::takeUploads()
{
    std::lock_guard<std::mutex> hold(lock);
    std::vector<UploadCall> taken;
    // The swap empties the list, so a later call returns just the uploads made since. The events
    // stay.
    taken.swap(uploads);
    return taken;
}

Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

namespace {

int WINAPI answerMessageBox(HWND, const wchar_t* text, const wchar_t* caption, UINT type)
{
    Recorder& r = recorder();
    std::lock_guard<std::mutex> hold(r.lock);
    // A std::wstring must not be built from a null pointer, so null is recorded as empty text.
    r.boxes.push_back({text ? text : L"", caption ? caption : L"", type});
    r.events.push_back("box");
    // The error box has type 0x10, which shares no bit with MB_YESNO (4), and gets IDOK. The
    // question has 0x24 and gets the answer chosen by the test.
    return (type & MB_YESNO) ? r.answer : IDOK;
}

} // namespace

void recordUpload(void* userData, const CrashProtection::UploadAccount& account, const String& remoteName,
                  FileArray& file)
{
    // Holds only if setUpload was given the address of a Recorder, as SetUp does.
    Recorder& r = *static_cast<Recorder*>(userData);
    UploadCall call;
    call.host = account.host.getText();
    call.port = account.port;
    call.user = account.user.getText();
    call.password = account.password.getText();
    call.remoteName = remoteName.getText();
    call.position = file.tell();
    // The content is copied, so the record does not depend on the file after this call.
    call.bytes.assign(file.data(), file.data() + file.size());
    std::lock_guard<std::mutex> hold(r.lock);
    r.uploads.push_back(call);
    r.events.push_back("upload");
}

namespace {

void onCrash()
{
    Recorder& r = recorder();
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        r.events.push_back("onCrash");
        // Copied under the lock but run after its release. An action may fault, and a mutex left
        // locked would block the boxes and the upload that follow. The event is logged first, so
        // it is there even when the action faults.
        action = r.onCrashAction;
    }
    if (action)
        action();
}

void afterCrash()
{
    Recorder& r = recorder();
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        r.events.push_back("afterCrash");
        action = r.afterCrashAction;
    }
    if (action)
        action();
}

int askUpload()
{
    Recorder& r = recorder();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.offerUpload;
}

} // namespace

void CrashProtectionTest::SetUp()
{
    recorder().reset();
    CrashProtection::setup(L"Quorvel", L"2.08", L"reportUser", testPassword, &onCrash, &afterCrash, &askUpload);
    CrashProtection::setServer(L"127.0.0.1", 2121);
    CrashProtection::setUpload(&recordUpload, &recorder());
    CrashProtection::setMessageBox(&answerMessageBox);
    CrashProtection::setSystemTexts(L"Windows 7", L"Ultimate", L"Service Pack 1");
}

void CrashProtectionTest::TearDown()
{
    // Takes the guard away again, so threads of later tests do not run under this fixture's crash
    // handling.
    Thread::setEntryGuard(nullptr);
    CrashProtection::setUpload(nullptr, nullptr);
    CrashProtection::setMessageBox(nullptr);
}

std::vector<uint8_t> utf16File(const std::wstring& text)
{
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (wchar_t c : text) {
        // Low byte first: 'A' (0x0041) becomes 41 00.
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    return bytes;
}

std::wstring textOf(const UploadCall& upload)
{
    std::wstring text;
    // Starts at 2 to skip the mark; the bound i + 1 leaves out a single byte at the end.
    for (size_t i = 2; i + 1 < upload.bytes.size(); i += 2)
        text.push_back(wchar_t(upload.bytes[i] | (upload.bytes[i + 1] << 8)));
    return text;
}

bool waitFor(const std::function<bool()>& condition, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        // Unsigned subtraction gives the right time even when GetTickCount wraps around in
        // between.
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(1);
    }
    return true;
}

} // namespace CrashTest

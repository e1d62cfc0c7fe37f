// Crash protection: the guarded thread body, the report, the messages and the upload.
#include "core/CrashProtection.h"

#include "core/CrashTrace.h"
#include "core/ExceptionGuard.h"
#include "core/FileArray.h"
#include "core/Language.h"
#include "core/Thread.h"

#include <stdio.h>

// Runs thread bodies under an exception guard and, when one faults, writes a report, tells the
// user and offers to upload it. The setters fill one process-wide settings record, which has no
// lock and so has to be complete before guarded threads run. runGuarded gives each body a record,
// lets guardFilter copy the exception, and back in its own frame calls buildReport and then
// handleCrash. That leads through tellUser to upload, which reads the report and file name part
// buildReport left in the record.
TRACE_FILE(L"core/CrashProtection.cpp");

const wchar_t* const CrashProtection::defaultHost = L"crashreports.quorvel.com";
const wchar_t* const CrashProtection::defaultUser = L"QlrgUZ5Wqwoc";
const wchar_t* const CrashProtection::defaultPassword = L"Qm3pLwx8Rt2nWd4kDy6sEa1u";

namespace {

// Stands in when setup got no askUpload function: the answer is yes, so the user is still asked.
int defaultAskUpload()
{
    return 1;
}

// The process-wide set-up values. Written once at start-up, read by crashing threads.
struct Settings
{
    String productName;
    String versionText;
    CrashProtection::UploadAccount account;
    CrashProtection::Callback onCrash = nullptr;
    CrashProtection::Callback afterCrash = nullptr;
    CrashProtection::AskUpload askUpload = nullptr;
    CrashProtection::UploadFunction upload = nullptr;
    void* uploadData = nullptr;
    String osName;
    String productText;
    String servicePack;
    CrashProtection::MessageBoxFunction messageBox = &MessageBoxW;

    Settings()
    {
        account.host.setText(CrashProtection::defaultHost);
        account.port = CrashProtection::defaultPort;
    }
};

// Built on first use, so the default host, port and message box are there even if no setter has
// run.
Settings& settings()
{
    static Settings values;
    return values;
}

// The records of the guarded threads; the list deletes what is left at process exit.
// Threads start and end on any thread, so every change holds the lock.
SRWLOCK recordLock = SRWLOCK_INIT;

// Callers hold recordLock while they use the list: exclusive to change it, shared to read the
// count.
SCList<CrashProtection>& records()
{
    static SCList<CrashProtection> list;
    return list;
}

struct ErrorName
{
    uint32_t code;
    const wchar_t* line;
};

// Each line carries its own label and line ending, so buildReport adds it without appendLine.
const ErrorName errorNames[] = {
    {0x80000001u, L"Error:            Guard Page\r\n"},
    {0x80000002u, L"Error:            Datatype Misalignment\r\n"},
    {0x80000003u, L"Error:            Breakpoint\r\n"},
    {0x80000004u, L"Error:            Single Step\r\n"},
    {0xC0000005u, L"Error:            Access Violation\r\n"},
    {0xC0000006u, L"Error:            In Page Error\r\n"},
    {0xC0000008u, L"Error:            Invalid Handle\r\n"},
    {0xC000001Du, L"Error:            Illegal Instruction\r\n"},
    {0xC0000025u, L"Error:            Noncontinuable Exception\r\n"},
    {0xC0000026u, L"Error:            Invalid Disposition\r\n"},
    {0xC000008Cu, L"Error:            Array Bounds Exceeded\r\n"},
    {0xC000008Du, L"Error(float):     Denormal Operand\r\n"},
    {0xC000008Eu, L"Error(float):     Divide By Zero\r\n"},
    {0xC000008Fu, L"Error(float):     Inexact Result\r\n"},
    {0xC0000090u, L"Error(float):     Invalid Operation\r\n"},
    {0xC0000091u, L"Error(float):     Overflow\r\n"},
    {0xC0000092u, L"Error(float):     Stack Check\r\n"},
    {0xC0000093u, L"Error(float):     Underflow\r\n"},
    {0xC0000094u, L"Error(int):       Divide By Zero\r\n"},
    {0xC0000095u, L"Error(int):       Overflow\r\n"},
    {0xC0000096u, L"Error:            Privileged Instruction\r\n"},
    {0xC00000FDu, L"Error:            Stack Overflow\r\n"},
    {0xC000034Eu, L"Error:            User Defined\r\n"},
};

// A text of the current language; the language module's error text when the key or the
// whole store is missing.
String languageText(const wchar_t* key)
{
    Language* language = Language::instance();
    if (!language)
        return Language::missingText();
    const String* text = language->getText(nullptr, -1, String(key), false);
    return text ? *text : Language::missingText();
}

// Callers pad the label to 18 characters, which lines the values up in one column of the report.
void appendLine(String& report, const wchar_t* label, const String& value)
{
    report.addText(label);
    report.append(value);
    report.addText(L"\r\n");
}

// The guard passes on a single pointer, so the body and its thread travel together. The struct
// lives in guardThread's frame, which lasts until the body is over.
struct ThreadBody
{
    void (*body)(Thread* thread);
    Thread* thread;
};

void runThreadBody(void* argument)
{
    ThreadBody* threadBody = static_cast<ThreadBody*>(argument);
    threadBody->body(threadBody->thread);
}

} // namespace

CrashProtection::CrashProtection() = default;

CrashProtection::~CrashProtection() = default;

void CrashProtection::setup(const wchar_t* productName, const wchar_t* versionText, const wchar_t* ftpUser,
                            const wchar_t* ftpPassword, Callback onCrash, Callback afterCrash, AskUpload askUpload)
{
    TRACE_HERE();
    Settings& values = settings();
    values.productName.assignText(productName);
    values.versionText.assignText(versionText);
    values.account.user.assignText(ftpUser);
    values.account.password.assignText(ftpPassword);
    values.onCrash = onCrash;
    values.afterCrash = afterCrash;
    values.askUpload = askUpload;
    // Registered last, so that a thread entering through the guard finds the values above already
    // stored.
    Thread::setEntryGuard(&CrashProtection::guardThread);
}

// Replaces the default host and port; user and password come from setup.
void CrashProtection::setServer(const wchar_t* host, int32_t port)
{
    Settings& values = settings();
    values.account.host.assignText(host);
    values.account.port = port;
}

// userData is kept as a bare pointer and handed back at upload time, so it has to stay valid for
// as long as a crash can be reported.
void CrashProtection::setUpload(UploadFunction upload, void* userData)
{
    Settings& values = settings();
    values.upload = upload;
    values.uploadData = userData;
}

// buildReport only copies these texts, so they have to be set before a crash to appear in its
// report.
void CrashProtection::setSystemTexts(const wchar_t* osName, const wchar_t* productText, const wchar_t* servicePack)
{
    Settings& values = settings();
    values.osName.assignText(osName);
    values.productText.assignText(productText);
    values.servicePack.assignText(servicePack);
}

// Null brings back MessageBoxW, so tellUser can call the pointer without testing it.
void CrashProtection::setMessageBox(MessageBoxFunction messageBox)
{
    settings().messageBox = messageBox ? messageBox : &MessageBoxW;
}

// Returns null when either the record or its list node cannot be had; runGuarded then works with a
// record of its own.
SCList<CrashProtection>::Node* CrashProtection::createForThread()
{
    CrashProtection* protection = new (std::nothrow) CrashProtection;
    if (!protection)
        return nullptr;
    AcquireSRWLockExclusive(&recordLock);
    SCList<CrashProtection>::Node* node = records().append(protection);
    ReleaseSRWLockExclusive(&recordLock);
    // The list did not take the record, so it still belongs to this function.
    if (!node)
        delete protection;
    return node;
}

void CrashProtection::removeForThread(SCList<CrashProtection>::Node* node)
{
    // runGuarded passes on whatever createForThread returned, which may be null.
    if (!node)
        return;
    AcquireSRWLockExclusive(&recordLock);
    // Unlinking hands the record back to this function; it is deleted only after the lock is
    // released, which keeps the locked stretch short.
    CrashProtection* protection = node->unlink();
    ReleaseSRWLockExclusive(&recordLock);
    delete protection;
}

// The number is a snapshot: other threads may add or remove records as soon as the lock is
// released.
int CrashProtection::getRecordCount()
{
    AcquireSRWLockShared(&recordLock);
    int count = *records().getCountRef();
    ReleaseSRWLockShared(&recordLock);
    return count;
}

// The result is never null. A code outside the table, such as 0xE06D7363 that Visual C++ raises
// for a throw, gives the Unknown line.
const wchar_t* CrashProtection::errorLine(uint32_t exceptionCode)
{
    for (const ErrorName& name : errorNames) {
        if (name.code == exceptionCode)
            return name.line;
    }
    return L"Error:            Unknown\r\n";
}

int CrashProtection::buildReport(uint32_t exceptionCode, CrashProtection* protection,
                                 EXCEPTION_POINTERS* exceptionPointers)
{
    // Nothing here writes the trace: the report shows where the crashed code was.
    const Settings& values = settings();
    const CrashTrace& trace = CrashTrace::record;
    // Kept in the record because it is needed twice: in the Position line below and in the remote
    // file name that upload builds.
    protection->fileNamePart = formatTracePosition();

    String& report = protection->report;
    SYSTEMTIME time;
    GetLocalTime(&time);
    report.format(L"Time: %02i.%02i.%02i at %02i:%02i:%02i\r\n", time.wDay, time.wMonth, time.wYear, time.wHour,
                  time.wMinute, time.wSecond);
    report.addText(errorLine(exceptionCode));
    appendLine(report, L"Method:           ", formatTraceMethod());
    appendLine(report, L"Position:         ", protection->fileNamePart);

    String line;
    // Relaxed loads are enough, as each value is printed by itself and no other read depends on
    // it.
    report.append(line.format(L"Last ValueA:      %i\r\n", trace.valueA.load(std::memory_order_relaxed)));
    report.append(line.format(L"Last ValueB:      %i\r\n", trace.valueB.load(std::memory_order_relaxed)));
    report.append(line.format(L"Last ValueC:      %i\r\n", trace.valueC.load(std::memory_order_relaxed)));
    report.append(line.format(L"Last ValueD:      %i\r\n", trace.valueD.load(std::memory_order_relaxed)));
    // Another thread may be writing the last string; its final unit always stays zero.
    wchar_t lastString[CrashTrace::lastStringSize];
    int n = 0;
    for (; n < CrashTrace::lastStringSize - 1 && trace.lastString[n]; ++n)
        lastString[n] = trace.lastString[n];
    // The copy gets its own terminator, so the formatting below does not depend on a buffer that
    // may still be changing.
    lastString[n] = 0;
    report.append(line.format(L"Last String:      %s\r\n", lastString));

    // The full address, 16 digits on either processor.
    const void* address = exceptionPointers && exceptionPointers->ExceptionRecord
                              ? exceptionPointers->ExceptionRecord->ExceptionAddress
                              : nullptr;
    // An address of 0x401000 is printed as 0x0000000000401000; without an exception record all 16
    // digits are zero.
    report.append(line.format(L"Address:          0x%016I64X\r\n",
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address))));

    appendLine(report, L"Operating System: ", values.osName);
    appendLine(report, L"Vista Product:    ", values.productText);
    appendLine(report, L"Service Pack:     ", values.servicePack);
    return 1;
}

namespace {

// The argument is the address of a callback variable, not the callback itself, because a function
// pointer does not portably convert to void*.
void callCallback(void* callback)
{
    (*static_cast<CrashProtection::Callback*>(callback))();
}

// Runs a step of the crash handling under a guard of its own: a second fault ends only
// that step, and the steps after it still run.
void runStep(void (*step)(void* argument), void* argument)
{
    ExceptionGuard::call(step, argument, nullptr, nullptr);
}

} // namespace

// The order is onCrash, the dialogs with the upload, then afterCrash. The report must be built
// beforehand, since the trace is written again from here on.
void CrashProtection::handleCrash(CrashProtection* protection)
{
    TRACE_HERE();
    const Settings& values = settings();
    // A local copy, because the settings are const here and runStep takes a plain void*.
    Callback onCrash = values.onCrash;
    if (onCrash)
        runStep(&callCallback, &onCrash);
    runStep([](void* argument) { static_cast<CrashProtection*>(argument)->tellUser(); }, protection);
    TRACE_HERE();
    Callback afterCrash = values.afterCrash;
    if (afterCrash)
        runStep(&callCallback, &afterCrash);
}

void CrashProtection::tellUser()
{
    const Settings& values = settings();
    // ShowCursor keeps a counter and this call raises it by one, which brings back a cursor that
    // was hidden once.
    ShowCursor(TRUE);

    const wchar_t* product = values.productName.getText();
    String caption;
    String text;
    // The language texts serve as format strings. A translation may use no more placeholders than
    // there are arguments: one product name in this title, two in the message after it.
    caption.format(languageText(L"SoftwareCrashTitle").getText(), product);
    text.format(languageText(L"SoftwareCrash").getText(), product, product);
    TRACE_HERE();
    values.messageBox(nullptr, text.getText(), caption.getText(), MB_ICONERROR);

    // This function is asked before the user is: a zero skips the question and with it the upload.
    AskUpload askUpload = values.askUpload ? values.askUpload : &defaultAskUpload;
    if (askUpload()) {
        caption.format(languageText(L"SoftwareCrashProtocolTitle").getText());
        text.format(languageText(L"SoftwareCrashProtocol").getText(), product);
        TRACE_HERE();
        if (values.messageBox(nullptr, text.getText(), caption.getText(), MB_YESNO | MB_ICONQUESTION) == IDYES)
            upload();
    }
}

void CrashProtection::upload()
{
    TRACE_HERE();
    const Settings& values = settings();
    FileArray file(512);
    // The bytes FF FE mark UTF-16 little-endian text, matching the two bytes per character written
    // from the report.
    static const unsigned char byteOrderMark[2] = {0xFF, 0xFE};
    file.write(byteOrderMark, 2);
    file.write(report.getText(), report.getLength() * 2);
    // Writing left the position at the end; the upload function gets the file rewound to its first
    // byte.
    file.seek(0, SeekStart);

    String randomText;
    // The random part keeps reports of the same version and position from sharing a name.
    randomText.makeRandom(16);
    String remoteName;
    remoteName.format(L"%s in %s [%s].txt", values.versionText.getText(), fileNamePart.getText(),
                      randomText.getText());
    TRACE_HERE();
    // The file and the name are locals, so the upload function has to be done with them when it
    // returns. Without a function nothing is sent.
    if (values.upload)
        values.upload(values.uploadData, values.account, remoteName, file);
}

int CrashProtection::guardFilter(EXCEPTION_POINTERS* pointers, void* context)
{
    // The filter runs on the stack of the failing code, which after a stack overflow has
    // almost no room left: it only keeps the exception, and the report is built once the
    // guard has returned to its own frame. Nothing writes the trace in between.
    EXCEPTION_RECORD* caught = static_cast<EXCEPTION_RECORD*>(context);
    *caught = *pointers->ExceptionRecord;
    // A nested record may lie on the stack of the failing code, which is gone by the time the copy
    // is read.
    caught->ExceptionRecord = nullptr;
    // The value of EXCEPTION_EXECUTE_HANDLER: the exception is taken here instead of being passed
    // on.
    return 1;
}

bool CrashProtection::runGuarded(void (*body)(void* argument), void* argument)
{
    SCList<CrashProtection>::Node* node = createForThread();
    // Without memory for a listed record the body is still guarded.
    CrashProtection spare;
    // The spare record lives in this frame, so reporting works the same, but getRecordCount does
    // not see it.
    CrashProtection* protection = node ? node->element : &spare;
    EXCEPTION_RECORD caught = {};
    bool ended = ExceptionGuard::call(body, argument, &CrashProtection::guardFilter, &caught);
    if (!ended) {
        // There is no context record to pass on; buildReport looks only at the exception record.
        EXCEPTION_POINTERS pointers = {&caught, nullptr};
        // This has to come before handleCrash, which overwrites the trace and uploads the finished
        // report.
        buildReport(caught.ExceptionCode, protection, &pointers);
        handleCrash(protection);
    }
    // Also after a normal end, so that the list does not grow with every worker.
    removeForThread(node);
    return ended;
}

// Returns only when the body ended normally; after a crash the process ends here with
// exitCodeAfterCrash.
void CrashProtection::runMainBody(void (*body)(void* argument), void* argument)
{
    if (runGuarded(body, argument))
        return;
    // Static destructors would free the engine's device through tables already destroyed.
    fflush(nullptr);
    // TerminateProcess runs no exit handlers and flushes no C streams, which is why fflush comes
    // first.
    TerminateProcess(GetCurrentProcess(), exitCodeAfterCrash);
}

// The result is dropped: after a crash has been handled this returns as after a normal end, and
// the process is not terminated as it is in runMainBody.
void CrashProtection::guardThread(void (*body)(Thread* thread), Thread* thread)
{
    ThreadBody threadBody = {body, thread};
    runGuarded(&runThreadBody, &threadBody);
}

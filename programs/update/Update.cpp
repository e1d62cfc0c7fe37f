// The updater's data, language table and installation.
#include "Update.h"

#include "Compare.h"
#include "ProgramFile.h"
#include "UpdateResources.h"
#include "UpdateText.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/FileSystem.h"
#include "core/Language.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
#include <sys/stat.h>
#include <wchar.h>

#include <new>

// Carries out an update from a parsed command line. setCommandLine comes after registerLanguages,
// so that a language can be selected, and before install, which works from the stored commandLine.
// install reads and checks the chain of update files, waits for the program file, builds the new
// program in memory, and only then replaces the file on disk and starts it. The steps report
// failure as a language key, with null for success, and the StatusInterface passes these keys on
// to the user.
TRACE_FILE(L"update/Update.cpp");

namespace
{
    struct LanguageEntry
    {
        const wchar_t* name;
        int32_t packId;
    };

    // Registered in this order; each id is the language's pack of the engine's common texts.
    const LanguageEntry languageTable[] = {
        {L"German", 106},   {L"English", 108},    {L"Swedish", 115},   {L"Hungarian", 110}, {L"French", 109},
        {L"Brazilian", 104}, {L"Italian", 111},   {L"Spanish", 114},   {L"Croatian", 105},  {L"Dutch", 107},
        {L"Polish", 112},   {L"Romanian", 113},   {L"Malay", 118},     {L"Turkish", 119},   {L"Albanian", 120},
        {L"Danish", 121},   {L"Catalan", 123},    {L"Valencian", 122}, {L"Afrikaans", 124}, {L"Russian", 125},
        {L"Esperanto", 126}, {L"Indonesian", 127}, {L"Bulgarian", 128}, {L"ChineseS", 131}, {L"ChineseT", 130},
        {L"Hebrew", 133},   {L"Serbian", 134},    {L"Persian", 132},   {L"Arabic", 135},    {L"Ukrainian", 137},
        {L"Greek", 136},
    };

    // Constructed before wWinMain runs. Its constructor can read temporaryFolderName, although
    // that is defined further down, because a constant array is filled in before constructors of
    // globals run.
    Update updater;
}

const wchar_t Update::temporaryFolderName[] = L"LubovuBzpy0ib5qz0xa1";

// A countdownEnd of -1 means that the countdown has not begun, and a null dialog makes status
// texts go nowhere. With these defaults the program file is retried every 200 ms for up to 15
// seconds.
Update::Update()
    : dialog(nullptr), mode(ModeNone), commandLineValid(false), logPath(L"C:\\Update.txt"), waitStep(200),
      waitLimit(15000), countdownEnd(-1), labelFont(nullptr)
{
    String folder = FileSystem::getSpecialFolderPath(CSIDL_LOCAL_APPDATA);
    temporaryFolder = folder.concatText(L"\\").concatText(temporaryFolderName);
}

Update& Update::instance()
{
    return updater;
}

bool Update::registerLanguages()
{
    TRACE_HERE();
    if (!Language::createInstance())
        return false;
    Language* store = Language::instance();
    for (const LanguageEntry& entry : languageTable) {
        Language::Pack pack = {};
        pack.programPackId = entry.packId;
        pack.enginePackId = 0;
        // wcsncpy fills the rest of the 63 units with zeros, so these short names end up
        // terminated: "German" takes 6 units and 57 zeros follow.
        wcsncpy(pack.name, entry.name, 63);
        store->addPack(pack);
    }
    // English stays current when the command line names no language or one the store does not
    // know.
    store->select(store->findByName(L"English"));
    return true;
}

// The mode becomes waiting even when the line is refused. The dialog's first timer tick then still
// calls install, which reports UpdateDataInvalid to the user instead of leaving the dialog idle.
bool Update::setCommandLine(const wchar_t* line)
{
    TRACE_HERE();
    commandLineValid = commandLine.parse(line);
    mode = ModeWaiting;
    Language* store = Language::instance();
    if (commandLineValid && store && !commandLine.language.isEmpty()) {
        int32_t index = store->findByName(commandLine.language.getText());
        if (index >= 0)
            store->select(index);
    }
    return commandLineValid;
}

String Update::getUpdateFilePath(int32_t id) const
{
    String name;
    name.format(L"update_%i.dat", id);
    return temporaryFolder.concatText(L"\\").concatString(name);
}

void Update::setWaitTimes(int32_t step, int32_t limit)
{
    waitStep = step;
    waitLimit = limit;
}

void Update::openLog()
{
    if (logPath.isEmpty() || DebugLog::isOpen())
        return;
    // Truncating drops the log of an earlier run, and binary mode keeps the C runtime from
    // translating the UTF-16 bytes. A failed open is ignored, as the installation can do without a
    // log.
    int handle = _wopen(logPath.getText(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (handle == -1)
        return;
    static const unsigned char byteOrderMark[2] = {0xFF, 0xFE};
    _write(handle, byteOrderMark, 2);
    DebugLog::handle = handle;
    SYSTEMTIME now;
    GetLocalTime(&now);
    DebugLog::write(L"Update log, %02i.%02i.%04i %02i:%02i:%02i\r\n", now.wDay, now.wMonth, now.wYear, now.wHour,
                    now.wMinute, now.wSecond);
}

// Accepts a chain only if the versions join up: with 105 installed, files for 105 to 106 and 106
// to 107 pass, while a second file starting at 107 is refused. A missing later file merely
// shortens the chain, but a damaged or unfitting one rejects all of it, so usable counts only when
// the result is null.
const wchar_t* Update::readChain(Compare* chain, int32_t& usable)
{
    TRACE_HERE();
    usable = 0;
    // Reused for each file and gone on return, so nothing that applyChain needs later may point
    // into it.
    ArrayHeap<uint8_t> bytes;
    for (int32_t i = 0; i < commandLine.updateCount; ++i) {
        int32_t id = commandLine.updateIds.getData()[i];
        if (!ProgramFile::readWhole(getUpdateFilePath(id), bytes)) {
            DebugLog::write(L"Update: update_%i.dat missing or empty\r\n", id);
            // The files before it still give a complete older version.
            return i == 0 ? L"FindNoUpdateOnHDD" : nullptr;
        }
        if (!chain[i].read(bytes.getData(), bytes.getCount()))
            return L"UpdateDataInvalid";
        // The installed version is a text, so it is turned into a number first: "1.2.3" gives 123,
        // the dots being skipped.
        if (i == 0 && chain[0].getSourceVersion() != UpdateText::versionValue(commandLine.installedVersion)) {
            DebugLog::write(L"Update: file for version %i, installed %s\r\n", chain[0].getSourceVersion(),
                            commandLine.installedVersion.getText());
            return L"VersionIsNotEqual";
        }
        if (i > 0 && chain[i].getSourceVersion() != chain[i - 1].getTargetVersion()) {
            DebugLog::write(L"Update: update_%i.dat does not follow version %i\r\n", id,
                            chain[i - 1].getTargetVersion());
            return L"UpdateDataInvalid";
        }
        usable = i + 1;
    }
    return nullptr;
}

// Expects current to be 0 or 1 and to index the loaded program. Starting from 0, three files go 0
// to 1, 1 to 0 and 0 to 1, so the result is in images[1]. A count of 0 leaves current as it is.
const wchar_t* Update::applyChain(const Compare* chain, int32_t count, ArrayHeap<uint8_t>* images, int32_t& current)
{
    TRACE_HERE();
    // Each file reads the current image and builds the other one, which becomes current.
    for (int32_t i = 0; i < count; ++i) {
        ArrayHeap<uint8_t>& source = images[current];
        if (!chain[i].apply(source.getData(), source.getCount(), images[1 - current]))
            return L"UpdateDataInvalid";
        // Emptied because the next file, if there is one, builds its output in this image.
        source.resize(0);
        current = 1 - current;
    }
    return nullptr;
}

bool Update::install(StatusInterface& status)
{
    TRACE_HERE();
    // Set before any work, so that a later timer tick runs the countdown and cannot start a second
    // installation.
    mode = ModeFinished;
    if (!commandLineValid) {
        status.onStatus(L"UpdateDataInvalid");
        return false;
    }
    openLog();
    // The first failure is kept, and each later step runs only while this is null. The clean-up
    // below is therefore reached on success and failure alike.
    const wchar_t* failure = nullptr;
    ArrayHeap<uint8_t> images[2];
    int32_t current = 0;
    Compare* chain = new (std::nothrow) Compare[size_t(commandLine.updateCount)];
    if (!chain)
        failure = L"UpdateDataInvalid";
    int32_t usable = 0;
    if (!failure)
        failure = readChain(chain, usable);

    // The wait comes after the chain check, so a bad chain is reported without making the user
    // wait for the program to end.
    if (!failure && !ProgramFile::waitForFile(commandLine.programPath, waitStep, waitLimit))
        failure = L"SoftwareNoResponse";
    if (!failure && !ProgramFile::readWhole(commandLine.programPath, images[0]))
        failure = L"SoftwareNoResponse";
    if (!failure) {
        status.onStatus(L"InstallUpdate");
        failure = applyChain(chain, usable, images, current);
    }
    // A shortened chain is reported but still installed: with two of three files present, usable
    // is 2 and the program reaches the version the second file leads to.
    if (!failure && usable < commandLine.updateCount)
        status.onStatus(L"FindNoUpdateOnHDD");
    delete[] chain;
    // The finished program is in images[current] by now, so the update files can go before the
    // replacement, whether or not it succeeds.
    removeUpdateFiles();
    bool installed = false;
    if (failure) {
        status.onStatus(failure);
    } else if (!ProgramFile::replace(commandLine.programPath, images[current].getData(),
                                           images[current].getCount())) {
        status.onStatus(L"CouldNotWriteSoftware");
    } else {
        installed = true;
        Sleep(100);
        status.onStatus(L"UpdateInstalled");
        // A failed start changes the status but not the return value, because the new program file
        // is already in place.
        if (!startProgram())
            status.onStatus(L"CouldNotStartSoftware");
    }
    DebugLog::close();
    return installed;
}

void Update::removeUpdateFiles()
{
    TRACE_HERE();
    if (!commandLineValid)
        return;
    for (int32_t i = 0; i < commandLine.updateCount; ++i)
        DeleteFileW(getUpdateFilePath(commandLine.updateIds.getData()[i]).getText());
    // Removes the folder only if it is empty, so one that holds other files stays. Results are
    // ignored here, which lets onCancel repeat the whole clean-up after an installation.
    RemoveDirectoryW(temporaryFolder.getText());
}

bool Update::startProgram()
{
    TRACE_HERE();
    HINSTANCE result = ShellExecuteW(GetActiveWindow(), nullptr, commandLine.programPath.getText(), nullptr, nullptr,
                                     SW_SHOWNORMAL);
    // ShellExecuteW reports success with a value above 32; smaller values are error codes.
    return INT_PTR(result) > 32;
}

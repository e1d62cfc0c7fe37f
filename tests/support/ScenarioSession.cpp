// The scenario's processes, folders and input (see ScenarioSession.h).
#include "ScenarioSession.h"

#include "NetworkTestSupport.h"
#include "StandInProcess.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>

// The key lies under HKEY_CURRENT_USER and is shared by the room copies and the language value
// that the functions below read, write and delete.
const wchar_t programKey[] = L"Software\\Quorvel 2.0";

namespace {

// Takes its argument by value so that it can change the copy in place.
std::wstring windowsPath(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

} // namespace

// The result has no backslash at its end, unlike that of dataFolder().
std::wstring desktopFolder()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, folder);
    return folder;
}

// The path ends in a backslash: callers append names directly, and resetProgramData() cuts it off
// before deleting the tree.
std::wstring dataFolder()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder);
    return std::wstring(folder) + L"\\Quorvel\\";
}

// QUORVEL_BUILD_DIR must be a plain string literal: next to a wide literal it is joined into a
// wide one, while unixBuildDir() uses it as narrow text.
std::wstring buildPath(const std::wstring& relative)
{
    return windowsPath(QUORVEL_BUILD_DIR L"/" + relative);
}

// Drops a drive prefix so that native programs can use the path: "Z:/a/b" becomes "/a/b", and a
// path without a drive stays as it is.
std::string unixBuildDir()
{
    std::string path = QUORVEL_BUILD_DIR;
    return path.size() > 2 && path[1] == ':' ? path.substr(2) : path;
}

// Each byte is widened on its own, so this suits ASCII paths only: "/home/a" becomes "Z:\home\a".
std::wstring zDrivePath(const std::string& unix)
{
    std::wstring path = L"Z:" + std::wstring(unix.begin(), unix.end());
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Works together with deleteTree(), which calls back here for each subfolder. The folder is given
// without a backslash at its end; a folder that does not exist is passed over.
void emptyFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Without this test the recursion would enter the same folder again and climb into its
            // parent.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring entry = folder + L"\\" + name;
            // A read-only attribute would make the deletion fail.
            SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                deleteTree(entry);
            else
                DeleteFileW(entry.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
}

// RemoveDirectoryW removes only empty folders, so the contents go first.
void deleteTree(const std::wstring& folder)
{
    emptyFolder(folder);
    RemoveDirectoryW(folder.c_str());
}

// Gives bare file names without the folder, in the order of the search; the list is empty when the
// folder is missing.
std::vector<std::wstring> roomFiles()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dataFolder() + L"Rooms\\*.room").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            names.push_back(found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return names;
}

// Asks for the size first and then for the data. The result is empty when the value is missing,
// has no bytes or is not of binary type.
std::vector<uint8_t> registryCopy(const std::wstring& fileName)
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, programKey, fileName.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return {};
    std::vector<uint8_t> bytes(size);
    if (RegGetValueW(HKEY_CURRENT_USER, programKey, fileName.c_str(), RRF_RT_REG_BINARY, nullptr, bytes.data(),
                     &size) != ERROR_SUCCESS)
        return {};
    // The second call stores the number of bytes it really copied, which may be less than first
    // reported.
    bytes.resize(size);
    return bytes;
}

// File times count steps of 100 nanoseconds, so 10000 of them make a millisecond: 25000 steps give
// 2. The result counts from 1601 and is 0 when the file cannot be read.
uint64_t lastWriteMilliseconds(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime) / 10000;
}

const wchar_t settingsFileName[] = L"mkor_bgJ666l8c.jyd";

// Builds the text of Services.txt with local hosts, so that the tests talk to servers on this
// machine. A port of 0 leaves its line out.
std::string serviceSettings(uint16_t httpPort)
{
    std::string lines = "WebHost = 127.0.0.1\r\nWeatherHost = 127.0.0.1\r\n";
    if (httpPort)
        lines += "HttpPort = " + std::to_string(httpPort) + "\r\n";
    const struct
    {
        const char* key;
        const char* variable;
    } fromEnvironment[] = {
        {"FtpPort", "QUORVEL_FTP_PORT"},   {"FtpUser", "QUORVEL_FTP_USER"},   {"FtpPassword", "QUORVEL_FTP_PASS"},
        {"Pop3Port", "QUORVEL_POP3_PORT"}, {"Pop3User", "QUORVEL_POP3_USER"}, {"Pop3Password", "QUORVEL_POP3_PASS"},
    };
    bool ftp = false, pop3 = false;
    for (const auto& entry : fromEnvironment) {
        const std::string value = environment(entry.variable);
        if (value.empty())
            continue;
        lines += std::string(entry.key) + " = " + value + "\r\n";
        // The key's first letter tells the service, so a key added to the table for another
        // service must not begin with F or P.
        ftp = ftp || entry.key[0] == 'F';
        pop3 = pop3 || entry.key[0] == 'P';
    }
    if (ftp)
        lines += "FtpHost = 127.0.0.1\r\n";
    if (pop3)
        lines += "Pop3Host = 127.0.0.1\r\n";
    return lines;
}

void resetProgramData(bool withLanguage, uint16_t httpPort)
{
    // The other overload deletes the whole data folder and writes its own Services.txt with port
    // 0, so both files below must be written after it.
    resetProgramData(programKey, withLanguage);
    writeBytes(dataFolder() + L"Services.txt", bytesOf(serviceSettings(httpPort)));
    // Global settings of the version mark, the quick guide off (tag 32) and the end tag; the
    // rest keeps its defaults.
    const std::vector<uint8_t> settings = {'v', '1', '.', '0', 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    writeBytes(dataFolder() + settingsFileName, settings);
}

// The parameter hides the global key of the same name, so a caller can reset the data under a
// different key.
void resetProgramData(const wchar_t* programKey, bool withLanguage)
{
    // The backslash at the end is cut off because emptyFolder() adds its own.
    deleteTree(windowsPath(dataFolder().substr(0, dataFolder().size() - 1)));
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, programKey, 0, KEY_READ | KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        // Names are collected first and deleted afterwards: deleting during the enumeration would
        // shift the indexes and skip values.
        std::vector<std::wstring> rooms;
        wchar_t name[512];
        for (DWORD i = 0;; ++i) {
            // The call overwrites the length with that of the name found, so the full buffer size
            // has to be set again on each pass.
            DWORD length = 512;
            if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            // The length excludes the terminator, and more than 5 means that something stands
            // before ".room".
            if (length > 5 && wcscmp(name + length - 5, L".room") == 0)
                rooms.push_back(name);
        }
        for (const std::wstring& room : rooms)
            RegDeleteValueW(key, room.c_str());
        RegCloseKey(key);
    }
    // The language is stored as four raw bytes, the size that storedLanguage() insists on.
    const DWORD english = 1;
    if (withLanguage)
        RegSetKeyValueW(HKEY_CURRENT_USER, programKey, L"Language", REG_BINARY, &english, 4);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, programKey, L"Language");
    // The folder was deleted above and has to exist again before a file can be written into it.
    CreateDirectoryW(dataFolder().c_str(), nullptr);
    writeBytes(dataFolder() + L"Services.txt", bytesOf(serviceSettings(0)));
}

// Removes only this one value; the rooms' copies and the files stay. Nothing happens when the key
// does not exist.
void forgetLanguage()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, programKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, L"Language");
    RegCloseKey(key);
}

// Gives -1 when the value is missing or is not exactly four bytes long. Its registry type does not
// matter.
int storedLanguage()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, programKey, L"Language", RRF_RT_ANY, nullptr, &value, &size) !=
            ERROR_SUCCESS ||
        size != sizeof value)
        return -1;
    return int(value);
}

bool placePackage(const std::wstring& fileName, const std::vector<uint8_t>& bytes)
{
    // CreateDirectoryW makes one level at a time, so the data folder comes before its subfolder. A
    // folder that already exists just makes the call fail, which is ignored.
    CreateDirectoryW(dataFolder().c_str(), nullptr);
    const std::wstring folder = dataFolder() + L"Decorations";
    CreateDirectoryW(folder.c_str(), nullptr);
    return writeBytes(folder + L"\\" + fileName, bytes);
}

// True means only that the shell was started. The outcome of the command has to come back another
// way, as runNative() does with a file.
bool startNative(const std::string& commandLine)
{
    // CreateProcess takes a writable command line, so the text is copied into a buffer with its
    // own terminator.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    // Wine may give no process handle for a native program, so the handles are tested before they
    // are closed.
    if (info.hProcess) {
        CloseHandle(info.hProcess);
        if (info.hThread)
            CloseHandle(info.hThread);
    }
    return true;
}

// The shell writes the command's exit status to a file, which is polled here: "true" leaves 0 and
// gives true, "false" leaves 1 and gives false. The command is put between double quotes and so
// must not contain plain ones itself. After a timeout the result is false, but the command may
// still be running.
bool runNative(const std::string& command, DWORD milliseconds)
{
    static int runs = 0;
    // The process number and the counter keep the names apart when several test programs, or
    // several calls in one, share the build folder.
    const std::string done = unixBuildDir() + "/scenario-native-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++runs);
    // The status goes to a ".part" file that is then renamed, so the file waited for appears only
    // once it is complete.
    const std::string line = "/bin/sh -c \"" + command + "; echo $? > '" + done + ".part'; mv '" + done +
                             ".part' '" + done + "'\"";
    if (!startNative(line))
        return false;
    const std::string windowsDone = "Z:" + done;
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps round: from 0xFFFFFFF0 to 0x10
    // it is 32.
    while (GetTickCount() - start < milliseconds) {
        FILE* file = fopen(windowsDone.c_str(), "rb");
        if (file) {
            int status = -1;
            const bool read = fscanf(file, "%d", &status) == 1;
            fclose(file);
            DeleteFileA(windowsDone.c_str());
            return read && status == 0;
        }
        Sleep(50);
    }
    return false;
}

// Makes the recorder tool the handler of web addresses, so that opening one writes to the file
// instead of starting a browser. The old file is deleted so that recordedAddresses() sees new
// entries only.
void registerAddressRecorder(const std::wstring& file)
{
    DeleteFileW(file.c_str());
    // The shell puts the address in place of %1; the quotes keep paths with spaces in one
    // argument.
    const std::wstring command =
        L"\"" + buildPath(L"tools/urlrecorder/urlrecorder.exe") + L"\" \"" + file + L"\" \"%1\"";
    // The registry wants the size in bytes with the terminator: 10 characters take (10 + 1) x 2 =
    // 22.
    const DWORD bytes = DWORD((command.size() + 1) * sizeof(wchar_t));
    // The classes of the machine and of the user, whichever the shell reads first.
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER})
        for (const wchar_t* scheme : {L"http", L"https"}) {
            const std::wstring shell =
                std::wstring(root == HKEY_CURRENT_USER ? L"Software\\Classes\\" : L"") + scheme + L"\\shell\\open";
            RegSetKeyValueW(root, (shell + L"\\command").c_str(), nullptr, REG_SZ, command.c_str(), bytes);
            // No DDE conversation with a browser that is not there.
            RegDeleteTreeW(root, (shell + L"\\ddeexec").c_str());
        }
}

// A line counts only once its line feed is there, so an address still being written is left out
// until a later call.
std::vector<std::string> recordedAddresses(const std::wstring& file)
{
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t byte : readBytes(file)) {
        if (byte == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (byte != '\r') {
            line += char(byte);
        }
    }
    return lines;
}

// Lists the desktop as the shell shows it, virtual items included. An item whose names cannot be
// read is still added, with empty texts.
std::vector<ShellItem> enumerateDesktop()
{
    std::vector<ShellItem> items;
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)))
        return items;
    SHELLFLAGSTATE state = {};
    SHGetSettings(&state, SSF_SHOWALLOBJECTS);
    IEnumIDList* list = nullptr;
    // Hidden items are included only when the user's shell settings show them, so the list follows
    // what the user would see.
    const SHCONTF flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (state.fShowAllObjects ? SHCONTF_INCLUDEHIDDEN : 0);
    if (desktop->EnumObjects(nullptr, flags, &list) == S_OK && list) {
        LPITEMIDLIST id = nullptr;
        while (list->Next(1, &id, nullptr) == S_OK) {
            ShellItem item;
            STRRET name;
            wchar_t text[MAX_PATH];
            // The returned name may be stored relative to the item identifier, so it is turned
            // into text while that identifier is still allocated.
            if (SUCCEEDED(desktop->GetDisplayNameOf(id, SHGDN_NORMAL, &name)) &&
                SUCCEEDED(StrRetToBufW(&name, id, text, MAX_PATH)))
                item.displayName = text;
            if (SUCCEEDED(desktop->GetDisplayNameOf(id, SHGDN_FORPARSING, &name)) &&
                SUCCEEDED(StrRetToBufW(&name, id, text, MAX_PATH)))
                item.parsingName = text;
            LPCITEMIDLIST ids[1] = {id};
            // The field goes in as the mask of attributes asked for and comes back as the answer,
            // so it must be set before the call and cleared when the call fails.
            item.attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_LINK | SFGAO_HIDDEN;
            if (FAILED(desktop->GetAttributesOf(1, ids, &item.attributes)))
                item.attributes = 0;
            items.push_back(item);
            CoTaskMemFree(id);
        }
        list->Release();
    }
    desktop->Release();
    return items;
}

std::string narrow(const std::wstring& text)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return std::string();
    // The first call only measures. As the length is passed explicitly, no terminator is counted
    // or written.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

// Multiplies the point as a row vector, with the translation in elements 12 to 15, and maps the
// result to pixels with y downwards. In an 800 x 600 picture the centre gives 400, 300, and cy / w
// = 1 gives the top edge. A point outside the picture still returns true.
bool Frame::project(float x, float y, float z, float& px, float& py) const
{
    const float* m = viewProjection;
    const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    // Points at or behind the eye have no usable projection, and the test also keeps the divisions
    // below away from zero.
    if (w <= 1e-4f)
        return false;
    px = (cx / w + 1.0f) * 0.5f * float(picture.width);
    py = (1.0f - cy / w) * 0.5f * float(picture.height);
    return true;
}

ProgramProcess::ProgramProcess(const std::wstring& program, const std::wstring& windowClass)
    : program(program), windowClass(windowClass)
{
}

// A colon marks a full path with a drive; anything else is taken relative to the build folder.
std::wstring ProgramProcess::programPath() const
{
    return program.find(L':') != std::wstring::npos ? program : buildPath(program);
}

// A program that is still running is ended along with its object.
ProgramProcess::~ProgramProcess()
{
    stop();
}

// An earlier process is stopped first, because its handle would be overwritten. The old capture
// file is deleted so that waitForFirstFrame() cannot take it for a new one.
bool ProgramProcess::start(const std::wstring& capturePath, const std::wstring& arguments)
{
    stop();
    capture = capturePath;
    DeleteFileW(capture.c_str());
    // The child inherits this process's environment, so the variable is set just for the creation
    // and cleared straight after, also when that fails. Programs started later do not see it.
    SetEnvironmentVariableW(L"QUORVEL_FRAME_CAPTURE", capture.c_str());
    const std::wstring path = programPath();
    endOrphanedProcesses(path);
    std::wstring line = L"\"" + path + L"\"";
    if (!arguments.empty())
        line += L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    const BOOL started =
        CreateProcessW(path.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    SetEnvironmentVariableW(L"QUORVEL_FRAME_CAPTURE", nullptr);
    if (!started)
        return false;
    // The thread's number is enough for posting messages to it, so its handle is not kept. The
    // process handle stays open until stop().
    CloseHandle(info.hThread);
    process = info.hProcess;
    processId = info.dwProcessId;
    mainThreadId = info.dwThreadId;
    return true;
}

namespace {

// Carries the search terms into the enumeration callback and the window found back out. It can
// live on the caller's stack because the enumeration ends before the call returns.
struct ChildSearch
{
    DWORD processId;
    const std::wstring* windowClass;
    HWND found;
};

BOOL CALLBACK findProgramWindow(HWND window, LPARAM data)
{
    ChildSearch* search = reinterpret_cast<ChildSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    // Only the beginning of the class name is compared, so a wanted "Abc" also matches "AbcView".
    // Returning FALSE ends the enumeration at the first match.
    if (owner == search->processId &&
        wcsncmp(className, search->windowClass->c_str(), search->windowClass->size()) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct CountSearch
{
    DWORD processId;
    int count;
};

// Returns TRUE throughout so that the enumeration goes on and every window is counted.
BOOL CALLBACK countOwned(HWND window, LPARAM data)
{
    CountSearch* search = reinterpret_cast<CountSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId)
        ++search->count;
    return TRUE;
}

} // namespace

// Looks at least once, even with a time of 0, and gives up early when the program has ended. The
// window found is remembered because quit() needs it.
HWND ProgramProcess::waitForWindow(HWND view, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    do {
        ChildSearch search = {processId, &windowClass, nullptr};
        EnumChildWindows(view, findProgramWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return programWindow = search.found;
        if (!running())
            return nullptr;
        Sleep(100);
    } while (GetTickCount() - start < milliseconds);
    return nullptr;
}

// Tests only that the file exists. It may still be growing, so requestFrame() is the one that
// checks the contents.
bool ProgramProcess::waitForFirstFrame(DWORD milliseconds) const
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds && running()) {
        if (GetFileAttributesW(capture.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(5);
    }
    return false;
}

// Deleting the capture file is the request, and its return is the answer. After a false return the
// frame may have been partly overwritten.
bool ProgramProcess::requestFrame(Frame& frame, DWORD milliseconds, std::string& why)
{
    DeleteFileW(capture.c_str());
    // A resting program looks for the request at its next wake: a message wakes it now.
    if (mainThreadId)
        PostThreadMessageW(mainThreadId, WM_NULL, 0, 0);
    std::string unreadable;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds && running()) {
        if (GetFileAttributesW(capture.c_str()) == INVALID_FILE_ATTRIBUTES) {
            Sleep(30);
            continue;
        }
        const std::vector<uint8_t> camera = readBytes(capture + L".camera");
        const std::vector<uint8_t> bitmap = readBytes(capture);
        int32_t size[2] = {};
        // The camera file holds two four-byte numbers for the size and 16 floats for the matrix: 8
        // + 64 = 72 bytes. Any other length counts as not yet complete.
        if (camera.size() == 72) {
            memcpy(size, camera.data(), 8);
            memcpy(frame.viewProjection, camera.data() + 8, 64);
        }
        // Both files must be complete and agree on the size. Otherwise they are read again after a
        // pause, since the program may still be writing them.
        if (camera.size() == 72 && frame.picture.readBmp(bitmap) && size[0] == frame.picture.width &&
            size[1] == frame.picture.height)
            return true;
        // The last unreadable state is kept so that a timeout can tell a damaged frame from one
        // that never came.
        unreadable = "unreadable frame: camera file of " + std::to_string(camera.size()) + " bytes for " +
              std::to_string(size[0]) + " x " + std::to_string(size[1]) + ", picture file of " +
              std::to_string(bitmap.size()) + " bytes";
        Sleep(100);
    }
    if (!running())
        why = "the program ended with " + std::to_string(exitCode());
    else
        why = unreadable.empty() ? "no frame within " + std::to_string(milliseconds) + " ms" : unreadable;
    return false;
}

// Needs an earlier successful waitForWindow(). True means that the process ended in time; its
// handle stays open, so exitCode() can still be asked afterwards.
bool ProgramProcess::quit(DWORD milliseconds)
{
    if (!programWindow || !PostMessageW(programWindow, WM_COMMAND, 30000, 0))
        return false;
    return process && WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

// The message goes to the main thread's queue, where the system also puts a hot key registered
// without a window. True means posted, not handled.
bool ProgramProcess::postHotKey() const
{
    return mainThreadId && PostThreadMessageW(mainThreadId, WM_HOTKEY, 1, 0);
}

// Without a process exitCode() gives 0, so this is false before start() and after stop().
bool ProgramProcess::running() const
{
    return exitCode() == STILL_ACTIVE;
}

// 0 stands for a normal end, but also for no process at all.
DWORD ProgramProcess::exitCode() const
{
    DWORD code = 0;
    if (!process || !GetExitCodeProcess(process, &code))
        return 0;
    return code;
}

void ProgramProcess::stop()
{
    if (!process)
        return;
    // The next start finds the instance mutex free only once this process is gone, which
    // under load can take Wine well over ten seconds.
    if (running()) {
        // TerminateProcess returns before the process is gone, hence the wait on the handle.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 90000);
    }
    CloseHandle(process);
    // Clearing the handle lets stop() be called again, as the destructor does, without closing it
    // twice.
    process = nullptr;
}

// EnumWindows reaches top-level windows only, so windows embedded below the parent need the second
// pass. Both passes add to the same count.
int countWindowsOf(DWORD processId, HWND parent)
{
    CountSearch search = {processId, 0};
    EnumWindows(countOwned, reinterpret_cast<LPARAM>(&search));
    if (parent)
        EnumChildWindows(parent, countOwned, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

namespace {

struct ClassSearch
{
    DWORD process;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK findVisibleOfClass(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<ClassSearch*>(data);
    DWORD owner = 0;
    wchar_t name[64] = {};
    GetWindowThreadProcessId(window, &owner);
    GetClassNameW(window, name, 64);
    // Unlike findProgramWindow(), this asks for the whole class name and for a visible window.
    if (owner == search->process && IsWindowVisible(window) && wcscmp(name, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Looks once without waiting and gives null when no such top-level window is shown.
HWND visibleWindowOf(DWORD processId, const wchar_t* className)
{
    ClassSearch search = {processId, className, nullptr};
    EnumWindows(findVisibleOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {

struct DialogSearch
{
    DWORD process;
    int controlId;
    HWND found;
};

BOOL CALLBACK findDialogWithControl(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<DialogSearch*>(data);
    DWORD owner = 0;
    // A longer class name is cut to 15 characters, which still cannot equal the six of "#32770",
    // the system's dialog class.
    wchar_t name[16] = {};
    GetWindowThreadProcessId(window, &owner);
    GetClassNameW(window, name, 16);
    // Dialogs share one class, so the presence of the wanted control tells which one it is.
    if (owner == search->process && IsWindowVisible(window) && wcscmp(name, L"#32770") == 0 &&
        GetDlgItem(window, search->controlId)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Looks at least once. It does not watch the process, so the full time passes if the program ends
// meanwhile.
HWND waitForDialogOf(DWORD processId, int controlId, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    do {
        DialogSearch search = {processId, controlId, nullptr};
        EnumWindows(findDialogWithControl, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(100);
    } while (GetTickCount() - start < milliseconds);
    return nullptr;
}

bool selectComboEntry(HWND dialog, int comboId, const std::wstring& text)
{
    HWND combo = GetDlgItem(dialog, comboId);
    if (!combo)
        return false;
    // Starting from -1 searches the whole list. The entry needs only to begin with the text, and
    // case is ignored, so the text should be long enough to be unique.
    const LRESULT entry =
        SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (entry == CB_ERR)
        return false;
    // A selection made by message does not make the combo box notify its dialog, so the
    // notification is sent here; otherwise the program would not react to the change.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    return true;
}

bool setControlText(HWND dialog, int controlId, const std::wstring& text)
{
    HWND control = GetDlgItem(dialog, controlId);
    // WM_SETTEXT is sent directly because SetWindowText does not change a control in another
    // process.
    return control && SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool pressDialogButton(HWND dialog, int buttonId)
{
    HWND button = GetDlgItem(dialog, buttonId);
    // Posted and not sent, so the caller does not hang when the button opens another modal dialog.
    // True says only that the message was queued.
    return button && PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Lists the display names in the recycle bin through the shell. Any step that fails yields an
// empty list, so that looks the same as an empty bin.
std::vector<std::wstring> recycleBinNames()
{
    std::vector<std::wstring> names;
    IShellFolder* desktop = nullptr;
    LPITEMIDLIST binId = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)))
        return names;
    IShellFolder* bin = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &binId)) &&
        SUCCEEDED(desktop->BindToObject(binId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&bin))) && bin) {
        IEnumIDList* list = nullptr;
        // The test is for S_OK and not just for success, because a folder may answer S_FALSE and
        // give no list.
        if (bin->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &list) == S_OK &&
            list) {
            LPITEMIDLIST id = nullptr;
            while (list->Next(1, &id, nullptr) == S_OK) {
                STRRET name;
                wchar_t text[MAX_PATH];
                if (SUCCEEDED(bin->GetDisplayNameOf(id, SHGDN_NORMAL, &name)) &&
                    SUCCEEDED(StrRetToBufW(&name, id, text, MAX_PATH)))
                    names.push_back(text);
                CoTaskMemFree(id);
            }
            list->Release();
        }
        bin->Release();
    }
    // The identifier is still null if the bin was not found, which CoTaskMemFree accepts, so one
    // call serves both outcomes.
    CoTaskMemFree(binId);
    desktop->Release();
    return names;
}

// What the scenario drives: the desktop folder and the program's data, a bare shell
// enumeration, native helpers (ImageMagick), the browser stand-in, the program process with its
// frame hook, and the synthesised mouse and keys.
#pragma once

#include "ScenarioFiles.h"
#include "ShellTestSupport.h"
#include "SyntheticInput.h"

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

// quorvel2's key under HKEY_CURRENT_USER; the helpers without a key parameter use it.
extern const wchar_t programKey[];

std::wstring desktopFolder();
// The program's data folder, with a trailing backslash.
std::wstring dataFolder();
// A path inside the build folder (Windows form).
std::wstring buildPath(const std::wstring& relative);
// The text's bytes, for writeBytes.
std::vector<uint8_t> bytesOf(const std::string& text);
// Deletes everything inside the folder.
void emptyFolder(const std::wstring& folder);
// Deletes the folder with everything below it.
void deleteTree(const std::wstring& folder);
// The only "*.room" file in the data folder's "Rooms"; empty when there is none or several.
std::vector<std::wstring> roomFiles();
std::vector<uint8_t> registryCopy(const std::wstring& fileName);
// The file's last-write time in milliseconds of the file system's clock; 0 when it is missing.
uint64_t lastWriteMilliseconds(const std::wstring& path);
// The service settings of a scenario's program: the web and weather hosts on this machine,
// "HttpPort" the scenario's own HTTP server (none for 0), and the FTP and POP3 servers of the
// test session (their QUORVEL_* variables) where they run.
std::string serviceSettings(uint16_t httpPort);
// The program's global settings file in the data folder.
extern const wchar_t settingsFileName[];
// An empty data folder: the folder and the rooms' registry copies removed, every service
// pointed at this machine (serviceSettings), the quick guide switched off in the global
// settings (a step that wants it deletes settingsFileName before a start), and English chosen
// unless withLanguage is false (then the program asks with its language dialog at the next
// start).
void resetProgramData(bool withLanguage = true, uint16_t httpPort = 0);
// The same for the program whose key under HKEY_CURRENT_USER is given, its services pointed
// at this machine (serviceSettings without an HTTP port); its settings file stays as it is.
void resetProgramData(const wchar_t* key, bool withLanguage);
// Removes the stored language choice.
void forgetLanguage();
// The stored language choice (the language's index); -1 when none is stored.
int storedLanguage();
// Writes a decoration package file into the data folder's decoration folder (made when
// missing), where the program finds it at its next start.
bool placePackage(const std::wstring& fileName, const std::vector<uint8_t>& bytes);

// Starts /bin/sh with the whole command line ("/bin/sh -c ...") and does not wait; false when it
// did not start. Wine gives no handles for a native program and may leave stack garbage in the
// thread handle, which closed would close one of this process's own (such as its desktop), so
// handles are closed only when a process handle came back.
bool startNative(const std::string& commandLine);
// Runs a command line under /bin/sh and waits until it has finished; false when it failed or
// did not end within the time.
bool runNative(const std::string& command, DWORD milliseconds);
// The build folder as the native side sees it.
std::string unixBuildDir();
// A Unix path as Wine's Z: drive gives it, with backslashes (file dialogs take no others).
std::wstring zDrivePath(const std::string& unix);

// The browser stand-in (tools/urlrecorder) registered as the open command of http and https:
// the addresses a program opens are appended to file (deleted here), one a line.
void registerAddressRecorder(const std::wstring& file);
// The lines the stand-in wrote to file, without their line ends.
std::vector<std::string> recordedAddresses(const std::wstring& file);

struct ShellItem
{
    std::wstring displayName, parsingName;
    ULONG attributes = 0;
};
// The desktop's items as the shell enumerates them (folders and non-folders, hidden ones only
// when the shell shows all objects), each with its display name, parsing name and attributes.
std::vector<ShellItem> enumerateDesktop();
// The text as the program stores it (8-bit, system code page).
std::string narrow(const std::wstring& text);

// The frame the program wrote on request, with the camera it was drawn with.
struct Frame
{
    Picture picture;
    float viewProjection[16] = {};
    // The world point's pixel; false behind the camera.
    bool project(float x, float y, float z, float& px, float& py) const;
};

class ProgramProcess
{
public:
    // The program file (a path of the build folder, or a full Windows path) and the start of
    // its main window's class name.
    explicit ProgramProcess(const std::wstring& program = L"programs/quorvel2/quorvel2.exe",
                            const std::wstring& windowClass = L"Quorvel - ");
    ~ProgramProcess();
    // Starts the program with the frame hook on the given file (ending a program still running);
    // arguments follow the quoted program path on its command line.
    bool start(const std::wstring& capturePath, const std::wstring& arguments = std::wstring());
    // The program's file as started.
    std::wstring programPath() const;
    // Waits for the program's first frame on the file; false after the time.
    bool waitForFirstFrame(DWORD milliseconds) const;
    // The program's window among the children of the shell view; null after the time.
    HWND waitForWindow(HWND view, DWORD milliseconds);
    // Asks for a frame (deleting the file) and reads it with the room file saved at the same
    // time; false (with why) when none came within the time or it could not be read.
    bool requestFrame(Frame& frame, DWORD milliseconds, std::string& why);
    // The program's own exit: the tray menu's "Exit" command to its window.
    bool quit(DWORD milliseconds);
    // The global hot key as the system delivers it: WM_HOTKEY with id 1 posted to the
    // program's main thread (it is registered without a window).
    bool postHotKey() const;
    bool running() const;
    DWORD exitCode() const;
    DWORD id() const { return processId; }
    HWND window() const { return programWindow; }
    // Ends a program still running by its process id.
    void stop();

private:
    std::wstring program;
    std::wstring windowClass;
    std::wstring capture;
    HANDLE process = nullptr;
    DWORD processId = 0;
    DWORD mainThreadId = 0;
    HWND programWindow = nullptr;
};

// A visible dialog box (class "#32770") of the process with a control of the id; null when none
// came within the time.
HWND waitForDialogOf(DWORD processId, int controlId, DWORD milliseconds);
// Selects the combo box entry of the text, then tells the dialog as a user's pick does
// (CBN_SELCHANGE); false when the list has no such entry.
bool selectComboEntry(HWND dialog, int comboId, const std::wstring& text);
// The control's text (an edit's content) set.
bool setControlText(HWND dialog, int controlId, const std::wstring& text);
// A press of the dialog's button (its BN_CLICKED notification).
bool pressDialogButton(HWND dialog, int buttonId);

// Windows of the process: top-level ones and those under parent.
int countWindowsOf(DWORD processId, HWND parent);
// A visible top-level window of the process and class ("#32770" a dialog box, "#32768" a
// popup menu); null when there is none.
HWND visibleWindowOf(DWORD processId, const wchar_t* className);
// The display names of the items in the shell's Recycle Bin.
std::vector<std::wstring> recycleBinNames();

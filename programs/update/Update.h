// The updater: reads its command line, waits until the program it updates has ended,
// applies a chain of update files to the program file, replaces it and starts it again,
// showing each step in a small dialog.
#pragma once

#include "CommandLine.h"

#include "core/ArrayHeap.h"
#include "core/String.h"

#include <windows.h>

#include <stdint.h>

class Update
{
public:
    // One update file (Compare.h).
    class Compare;

    // Receives the language key of each status the installation reaches.
    class StatusInterface
    {
    public:
        virtual void onStatus(const wchar_t* key) = 0;

    protected:
        ~StatusInterface() = default;
    };

    enum Mode
    {
        ModeNone = 0,
        ModeWaiting = 3,
        ModeFinished = 4
    };

    // The folder below the user's local application-data folder that holds the update files.
    static const wchar_t temporaryFolderName[];

    Update();
    Update(const Update&) = delete;
    Update& operator=(const Update&) = delete;

    // The process-wide updater.
    static Update& instance();

    // Registers the 31 languages with the engine's language store and makes "English"
    // current; false when the store cannot be made.
    static bool registerLanguages();

    // Parses the command line (CommandLine::parse), makes its language current when the
    // store knows it and sets the mode to waiting. False when the line was refused: nothing
    // will be installed or deleted then.
    bool setCommandLine(const wchar_t* line);
    const CommandLine& getCommandLine() const { return commandLine; }
    bool isCommandLineValid() const { return commandLineValid; }

    // The folder of the update files; by default the local application-data folder
    // followed by temporaryFolderName.
    void setTemporaryFolder(const String& folder) { temporaryFolder = folder; }
    const String& getTemporaryFolder() const { return temporaryFolder; }
    // The update file of an identifier: the folder, '\' and "update_%i.dat".
    String getUpdateFilePath(int32_t id) const;
    // How long the installation waits for the program file (ms): first try, then every step
    // until limit.
    void setWaitTimes(int32_t step, int32_t limit);
    // The debug log that the installation writes ("C:\Update.txt"; empty: none).
    void setLogPath(const String& path) { logPath = path; }

    // The installation, on the calling thread: sets the mode to finished, loads and checks
    // every update file of the chain, waits for the program file, applies the chain in
    // memory, deletes the update files, then replaces the program file and starts it. Nothing
    // is written unless the whole chain applied. True when the new program file is in place.
    bool install(StatusInterface& status);
    // Deletes the update files of all identifiers and removes the folder (nothing when the
    // command line was refused).
    void removeUpdateFiles();
    // ShellExecuteW of the program file (default verb, normal window); true when started.
    bool startProgram();

    // Shows the update dialog modally; its result (1 after the countdown, 2 for Cancel).
    INT_PTR runDialog(HINSTANCE instance);
    int32_t getMode() const { return mode; }

private:
    class DialogStatus;

    // Loads and checks the chain up to the first missing or empty file; usable gets the
    // number of files read. The failing status key, or null when those files are consistent.
    const wchar_t* readChain(Compare* chain, int32_t& usable);
    // Applies the first count files of the chain to images[current], alternating between the
    // two images; current ends on the result. The failing status key, or null.
    const wchar_t* applyChain(const Compare* chain, int32_t count, ArrayHeap<uint8_t>* images, int32_t& current);
    void openLog();

    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND window);
    void onTimer();
    void onCancel();
    void setStatusText(const wchar_t* key);
    static String text(const wchar_t* key);

    HWND dialog;
    int32_t mode;
    CommandLine commandLine;
    bool commandLineValid;
    String temporaryFolder;
    String logPath;
    int32_t waitStep;
    int32_t waitLimit;
    int32_t countdownEnd;
    HFONT labelFont;
};

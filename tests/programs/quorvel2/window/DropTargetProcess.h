// A second process for the drag-out tests: a top-level window of its own that takes OLE drops
// and writes what it received to a file.
#pragma once

#include <windows.h>

#include <string>

// The process's own mode: "--drop-target <result file> <x> <y> <width> <height>". The window
// stands topmost at that screen rectangle; once its target is registered the result file
// holds "ready"; a drop replaces it with "effect <n>" and one line per dropped path (UTF-8),
// answers DROPEFFECT_COPY and ends the process. Without a drop it ends after 60 s.
int runDropTargetProcess(int argc, char** argv);

// Starts this executable in that mode; false when it could not be started.
bool startDropTargetProcess(const std::wstring& resultFile, const RECT& screen, PROCESS_INFORMATION& process);

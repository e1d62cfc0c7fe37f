// Timed start-up steps in the debug log: the program's time since its process was created,
// the time of the step and the process's memory, one line a step. Nothing while the log is off.
#pragma once

namespace StartupSteps
{
    // Opens the debug log at the file the environment variable names (unless a log is
    // open) and starts the step clock.
    void openLog(const wchar_t* variable);
    // "Start-up: <step> at <ms since the process was created> ms (+<ms of the step>),
    // working set <MB>, peak <MB>" while the log is open.
    void step(const wchar_t* name);
    // step once: later calls with the same flag write nothing.
    void stepOnce(int& done, const wchar_t* name);
}

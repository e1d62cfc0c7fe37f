// Start-up and shut-down of the engine's process-wide objects in one fixed order.
// The core's own start-up (random seed, then the square-root tables) runs from the one
// static initialiser of priority 101 in EngineInit.cpp, before every initialiser of
// default priority. The higher layers hand their ordered step lists to run().
#pragma once

namespace EngineInit
{
    // One start-up step: a name for the record and what it creates.
    struct Step
    {
        const wchar_t* name;
        void (*create)();
    };

    // Seeds the random generator with the system time and builds the square-root tables;
    // once per process (later calls do nothing).
    void startCore();
    bool isCoreStarted();

    // Runs startCore, then every step in the given order, recording each name.
    void run(const Step* steps, int count);

    // The names of the steps run so far, in order; the core's step is "sqrt tables".
    int getStepCount();
    const wchar_t* getStepName(int index);
}

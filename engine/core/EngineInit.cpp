// The engine's first static initialiser and the record of the start-up order.
#include "core/EngineInit.h"

#include "core/FastSqrt.h"

#include <windows.h>
#include <mmsystem.h>
#include <stdlib.h>

namespace {

const int maximumRecord = 64;
const wchar_t* record[maximumRecord];
int recordCount = 0;
bool coreStarted = false;

void note(const wchar_t* name)
{
    if (recordCount < maximumRecord)
        record[recordCount++] = name;
}

struct CoreStartup {
    CoreStartup() { EngineInit::startCore(); }
};

// Priority 101 is the first one open to programs: the tables are built before every static
// initialiser of default priority, whatever the link order.
CoreStartup coreStartup __attribute__((init_priority(101)));

}

// Referenced by FastSqrt.cpp, so that this file (and its initialiser) is linked wherever the
// tables are.
char engineInitAnchor = 0;

void EngineInit::startCore()
{
    if (coreStarted)
        return;
    coreStarted = true;
    srand(timeGetTime());
    buildSqrtTables();
    note(L"sqrt tables");
}

bool EngineInit::isCoreStarted()
{
    return coreStarted;
}

void EngineInit::run(const Step* steps, int count)
{
    startCore();
    for (int i = 0; i < count; ++i) {
        if (steps[i].create)
            steps[i].create();
        note(steps[i].name);
    }
}

int EngineInit::getStepCount()
{
    return recordCount;
}

const wchar_t* EngineInit::getStepName(int index)
{
    return index >= 0 && index < recordCount ? record[index] : nullptr;
}

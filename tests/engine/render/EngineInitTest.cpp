/*
 * Checks that the engine's start-up steps run before ordinary static objects are constructed, in a
 * fixed order, and that they can be shut down and started again in one process. A namespace-scope
 * probe copies some values during static initialisation and the first test examines the copies
 * later. The other tests read the step names that EngineInit logs; a restart appends to that log.
 */
#include "core/EngineInit.h"
#include "core/FastSqrt.h"
#include "core/Language.h"
#include "platform/ContextMenuClipboard.h"
#include "platform/DialogMenu.h"
#include "render/EngineGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A static object of default priority: what it sees is what every such initialiser sees.
struct DefaultPriorityProbe {
    // Copies are taken here because by the time a test body runs all static initialisers are done,
    // and the order could no longer be seen.
    DefaultPriorityProbe()
        : sqrtOfNine(g_sqrtIntegerTable[9]), fastSqrtOfSixteen(fastSqrt(16.0f)),
          steps(EngineInit::getStepCount()), languageExists(Language::instance() != nullptr)
    {
    }
    float sqrtOfNine;
    float fastSqrtOfSixteen;
    int steps;
    bool languageExists;
};
DefaultPriorityProbe probe;

std::vector<std::wstring> recordedSteps()
{
    std::vector<std::wstring> names;
    for (int i = 0; i < EngineInit::getStepCount(); ++i)
        names.push_back(EngineInit::getStepName(i));
    return names;
}

}

TEST(EngineInit, TablesAndObjectsAreReadyBeforeDefaultPriorityInitialisers)
{
    EXPECT_EQ(probe.sqrtOfNine, 3.0f);
    EXPECT_EQ(probe.fastSqrtOfSixteen, 4.0f);
    EXPECT_TRUE(probe.languageExists);
    EXPECT_GE(probe.steps, 10);
}

TEST(EngineInit, ObjectsAreMadeInTheFixedOrder)
{
    const std::vector<std::wstring> expected = {L"sqrt tables",  L"textures",        L"sound events",
                                                L"desktop",      L"language",        L"monitors",
                                                L"single instance", L"os version",   L"drag and drop",
                                                L"menu clipboard"};
    std::vector<std::wstring> names = recordedSteps();
    // The size is checked before the resize, which would pad a short list with empty names. Names
    // past the tenth are cut off, as a restart may have added some.
    ASSERT_GE(names.size(), expected.size());
    names.resize(expected.size());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(EngineInit::isCoreStarted());
    EXPECT_TRUE(EngineGlobals::isStarted());
    EXPECT_EQ(DialogMenu::clipboard, &ContextMenuClipboard::instance());
}

TEST(EngineInit, ShutdownFreesTheLanguageStoreAndStartMakesItAgain)
{
    ASSERT_NE(Language::instance(), nullptr);
    EngineGlobals::shutdown();
    EXPECT_EQ(Language::instance(), nullptr);
    EXPECT_EQ(DialogMenu::clipboard, nullptr);
    EXPECT_FALSE(EngineGlobals::isStarted());
    // A second shut-down finds nothing to free.
    EngineGlobals::shutdown();
    EXPECT_EQ(Language::instance(), nullptr);

    const int before = EngineInit::getStepCount();
    EngineGlobals::start();
    EXPECT_NE(Language::instance(), nullptr);
    EXPECT_EQ(DialogMenu::clipboard, &ContextMenuClipboard::instance());
    // The core's tables are built once per process; the other steps run again in order.
    ASSERT_EQ(EngineInit::getStepCount(), before + 9);
    // With 10 steps before, the restart fills indices 10 to 18: the ten names without the sqrt
    // tables.
    EXPECT_STREQ(EngineInit::getStepName(before), L"textures");
    EXPECT_STREQ(EngineInit::getStepName(before + 8), L"menu clipboard");
    // A second start changes nothing.
    EngineGlobals::start();
    EXPECT_EQ(EngineInit::getStepCount(), before + 9);
}

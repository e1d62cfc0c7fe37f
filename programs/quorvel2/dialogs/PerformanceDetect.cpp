// The performance dialog's detection: measures the frame rate at the top preset, at level 0
// and at a few levels between, and keeps the level whose rate lies closest to a target.
#include "dialogs/Performance.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"

#include "resources/PerformanceResources.h"

#include "core/Timer.h"

#include <cfloat>
#include <cmath>

namespace {

// Works as a small state machine in phase, advanced once per finished measurement by the dialog's
// timers. Phase 0 judges the top level, phase 1 takes level 0 and estimates a target and a first
// level, and phase 2 narrows low and high around the target. Levels are tried by really applying
// them, so the settings change on the way and the best level must be applied at the end.
const UINT waitInterval = 30;
// A top-preset rate above this ends the detection at once.
const float fastEnough = 45.0f;
// The lowest target rate.
const float lowestTarget = 28.0f;

} // namespace

void Dialog::Performance::startMeasure()
{
    measureStartFrame = Timer::frameCounter.load();
    measureStartTime = clock();
}

float Dialog::Performance::measuredFps() const
{
    const int frames = Timer::frameCounter.load() - measureStartFrame;
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to 0x100
    // it gives 512.
    const uint32_t elapsed = clock() - measureStartTime;
    return static_cast<float>(frames) / (static_cast<float>(elapsed) * 0.001f);
}

void Dialog::Performance::takeBest(const Sample& sample)
{
    // On a tie the later sample wins, so the top level beats level 0 at equal scores.
    if (sample.score <= bestScore) {
        bestScore = sample.score;
        bestLevel = sample.level;
    }
}

void Dialog::Performance::estimateLevel()
{
    const float f0 = samples[0].fps;
    const float f10 = samples[levelCount - 1].fps;
    auto estimate = [&](float p) {
        target = (1.0f - p) * f0 + p * f10;
        level = static_cast<int32_t>(ceilf((1.0f - p) * 1.0f + p * 8.0f));
    };
    // Maps a difference of 1.5 to 0 and of 30 to 1. Rates of 60 and 30 give b = 1 and p = 0.5, so
    // target 45 and level 5, rounded up from 4.5.
    const float b = (fabsf(f0 - f10) - 1.5f) / (30.0f - 1.5f);
    estimate(1.0f - 0.5f * powf(b, 6.0f));
    if (target < lowestTarget)
        for (int i = 0; i <= 100; ++i) {
            // Moves from the top level's rate towards level 0's until the target reaches 28. Rates
            // of 41 and 11 stop at p = 0.43 with target 28.1 and level 5. If level 0 is too slow
            // as well, the loop ends with its rate as target and level 1.
            estimate(static_cast<float>(100 - i) * 0.01f);
            if (target >= lowestTarget)
                break;
        }
    // A large difference gives a level below 0; it indexes the samples.
    if (level < 0)
        level = 0;
    if (level > levelCount - 1)
        level = levelCount - 1;
}

void Dialog::Performance::startDetection()
{
    phase = 0;
    low = 0;
    high = levelCount - 1;
    level = 0;
    // Makes the first score taken the best, whatever it is.
    bestScore = FLT_MAX;
    applyLevel(levelCount - 1);
    EnableWindow(GetDlgItem(hwnd, IDC_PERF_DETECT), FALSE);
    const String status = LanguageManager::getText(L"PleaseWait").concatText(L"...");
    SetDlgItemTextW(hwnd, IDC_PERF_STATUS, status.getText());
    SetTimer(hwnd, waitTimer, waitInterval, nullptr);
}

bool Dialog::Performance::detectionStep(float fps)
{
    Sample& top = samples[levelCount - 1];
    if (phase == 0) {
        top.fps = fps;
        // The top level is still applied, so ending here keeps it.
        if (fps > fastEnough)
            return true;
        applyLevel(0);
        phase = 1;
        return false;
    }
    if (phase == 1) {
        samples[0].fps = fps;
        estimateLevel();
        samples[0].scoreAgainst(target);
        takeBest(samples[0]);
        top.scoreAgainst(target);
        takeBest(top);
        applyLevel(level);
        phase = 2;
        return false;
    }
    Sample& measured = samples[level];
    measured.fps = fps;
    measured.scoreAgainst(target);
    takeBest(measured);
    // A rate above the target leaves room for more quality, so the lower bound rises; otherwise
    // the upper one falls.
    if (target < fps)
        low = level;
    else
        high = level;
    bool ended = high - low < 2;
    if (!ended) {
        // Leans towards the upper bound: 0 and 7 give 4.2, so level 5. Bounds 5 and 7 give 7; if
        // that level was just measured, the search ends instead of repeating it.
        const int next = static_cast<int>(ceilf(0.4f * static_cast<float>(low) + 0.6f * static_cast<float>(high)));
        ended = next == level;
        level = next;
        applyLevel(level);
    }
    if (ended)
        applyLevel(bestLevel);
    return ended;
}

void Dialog::Performance::endDetection()
{
    // Brings the slider to the level applied last, which may differ from the one last measured.
    qualitySlider.refresh(hwnd);
    EnableWindow(GetDlgItem(hwnd, IDC_PERF_DETECT), TRUE);
    SetDlgItemTextW(hwnd, IDC_PERF_STATUS, L"");
}

// Cost of one physics frame (1/35 s, advanced three times as fast) with 500 and 1,000
// icon-sized boxes, while they fall and settle on a floor and once they all sleep: through the
// physics manager and through a bare dynamics world built the same way, with the ratio of
// their CPU times (manager / bare) printed at the end.
#include <benchmark/benchmark.h>

#include <memory>

#include "BoxPiles.h"
#include "RatioReporter.h"

namespace {

// The manager's pile in a scene of its own (without a view).
struct ScenePile {
    EntityManager scene{nullptr};
    BoxPiles::ManagerPile pile;

    explicit ScenePile(int boxCount) : pile(scene, boxCount) {}
    void step() { pile.step(); }
    int awake() const { return pile.awake(); }
};

template <class Pile> void settling(benchmark::State& state)
{
    const int boxCount = static_cast<int>(state.range(0));
    std::unique_ptr<Pile> pile;
    int frames = 0;
    for (auto _ : state) {
        // A fresh pile every 35 frames keeps the bodies falling and settling.
        if (!pile || frames == 35) {
            state.PauseTiming();
            pile.reset();
            pile.reset(new Pile(boxCount));
            frames = 0;
            state.ResumeTiming();
        }
        pile->step();
        ++frames;
    }
}

template <class Pile> void atRest(benchmark::State& state)
{
    Pile pile(static_cast<int>(state.range(0)));
    for (int i = 0; i < 35 * 20; ++i)
        pile.step();
    // Bodies still awake after the 20 s of settling (all should sleep).
    state.counters["awake"] = pile.awake();
    for (auto _ : state)
        pile.step();
}

BENCHMARK_TEMPLATE(settling, ScenePile)->Name("BM_Manager_Settling")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(settling, BoxPiles::BarePile)->Name("BM_Bare_Settling")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(atRest, ScenePile)->Name("BM_Manager_AtRest")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(atRest, BoxPiles::BarePile)->Name("BM_Bare_AtRest")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.runAll();

    reporter.printRatios("Physics manager time / bare library time per frame:", "BM_Manager_", "BM_Bare_");
    return 0;
}

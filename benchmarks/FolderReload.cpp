// The folder model over a folder of 1,000 files: reload (enumerate, classify, make, sort)
// against a bare enumeration that asks each item's name and attributes, and 100 creation
// records against one reload. Prints both ratios (targets: at most 2 and at most 1).
#include "core/String.h"
#include "items/FolderManager.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include "BareListing.h"
#include "FileKinds.h"
#include "RatioReporter.h"

#include <ole2.h>
#include <shlobj.h>
#include <stdio.h>

#include <string>

namespace {

// Times a shell folder's model against plain shell enumeration. main creates the files first,
// because each benchmark builds its own listing or model from the shared folder path when it runs.
// The two model benchmarks go through BenchFolder, whose overrides make plain items and otherwise
// do nothing. The reporter gathers times by benchmark name, and main divides them once all runs
// are over.
const int fileCount = 1000;
const int recordCount = 100;
std::wstring folder;

class BenchItem : public FolderManager::Item
{
public:
    using Item::Item;
    void onRenamed() override {}
    bool hitTest(const PointerContext*) override { return false; }
    bool getTooltipAnchor(vec3d&) override { return false; }
};

class BenchFolder : public FolderManager
{
public:
    BenchFolder() : FolderManager(nullptr) {}
    // Clears here because once this destructor ends, virtual calls no longer reach this class's
    // overrides.
    ~BenchFolder() override { clear(); }
    Item* createItem(const ItemIDList& child) override { return new BenchItem(this, child); }
    void onFolderDeleted() override {}
    void onKey(int) override {}
    void onItemsChanged(History&) override {}
    void onNavigated(History*, const ItemIDList*) override {}
    bool getTooltipAnchor(vec3d&) override { return false; }
};

// Makes empty files numbered from 0, such as new0.txt to new99.txt for a count of 100. A file that
// can't be created is skipped without a message, so the folder may end up with fewer.
void makeFiles(const std::wstring& prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        std::wstring path = folder + L"\\" + prefix + std::to_wstring(i) + L".txt";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
}

void BM_Bare_Folder(benchmark::State& state)
{
    ShellFolder shellFolder = ShellFolder::fromItemIDList(ItemIDList::fromPath(String(folder.c_str())));
    for (auto _ : state) {
        BareListing listing(shellFolder);
        shellFolder.enumerate(listing, ShellFolder::itemFlags(false), nullptr, 0);
        benchmark::DoNotOptimize(listing.attributes);
    }
}
BENCHMARK(BM_Bare_Folder)->Unit(benchmark::kMillisecond);

void BM_Reload_Folder(benchmark::State& state)
{
    // One model serves all rounds, so each reload after the first starts from the items the
    // previous one left.
    BenchFolder model;
    model.setFolder(ItemIDList::fromPath(String(folder.c_str())));
    for (auto _ : state) {
        model.reload();
        benchmark::DoNotOptimize(model.getItemCount());
    }
}
BENCHMARK(BM_Reload_Folder)->Unit(benchmark::kMillisecond);

// Each round the model first loses the last 100 files' items, then their creation records
// bring them back.
void BM_Records_Folder(benchmark::State& state)
{
    BenchFolder model;
    model.setFolder(ItemIDList::fromPath(String(folder.c_str())));
    model.reload();
    FolderManager::Notification records[recordCount];
    for (int i = 0; i < recordCount; ++i) {
        records[i].event = SHCNE_CREATE;
        // Built before the loop, so turning paths into ID lists is not part of the measured time.
        records[i].id1 = ItemIDList::fromPath(String((folder + L"\\new" + std::to_wstring(i) + L".txt").c_str()));
    }
    int shown = model.getItemCount(), removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < recordCount; ++i) {
            // The record holds an absolute ID list while the model's items are children of the
            // folder, so only the last ID is passed: index 4 of a list of five.
            int count = ItemIDList::countItems(records[i].id1.getRaw());
            model.removeItem(records[i].id1.getItem(count - 1));
        }
        // Taken before the records are applied: 1000 - 900 gives 100. The counter reports the last
        // round's value.
        removed = shown - model.getItemCount();
        state.ResumeTiming();
        for (int i = 0; i < recordCount; ++i)
            model.update(records[i]);
        benchmark::DoNotOptimize(model.getItemCount());
    }
    // Each round must take the 100 items away and bring them back.
    state.counters["removed"] = removed;
    state.counters["shown"] = model.getItemCount();
}
BENCHMARK(BM_Records_Folder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    OleInitialize(nullptr);
    // Set before any benchmark runs, since the models classify their items during reload.
    FolderManager::classifyFolder = classifyByDescription;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW's result ends in a backslash, so none is added; the process id keeps
    // simultaneous runs in separate folders.
    folder = std::wstring(temp) + L"qv-bench-folder-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    makeFiles(L"file", fileCount - recordCount);
    makeFiles(L"new", recordCount);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("Reload / bare listing of 1,000 items (target at most 2):", "BM_Reload_", "BM_Bare_");
    auto reload = reporter.times.find("BM_Reload_Folder");
    auto records = reporter.times.find("BM_Records_Folder");
    // Either entry is missing when a command-line filter leaves its benchmark out. One records
    // round applies all 100 records, so the times divide directly.
    if (reload != reporter.times.end() && records != reporter.times.end() && reload->second > 0)
        printf("100 creation records / one reload (target at most 1): %6.2f\n", records->second / reload->second);
    OleUninitialize();
    return 0;
}

// The seeded mutations of the fuzz runs (bit flips, byte and field sets, cuts, insertions,
// deletions), the run count, the crash note, the mutation loop and the heap check shared by
// every run.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <vector>

namespace FuzzRandom {

// The linear congruential step of the fuzz runs.
inline uint32_t next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

} // namespace FuzzRandom

// The reader and input being fed, named in the crash note when an input faults.
inline const char* currentReader = "";
inline volatile long currentInput = -1;

inline LONG CALLBACK noteCrash(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_STACK_OVERFLOW ||
        code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == STATUS_HEAP_CORRUPTION)
        fprintf(stderr, "fuzz: exception 0x%08lx in the %s reader at input %ld\n", static_cast<unsigned long>(code),
                currentReader, currentInput);
    return EXCEPTION_CONTINUE_SEARCH;
}

// QUORVEL_FUZZ_RUNS, or 2000 inputs.
inline int fuzzRuns()
{
    const char* text = getenv("QUORVEL_FUZZ_RUNS");
    const int runs = text ? atoi(text) : 0;
    return runs > 0 ? runs : 2000;
}

class Mutator
{
public:
    explicit Mutator(uint32_t seed) : state(seed) {}

    uint32_t next(uint32_t bound) { return bound ? FuzzRandom::next(state) % bound : 0; }

    std::vector<uint8_t> mutate(std::vector<uint8_t> bytes)
    {
        const int steps = 1 + int(next(4));
        for (int i = 0; i < steps; ++i)
            step(bytes);
        return bytes;
    }

private:
    // A position, half of the time within the first or last 160 bytes where the headers,
    // tables and directories are.
    size_t position(size_t size)
    {
        if (size == 0)
            return 0;
        const uint32_t mode = next(4);
        if (mode == 0 && size > 160)
            return next(160);
        if (mode == 1 && size > 160)
            return size - 1 - next(160);
        return next(uint32_t(size));
    }

    void step(std::vector<uint8_t>& b)
    {
        static const uint32_t interesting[] = {0,          1,          2,          0x7F,       0x80,
                                               0xFF,       0x100,      0x7FFF,     0x8000,     0xFFFF,
                                               0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE,
                                               0xC0,       12,         40,         124};
        const uint32_t kind = next(8);
        if (b.empty() && kind < 6)
            return;
        switch (kind) {
        case 0:
        case 1: { // flip a bit
            const size_t at = position(b.size());
            b[at] ^= uint8_t(1u << next(8));
            break;
        }
        case 2: { // set a byte
            const size_t at = position(b.size());
            b[at] = next(2) ? uint8_t(interesting[next(sizeof(interesting) / sizeof(interesting[0]))])
                            : uint8_t(next(256));
            break;
        }
        case 3:
        case 4: { // set a 16- or 32-bit field
            const size_t at = position(b.size());
            const uint32_t value = interesting[next(sizeof(interesting) / sizeof(interesting[0]))];
            const size_t width = next(2) ? 4 : 2;
            for (size_t k = 0; k < width && at + k < b.size(); ++k)
                b[at + k] = uint8_t(value >> (8 * k));
            break;
        }
        case 5: { // cut
            b.resize(next(uint32_t(b.size())));
            break;
        }
        case 6: { // insert
            const size_t at = position(b.size() + 1);
            const size_t count = 1 + next(16);
            std::vector<uint8_t> extra(count);
            for (uint8_t& x : extra)
                x = uint8_t(next(256));
            b.insert(b.begin() + ptrdiff_t(at < b.size() ? at : b.size()), extra.begin(), extra.end());
            break;
        }
        default: { // delete
            if (b.empty())
                break;
            const size_t at = position(b.size());
            const size_t count = 1 + next(16);
            b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + count < b.size() ? at + count : b.size()));
            break;
        }
        }
    }

    uint32_t state;
};

inline bool heapsValid()
{
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < count && i < 64; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr))
            return false;
    return true;
}

// Feeds fuzzRuns() mutations of the seeds (drawn by a mutator seeded with seed) to feed, which
// answers 1 for an accepted input and checks it with fatal assertions; a reader whose inputs are
// costly takes a share of the runs (runs / share). Stops at the first failure; the heaps are
// checked every 256 inputs and at the end. currentInput names the input being fed. The number
// of accepted inputs.
template<class Feed>
int runMutations(const char* name, const std::vector<std::vector<uint8_t>>& seeds, uint32_t seed, Feed feed,
                 int share = 1)
{
    Mutator mutator(seed);
    const int runs = fuzzRuns() / share > 0 ? fuzzRuns() / share : 1;
    int accepted = 0;
    for (int i = 0; i < runs; ++i) {
        currentInput = i;
        accepted += feed(mutator.mutate(seeds[mutator.next(uint32_t(seeds.size()))]));
        if (testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << name << " input " << i;
            return accepted;
        }
        if ((i & 255) == 255 && !heapsValid()) {
            ADD_FAILURE() << name << " heaps after input " << i;
            return accepted;
        }
    }
    EXPECT_TRUE(heapsValid());
    currentInput = -1;
    printf("%s reader: %d inputs, %d accepted\n", name, runs, accepted);
    return accepted;
}

// String against std::wstring doing the same work: building texts (concatenation, append,
// format) and searching (find, replaceAll). After the runs, prints String time / wstring time
// for each pair.
#include "core/String.h"

#include "RatioReporter.h"

#include <stdio.h>
#include <map>
#include <string>

namespace
{
    const wchar_t* const folder = L"C:\\Users\\someone\\Desktop\\Pictures";
    // The benchmarks pick a name with i & 3, so there must be four entries: i = 5 gives entry 1,
    // "garden party". The lengths run from 1 to 28 characters.
    const wchar_t* const names[] = {L"holiday", L"garden party", L"x", L"a rather long file name here"};

    // The filler is 400 times 28 characters, so the single match starts at 11,200 and a search has
    // to cross the whole text. The filler has no letter n, so no false start slows the search.
    std::wstring makeHaystack()
    {
        std::wstring text;
        for (int i = 0; i < 400; ++i)
            text += L"lorem ipsum dolor sit amet, ";
        text += L"needle";
        return text;
    }

    // Each repetition has 36 characters and two matches, which makes 7,200 characters and 400
    // replacements. A replacement is 3 characters longer than its pattern, so the result has
    // 8,400.
    std::wstring makeReplaceText()
    {
        std::wstring text;
        for (int i = 0; i < 200; ++i)
            text += L"some %NAME% text with %NAME% in it; ";
        return text;
    }
}

static void BM_String_Concat(benchmark::State& state)
{
    String base(folder);
    int i = 0;
    for (auto _ : state) {
        String path = base.concatChar(L'\\').concatText(names[i++ & 3]).concatText(L".jpg");
        // Handing the text to DoNotOptimize keeps the compiler from dropping work whose result is
        // otherwise unused.
        benchmark::DoNotOptimize(path.getText());
    }
}
BENCHMARK(BM_String_Concat);

static void BM_WString_Concat(benchmark::State& state)
{
    std::wstring base(folder);
    int i = 0;
    for (auto _ : state) {
        // The first + makes a new string, and the later ones append to that temporary, so base is
        // not copied again.
        std::wstring path = base + L'\\' + names[i++ & 3] + L".jpg";
        benchmark::DoNotOptimize(path.c_str());
    }
}
BENCHMARK(BM_WString_Concat);

// The text starts empty in each iteration and nothing is reserved, so its growth to 768 characters
// (16 rounds of 48) is timed too.
static void BM_String_Append(benchmark::State& state)
{
    for (auto _ : state) {
        String text;
        for (int k = 0; k < 64; ++k)
            text.addText(names[k & 3]);
        benchmark::DoNotOptimize(text.getText());
    }
}
BENCHMARK(BM_String_Append);

static void BM_WString_Append(benchmark::State& state)
{
    for (auto _ : state) {
        std::wstring text;
        for (int k = 0; k < 64; ++k)
            text += names[k & 3];
        benchmark::DoNotOptimize(text.c_str());
    }
}
BENCHMARK(BM_WString_Append);

static void BM_String_Format(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        String text;
        text.format(L"%s\\%s (%i).jpg", folder, names[i & 3], i);
        ++i;
        benchmark::DoNotOptimize(text.getText());
    }
}
BENCHMARK(BM_String_Format);

static void BM_WString_Format(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        // The same formatting into a local buffer, then the text taken over.
        wchar_t buffer[8192];
        // A negative result means the text did not fit, and then the 8,191 characters written are
        // taken. The string is built from a length, so it needs no terminator in the buffer.
        int n = _snwprintf(buffer, 8191, L"%s\\%s (%i).jpg", folder, names[i & 3], i);
        ++i;
        std::wstring text(buffer, size_t(n < 0 ? 8191 : n));
        benchmark::DoNotOptimize(text.c_str());
    }
}
BENCHMARK(BM_WString_Format);

static void BM_String_Find(benchmark::State& state)
{
    String haystack(makeHaystack().c_str());
    String needle(L"needle");
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack.find(needle, 0));
}
BENCHMARK(BM_String_Find);

static void BM_WString_Find(benchmark::State& state)
{
    std::wstring haystack = makeHaystack();
    std::wstring needle(L"needle");
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack.find(needle, 0));
}
BENCHMARK(BM_WString_Find);

static void BM_String_ReplaceAll(benchmark::State& state)
{
    std::wstring source = makeReplaceText();
    for (auto _ : state) {
        // The copy is made inside the loop because replaceAll changes the text, and the next
        // iteration needs the patterns again.
        String text(source.c_str());
        text.replaceAll(L"%NAME%", L"Alexandra");
        benchmark::DoNotOptimize(text.getText());
    }
}
BENCHMARK(BM_String_ReplaceAll);

static void BM_WString_ReplaceAll(benchmark::State& state)
{
    std::wstring source = makeReplaceText();
    const std::wstring pattern(L"%NAME%");
    const std::wstring replacement(L"Alexandra");
    for (auto _ : state) {
        // One pass: the text between the matches and the replacements appended in order.
        std::wstring text;
        text.reserve(source.size());
        size_t from = 0;
        // The first match is at 5: "some " and the replacement are appended and from becomes 11.
        // The next is at 22, so 11 characters are copied before it. Replaced text is never
        // searched again.
        for (size_t n = source.find(pattern); n != std::wstring::npos; n = source.find(pattern, from)) {
            text.append(source, from, n - from).append(replacement);
            from = n + pattern.size();
        }
        // Copies what follows the last match, or the whole source if there was none.
        text.append(source, from, std::wstring::npos);
        benchmark::DoNotOptimize(text.c_str());
    }
}
BENCHMARK(BM_WString_ReplaceAll);


int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.runAll();

    // Pairs share the name after the prefix, so a new benchmark needs a partner under the other
    // prefix. A ratio above 1 means String took longer.
    reporter.printRatios("String time / std::wstring time:", "BM_String_", "BM_WString_");
    return 0;
}

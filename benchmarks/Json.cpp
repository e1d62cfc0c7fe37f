// The weather replies' JSON reader against cJSON on one city-search reply of 20,000 entries:
// each builds its tree and frees it. The reader runs from the reply's bytes (with the
// conversion to UTF-16) and from a UTF-16 copy (without it).
#include "RatioReporter.h"

#include "core/FileArray.h"
#include "core/String.h"
#include "online/LocalWeather.h"

#include <cjson/cJSON.h>

#include <string>
#include <vector>

namespace
{
    // Builds the reply on the first call and keeps it in a static, so the three runs parse the
    // same bytes. Each run fetches it before its timed loop, so the building is never measured.
    // The reference stays valid until the program ends, and callers must leave the text unchanged
    // for the runs that follow.
    const std::string& searchReply()
    {
        static std::string reply;
        if (reply.empty()) {
            reply = "{\"message\":\"like\",\"cod\":\"200\",\"count\":20000,\"list\":[";
            for (int i = 0; i < 20000; ++i) {
                if (i)
                    reply += ",";
                const std::string n = std::to_string(i);
                // The varying fields come from i by remainders, so they repeat while id and name
                // stay unique. For i = 137: id 2800137, "City 137", lat 57.5123 (40 + 17), lon
                // 17.25, temp 287.15 and humidity 37.
                reply += "{\"id\":" + std::to_string(2800000 + i) + ",\"name\":\"City " + n +
                         "\",\"coord\":{\"lat\":" + std::to_string(40 + i % 20) + ".5123,\"lon\":" +
                         std::to_string(i % 30) + ".25}," +
                         "\"main\":{\"temp\":28" + std::to_string(i % 10) + ".15,\"feels_like\":279.9,\"temp_min\":"
                         "279.82,\"temp_max\":282.04,\"pressure\":1012,\"humidity\":" + std::to_string(i % 100) +
                         "},\"dt\":1700000000,\"wind\":{\"speed\":4.12,\"deg\":250},\"sys\":{\"country\":\"DE\"},"
                         "\"rain\":null,\"snow\":null,\"clouds\":{\"all\":75},\"weather\":[{\"id\":803,\"main\":"
                         "\"Clouds\",\"description\":\"broken clouds\",\"icon\":\"04d\"}]}";
            }
            reply += "]}";
        }
        return reply;
    }

    void BM_Reader_SearchReply(benchmark::State& state)
    {
        const std::string& reply = searchReply();
        size_t nodes = 0;
        for (auto _ : state) {
            FileArray body(const_cast<char*>(reply.data()), uint32_t(reply.size()), false);
            String text;
            text.loadFromFileArray(body);
            // The reader works inside text's own characters, so text is declared first and thus
            // destroyed after json. Both destructors run within the iteration and are timed.
            LocalWeather::Json json(text.charAt(0));
            nodes += json.getNodes().getCountRef()[0];
        }
        benchmark::DoNotOptimize(nodes);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
    }
    BENCHMARK(BM_Reader_SearchReply)->Unit(benchmark::kMillisecond);

    void BM_ReaderText_SearchReply(benchmark::State& state)
    {
        const std::string& reply = searchReply();
        // Widening char by char is a correct conversion only because the reply is pure ASCII; a
        // name with an umlaut would need real UTF-8 decoding here.
        const std::vector<wchar_t> source(reply.begin(), reply.end());
        std::vector<wchar_t> text(source.size() + 1);
        size_t nodes = 0;
        for (auto _ : state) {
            // The reader writes into its text: a fresh copy each time.
            std::copy(source.begin(), source.end(), text.begin());
            // The copy covers only the source's characters, so the terminator in the extra last
            // element is set separately.
            text[source.size()] = 0;
            LocalWeather::Json json(text.data());
            nodes += json.getNodes().getCountRef()[0];
        }
        benchmark::DoNotOptimize(nodes);
        // Counts the reply's bytes, not the larger wchar_t copy's, so the three runs' rates
        // compare directly.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
    }
    BENCHMARK(BM_ReaderText_SearchReply)->Unit(benchmark::kMillisecond);

    void BM_cJSON_SearchReply(benchmark::State& state)
    {
        const std::string& reply = searchReply();
        size_t nodes = 0;
        for (auto _ : state) {
            cJSON* root = cJSON_ParseWithLength(reply.data(), reply.size());
            // Counting walks the list's 20,000 linked children, a small cost timed along with the
            // parse. The sum only keeps the result in use; it is not compared with the reader's
            // node count.
            nodes += size_t(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(root, "list")));
            cJSON_Delete(root);
        }
        benchmark::DoNotOptimize(nodes);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
    }
    BENCHMARK(BM_cJSON_SearchReply)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.runAll();
    // The underscore ending the prefix matters: "BM_Reader_" does not match
    // BM_ReaderText_SearchReply, which has its own table below.
    reporter.printRatios("Time of the reader from the bytes (with the UTF-16 conversion) / cJSON's:", "BM_Reader_",
                         "BM_cJSON_");
    reporter.printRatios("Time of the reader from a UTF-16 copy (without the conversion) / cJSON's:",
                         "BM_ReaderText_", "BM_cJSON_");
    return 0;
}

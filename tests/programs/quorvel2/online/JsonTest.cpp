// The weather replies' JSON reader: its own rules case by case, and hostile inputs read from
// bytes that end at a no-access page, checked against Python's json where they are valid.
#include "NetworkTestSupport.h"
#include "ScenarioSession.h"
#include "engine/core/GuardedBytes.h"

#include "core/FileArray.h"
#include "online/LocalWeather.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    typedef LocalWeather::Json Json;

    // Built from the text's own length, so a zero inside the value does not cut it short. Only the
    // blanks at the two ends go: " 1\r\n" becomes "1", while a blank between two words stays.
    std::wstring trimmed(const String& text)
    {
        std::wstring value(text.getText(), size_t(text.getLength()));
        const wchar_t* blanks = L" \t\r\n";
        const size_t first = value.find_first_not_of(blanks);
        // An empty or all-blank value has no character to keep, and substr would throw if it were
        // given npos as its start.
        if (first == std::wstring::npos)
            return std::wstring();
        return value.substr(first, value.find_last_not_of(blanks) - first + 1);
    }

    // name=value or name{children}, joined by ';' (values as they stand, or trimmed).
    std::wstring serialise(const SCList<Json::Node>& list, bool trim)
    {
        // Walks the tree depth first and in list order, one call a level. A node with children
        // shows those and not its own value; a node without any shows its value, so {"a":{}} and
        // {"a":""} both give "a=".
        std::wstring out;
        for (const SCList<Json::Node>::Node* at = list.getHead(); at; at = at->next) {
            const Json::Node& node = *at->element;
            if (!out.empty())
                out += L';';
            out += node.name.getText();
            if (node.children.getHead())
                out += L'{' + serialise(node.children, trim) + L'}';
            else
                out += L'=' + (trim ? trimmed(node.value) : std::wstring(node.value.getText()));
        }
        return out;
    }

    // An empty list counts 0, another one 1 more than the deepest child list under it.
    // {"a":{"b":1}} gives 2, but {"a":{}} gives 1, because an empty object has no members to
    // count.
    int depthOf(const SCList<Json::Node>& list)
    {
        int deepest = 0;
        for (const SCList<Json::Node>::Node* at = list.getHead(); at; at = at->next) {
            const int d = depthOf(at->element->children);
            deepest = d > deepest ? d : deepest;
        }
        return list.getHead() ? deepest + 1 : 0;
    }

    // The reader writes into the text it is given, so it gets a writable copy with an ending zero.
    // Values are left untrimmed here, which lets the cases show the blanks that the reader keeps.
    std::wstring read(const std::wstring& text)
    {
        std::vector<wchar_t> copy(text.begin(), text.end());
        copy.push_back(0);
        Json json(copy.data());
        return serialise(json.getNodes(), false);
    }
}

TEST(Json, ReadsTheMembersByItsOwnRules)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* tree;
    } cases[] = {
        // Unquoted values keep their blanks; the last number meets the brace.
        {L"{\"a\": 1, \"b\":22}", L"a= 1;b=22"},
        {L"{\"dt\":1700000000}", L"dt=1700000000"},
        {L"{\"a\":1\r\n}", L"a=1\r\n"},
        {L"{\"a\":true,\"b\":null,\"c\":false}", L"a=true;b=null;c=false"},
        // A quoted value keeps commas and braces.
        {L"{\"v\": \"a,b}\", \"w\":2}", L"v=a,b};w=2"},
        {L"{\"e\":\"\"}", L"e="},
        // Arrays: scalars give nothing, object elements a node each named after the array.
        {L"{\"n\":[1,2,3],\"m\":4}", L"m=4"},
        {L"{\"list\":[{\"a\":1},{\"a\":2},{\"a\":3}]}", L"list{a=1};list{a=2};list{a=3}"},
        {L"{\"weather\":[{\"id\":500,\"icon\":\"10d\"},{\"icon\":\"x\"}],\"dt\":5}",
         L"weather{id=500;icon=10d};weather{icon=x};dt=5"},
        {L"{\"list\":[{\"sys\":{\"c\":\"DE\"},\"id\":1}],\"n\":2}", L"list{sys{c=DE};id=1};n=2"},
        // Nested objects, closed by a brace or by a number's brace.
        {L"{\"coord\":{\"lon\":13.4,\"lat\":52.5},\"dt\":5}", L"coord{lon=13.4;lat=52.5};dt=5"},
        {L"{\"a\":{\"b\":{\"c\":\"x\"}},\"d\":1}", L"a{b{c=x}};d=1"},
        {L"{\"a\":{},\"b\":1}", L"a=;b=1"},
        // Two of a name.
        {L"{\"x\":1,\"x\":2}", L"x=1;x=2"},
        // Nothing to read.
        {L"", L""},
        {L"{abc: 1}", L""},
        {L"{}", L""},
        // The first closing brace of the top level ends the reading.
        {L"{\"a\":1}, \"b\":2", L"a=1"},
        {L"{\"a\":{\"b\":1}}}\"c\":3", L"a{b=1}"},
        // Cut off: the members before the cut stay.
        {L"{\"a\":1,\"b\":\"xy", L"a=1"},
        {L"{\"a\":1,\"b\":12", L"a=1"},
        {L"{\"a\":1,\"b", L"a=1"},
        {L"{\"a\":1,\"b\"", L"a=1"},
        {L"{\"a\":{\"b\":1,\"c\":2", L"a{b=1}"},
        {L"{\"a\":[{\"b\":1},{\"c\":", L"a{b=1};a="},
        // No escapes: a backslash is a character, an escaped quote ends the text.
        {L"{\"a\":\"x\\\"y\",\"b\":1}", L"a=x\\;,=1"},
        // A brace inside a quoted value opens an object; the quotes after it are misread.
        {L"{\"a\":\"{\"b\":1}\",\"c\":2}", L"a{b=1};,=2"},
        {L"{\"a\":\"[1]\",\"c\":2}", L",=2"},
    };
    // The message narrows each character to one byte, which is enough because the texts in the
    // table are plain ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(read(c.text), std::wstring(c.tree)) << "text: " << std::string(c.text, c.text + wcslen(c.text));
}

TEST(Json, WritesZerosOnlyInsideTheTextAndKeepsItsOwnCopy)
{
    std::wstring text = L"{\"a\":\"b\",\"c\":1}";
    std::vector<wchar_t> copy(text.begin(), text.end());
    copy.push_back(0);
    // A mark behind the ending zero. The text has 15 characters, so the zero is at index 15 and
    // the mark at 16; a reader that ran past the zero and wrote there would change it.
    copy.push_back(L'X');
    Json json(copy.data());
    EXPECT_EQ(copy[text.size() + 1], L'X');
    // Name and value ends are zeros now; the tree has its own copies.
    EXPECT_EQ(copy[2], L'a');
    // Index 3 held the quote that closes the name "a"; the reader has put the name's ending zero
    // in its place.
    EXPECT_EQ(copy[3], 0);
    // The tree keeps its own texts.
    std::fill(copy.begin(), copy.end(), L'Z');
    // The fill has overwritten the ending zeros too, so a name or value that still pointed into
    // the buffer would show up here as a run of Z.
    EXPECT_EQ(serialise(json.getNodes(), false), L"a=b;c=1");
}

TEST(Json, FindTakesTheFirstOfTheListOnly)
{
    std::wstring text = L"{\"x\":1,\"deep\":{\"y\":2},\"x\":3,\"xx\":4}";
    std::vector<wchar_t> copy(text.begin(), text.end());
    copy.push_back(0);
    Json json(copy.data());
    const Json::Node* x = Json::find(L"x", json.getNodes());
    // Stops the test here on a null result, because the next line reads through the pointer.
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->value.getText(), L"1");
    // "y" is a member of "deep", not of the list handed in, and find does not go down into
    // children. The next line shows that upper and lower case differ.
    EXPECT_EQ(Json::find(L"y", json.getNodes()), nullptr);
    EXPECT_EQ(Json::find(L"X", json.getNodes()), nullptr);
    Json::Results all;
    Json::findAll(all, L"x", json.getNodes());
    // Two and not three: "xx" begins with the name looked for but is another name, so names are
    // compared whole. The size has to be right before the second result is read.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[1]->value.getText(), L"3");
    // Clearing a result list leaves the tree whole.
    all.clear();
    EXPECT_EQ(serialise(json.getNodes(), false), L"x=1;deep{y=2};x=3;xx=4");
}

TEST(Json, NestingStopsAtThirtyTwoObjects)
{
    // n objects in all: the reply's own and n - 1 nested members named "a".
    auto nested = [](int n) {
        // nested(3) gives {"a":{"a":{"v":1}},"after":2}. The innermost object holds "v", so that
        // each level has a member and depthOf equals n; "after" stands in the outermost object,
        // behind the nested closing braces.
        std::wstring text = L"{";
        for (int i = 1; i < n; ++i)
            text += L"\"a\":{";
        text += L"\"v\":1";
        for (int i = 1; i < n; ++i)
            text += L"}";
        text += L",\"after\":2}";
        return text;
    };
    {
        std::wstring text = nested(32);
        std::vector<wchar_t> copy(text.begin(), text.end());
        copy.push_back(0);
        Json json(copy.data());
        EXPECT_EQ(depthOf(json.getNodes()), 32);
        // "after" can be found only if the 31 nested closing braces brought the reader back to the
        // outermost list, so this checks the way up as well as the way down.
        EXPECT_NE(Json::find(L"after", json.getNodes()), nullptr);
    }
    {
        // One deeper: the reading ends at the 33rd brace, as at a zero.
        std::wstring text = nested(33);
        std::vector<wchar_t> copy(text.begin(), text.end());
        copy.push_back(0);
        Json json(copy.data());
        // Not 32: the only member of the 32nd object is the one whose brace stops the reading, so
        // that object's list stays empty and depthOf does not count it. "after" lies behind the
        // stop and is not reached.
        EXPECT_EQ(depthOf(json.getNodes()), 31);
        EXPECT_EQ(Json::find(L"after", json.getNodes()), nullptr);
    }
}

namespace
{
    // The bytes are a reply as it would arrive, before any decoding, so they may hold byte order
    // marks, zeros and broken sequences. The label names the case in a failure message.
    struct HostileCase
    {
        std::string label;
        std::string bytes;
    };

    // The count must not be negative, since the cast to size_t would turn it into a huge
    // reservation.
    std::string repeat(const std::string& part, int count)
    {
        std::string out;
        out.reserve(part.size() * size_t(count));
        for (int i = 0; i < count; ++i)
            out += part;
        return out;
    }

    // Writes the low byte of each unit first, so L'{' becomes 7B 00. Units are not checked or
    // paired, which is how the lone surrogates get into the cases.
    std::string utf16(const std::wstring& text, bool bom)
    {
        std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
        for (wchar_t c : text) {
            out += char(c & 0xFF);
            out += char((c >> 8) & 0xFF);
        }
        return out;
    }

    std::vector<HostileCase> hostileCases()
    {
        // The byte order mark of UTF-8, put before the bytes of those cases that should be marked
        // as UTF-8.
        const std::string bom8 = "\xEF\xBB\xBF";
        // A case's index in this list also names its files later. The two cases with a zero inside
        // give their lengths, 14 and 9, because a string made from the bare literal would end at
        // that zero. The cases repeated 100000 times go far beyond the reader's depth limit, which
        // also bounds the recursion of serialise and depthOf.
        std::vector<HostileCase> cases = {
            {"deep arrays", repeat("[", 100000) + repeat("]", 100000)},
            {"deep objects", "{" + repeat("\"a\":{", 100000) + repeat("}", 100000) + "}"},
            {"deep array objects", "{\"a\":" + repeat("[{\"b\":", 100000)},
            {"deep open braces", repeat("{", 100000)},
            {"400 digits", "{\"n\":" + repeat("9", 400) + "}"},
            {"1e400", "{\"n\":1e400,\"m\":-1e400}"},
            {"minus zero", "{\"n\":-0,\"m\":-0.0}"},
            {"overlong", "{\"a\":\"\xC0\xAF\"}"},
            {"overlong with bom", bom8 + "{\"a\":\"\xC0\xAF\",\"b\":1}"},
            {"lone continuation", bom8 + "{\"a\":\"\x80\",\"b\":1}"},
            {"cut sequence", bom8 + "{\"a\":\"\xE2\x82"},
            {"cut sequence at the end", bom8 + "{\"a\":1,\"b\":\"\xF0\x9F\x98"},
            {"lone high surrogate", utf16(L"{\"a\":\"x\xD800\",\"b\":1}", true)},
            {"lone low surrogate", utf16(L"{\"a\":\"\xDC00\"}", true)},
            {"surrogate at the end", utf16(L"{\"a\":\"\xD83D", true)},
            {"escaped lone surrogate", "{\"a\":\"\\ud800\"}"},
            {"trailing comma", "{\"a\":1,}"},
            {"trailing comma in array", "{\"a\":[1,],\"b\":[{\"c\":1},]}"},
            {"control character", "{\"a\":\"x\x01y\",\"b\":\"\t\"}"},
            {"embedded zero", std::string("{\"a\":1,\0\"b\":2}", 14)},
            {"zero in a name", std::string("{\"a\0b\":1}", 9)},
            {"unterminated string", "{\"a\":\"abc"},
            {"unterminated name", "{\"abc"},
            {"lone quote", "\""},
            {"utf-8 bom", bom8 + "{\"a\":\"b\",\"c\":[{\"d\":\"\xC3\xA9\"}],\"f\":{\"g\":12.5}}"},
            {"utf-16 bom", utf16(L"{\"name\":\"K\x00F6ln\",\"list\":[{\"id\":2886242}]}", true)},
            {"utf-16 odd length", utf16(L"{\"a\":1}", true) + "\x7B"},
            {"utf-16 big-endian bom", "\xFE\xFF" + utf16(L"{\"a\":1}", false)},
            {"two boms", bom8 + bom8 + "{\"a\":1}"},
            {"bom only", bom8},
            {"empty", ""},
            {"plain", "{\"coord\":{\"lon\":13.41,\"lat\":52.52},\"weather\":[{\"id\":800,\"main\":\"Clear\","
                      "\"icon\":\"01d\"}],\"main\":{\"temp\":285.5,\"humidity\":40},\"dt\":1700000000,"
                      "\"name\":\"Berlin\",\"rain\":{},\"flags\":[1,true,null,\"x\"]}"},
            {"blanks", " \r\n {\r\n  \"a\" : 1 ,\r\n  \"b\" :\t\"c\" ,\"d\":{ \"e\" : [ {\"f\" : 2 } ] }\r\n}\r\n"},
            {"nan", "{\"a\":NaN,\"b\":-Infinity}"},
        };
        return cases;
    }

    std::string utf8(const std::wstring& text)
    {
        // WideCharToMultiByte reports failure for a length of 0, so an empty tree is answered
        // without it.
        if (text.empty())
            return std::string();
        // The first call only measures and the second one writes. The length is given explicitly,
        // so no ending zero is counted or added: the single unit 00E9 gives the two bytes C3 A9.
        const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
        std::string out(size_t(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size, nullptr, nullptr);
        return out;
    }

    // Bytes -> memory file -> text -> reader, the bytes and the text each ending at a
    // no-access page. The tree, trimmed as Python's is.
    std::wstring readGuarded(const std::string& bytes, int& depth)
    {
        GuardedBytes raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // Null is accepted for the empty case alone; elsewhere it would mean that the guarded
        // memory could not be set up.
        EXPECT_TRUE(raw.data() != nullptr || bytes.empty());
        FileArray file(const_cast<uint8_t*>(raw.data()), uint32_t(bytes.size()), false);
        String text;
        text.loadFromFileArray(file);
        // The characters are moved into a block of their own with the ending zero as the last
        // unit, right before the no-access page. A reader that looked one unit past the zero would
        // fault instead of going unnoticed.
        std::vector<wchar_t> units(text.getText(), text.getText() + text.getLength());
        units.push_back(0);
        GuardedBytes guarded(reinterpret_cast<const uint8_t*>(units.data()), units.size() * sizeof(wchar_t));
        EXPECT_NE(guarded.data(), nullptr);
        // The const goes because the reader writes its zeros into this memory. The guarded block
        // is declared before the reader and so outlives it.
        Json json(reinterpret_cast<wchar_t*>(const_cast<uint8_t*>(guarded.data())));
        depth = depthOf(json.getNodes());
        return serialise(json.getNodes(), true);
    }
}

TEST(Json, HostileInputsStayInsideTheTextAndGivePythonsTree)
{
    const std::vector<HostileCase> cases = hostileCases();
    // The process id keeps runs side by side out of each other's folder. The same folder has two
    // names: this one for the native shell commands, and the Z: one below for the Windows file
    // calls.
    const std::string folder = unixBuildDir() + "/online-json-" + std::to_string(GetCurrentProcessId());
    const std::wstring windowsFolder = L"Z:" + std::wstring(folder.begin(), folder.end());
    // Emptied first, because a tree file left from an earlier run would be taken for Python's
    // answer.
    ASSERT_TRUE(runNative("rm -rf '" + folder + "' && mkdir -p '" + folder + "'", 30000));
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::vector<uint8_t> bytes(cases[i].bytes.begin(), cases[i].bytes.end());
        ASSERT_TRUE(writeFileBytes(windowsFolder + L"\\" + std::to_wstring(i) + L".json", bytes));
    }
    // substr(2) drops the two-character drive prefix from the source folder, so that the native
    // python3 gets a Unix path. The script works on the whole folder in one go.
    ASSERT_TRUE(runNative("python3 '" + std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/json_tree.py' '" + folder +
                              "'",
                          60000));
    int compared = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        int depth = 0;
        // Run for refused inputs too. For those, reaching the next line without a fault at a guard
        // page and staying within the depth limit is the whole check.
        const std::wstring tree = readGuarded(cases[i].bytes, depth);
        EXPECT_LE(depth, Json::maxDepth);
        const std::vector<uint8_t> expected = readFileBytes(windowsFolder + L"\\" + std::to_wstring(i) + L".tree");
        // Whether Python took the input is told by the existence of the tree file and not by its
        // size, since a valid input without members has an empty tree.
        const bool accepted = GetFileAttributesW((windowsFolder + L"\\" + std::to_wstring(i) + L".tree").c_str()) !=
                              INVALID_FILE_ATTRIBUTES;
        if (accepted) {
            ++compared;
            EXPECT_EQ(utf8(tree), std::string(expected.begin(), expected.end()));
        }
    }
    // The valid cases inside the reader's subset were compared (a broken script compares none).
    EXPECT_GE(compared, 8);
    // Reached after failed EXPECT checks as well; a failed ASSERT above returns earlier and leaves
    // the folder with its files for a look.
    runNative("rm -rf '" + folder + "'", 30000);
}

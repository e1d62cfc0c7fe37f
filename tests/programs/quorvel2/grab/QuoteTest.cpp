// Program arguments for dropped items, read back by the system's command-line parser.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "decorations/Grab.h"

namespace {

// The paths are picked for their hard endings and quotes: a closing backslash before the end
// quote, a quote inside, a share root, a blank.
TEST(GrabQuote, ParserGivesBackEveryPath)
{
    const wchar_t* cases[][3] = {
        {L"C:\\Users\\a b\\note.txt", L"C:\\", L"D:\\x\\"},
        {L"C:\\odd\\\"quoted\"\\", L"\\\\server\\share\\", L"plain"},
    };
    for (auto& paths : cases) {
        String list[3] = {String(paths[0]), String(paths[1]), String(paths[2])};
        String arguments = Grab::quoteArguments(list, 3);
        // The parser takes the first word as the program name, so the three paths arrive as
        // argv[1] to argv[3] and the count is 4.
        String line(L"program.exe ");
        line.append(arguments);
        int count = 0;
        LPWSTR* argv = CommandLineToArgvW(line.getText(), &count);
        ASSERT_NE(argv, nullptr);
        ASSERT_EQ(count, 4) << line.getText();
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(argv[i + 1], paths[i]);
        LocalFree(argv);
    }
}

TEST(GrabQuote, EachPathQuotedAndFollowedByABlank)
{
    String list[2] = {String(L"C:\\a.txt"), String(L"C:\\")};
    EXPECT_STREQ(Grab::quoteArguments(list, 2).getText(), L"\"C:\\a.txt\" \"C:\\\\\" ");
    EXPECT_STREQ(Grab::quoteArguments(list, 0).getText(), L"");
}

} // namespace

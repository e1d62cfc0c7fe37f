// Test entry for the programs whose tests use the shell's folders, the clipboard or drag and
// drop: the tests run with OLE, as the program does.
#include <gtest/gtest.h>

#include <ole2.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    HRESULT ole = OleInitialize(nullptr);
    int result = RUN_ALL_TESTS();
    if (SUCCEEDED(ole))
        OleUninitialize();
    return result;
}

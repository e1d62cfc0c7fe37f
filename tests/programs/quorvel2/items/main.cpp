// The items' tests run with OLE (clipboard, drag and drop, the shell's folders).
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

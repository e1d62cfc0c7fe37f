// Test entry. A copy of this program named "dummy_program..." plays the program that the
// updater patches: it only leaves a marker file beside itself and ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <wchar.h>

int main(int argc, char** argv)
{
    wchar_t path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH && wcsstr(path, L"dummy_program")) {
        wcscat(path, L".ran");
        HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE)
            CloseHandle(marker);
        return 0;
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

// A test fixture whose tests run with COM on the test's thread (a single-threaded apartment).
#pragma once

#include <gtest/gtest.h>

#include <objbase.h>

class ComTest : public testing::Test
{
protected:
    void SetUp() override { com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override
    {
        if (SUCCEEDED(com))
            CoUninitialize();
    }
    HRESULT com = E_FAIL;
};

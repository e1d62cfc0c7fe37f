// A user camera over an interface layer without a device: a room of 1920 x 1080, an 800 x 600
// view and a registry key of the test's own, emptied for each test.
#pragma once

#include "render/SwapChain.h"
#include "workspace/QVCamera.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class CameraLayer : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The camera, made on first use (it reads the key as it is then).
    QVCamera& makeCamera();
    // The bytes of a value under the key; empty when it is missing.
    std::vector<uint8_t> storedBytes(const wchar_t* name) const;
    // One pass of the layer with the mouse at (x, y).
    void mouse(int x, int y, bool left, DWORD now);

    std::unique_ptr<D3D::Device::SwapChain> view;
    Workspace::Surface surface;
    HKEY key = nullptr;
    std::unique_ptr<QVCamera> camera;
};

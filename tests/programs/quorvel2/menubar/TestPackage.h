// Test tool: a design package that is only a name and an empty preview.
#pragma once

#include "decorations/BasePackage.h"

// Gives the switch tests a design that needs no file: write reports failure, no existing package
// is found, and the save hooks do nothing.
class TestPackage : public BasePackage
{
public:
    // The name becomes a path, so Blue turns into C:\Designs\Blue.des.
    explicit TestPackage(const String& name)
        : BasePackage(String(L"C:\\Designs\\").concatString(name).concatText(L".des"), 11), preview(4096)
    {
    }

    FileArray* getPreview() override { return &preview; }
    bool isDesign() const override { return true; }
    bool write(FileInterface&) override { return false; }
    String getPathFor(const String& title) override { return title; }

protected:
    BasePackage* findExisting(const String&) override { return nullptr; }
    void prepareSave(Window*, EnvMap*, D3D::Device::SwapChain*) override {}
    void afterSave(int) override {}

private:
    FileArray preview;
};

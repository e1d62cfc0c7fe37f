// Test tool: design files built tag by tag, a data folder of the test's own, resources.
#pragma once

#include "Bytes.h"
#include "PackageFiles.h"

#include "core/String.h"

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

// A data folder under the temporary folder, removed with everything in it at the end.
class DataFolder
{
public:
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // The folder, ending with a backslash.
    const String& path() const { return folder; }
    // folder + name.
    String file(const wchar_t* name) const { return folder.concatText(name); }

private:
    String folder;
};

bool fileExists(const String& path);
// The bytes of one of the program's resources; empty when it is missing.
std::vector<uint8_t> resourceBytes(uint16_t id, const wchar_t* type);

// The fields of a design file in the order the writer puts them. Colours as A, R, G, B.
struct DesignFields {
    std::vector<uint8_t> preview;
    uint32_t selectionFill = 0x68316AC5u;
    uint32_t selectionBorder = 0xD7316AC5u;
    uint32_t iconSurface = 0x6480FF3Cu;
    uint32_t iconText = 0xC880FF3Cu;
    int32_t reserved7 = 4;
    std::vector<uint8_t> reserved8;
    int32_t reserved9 = 90;
    int32_t mode = 0;
    // Surface order.
    std::vector<uint8_t> pictures[6];
    int32_t repeat[6] = {1, 1, 1, 1, 1, 1};
    int32_t reflection = 19;
    uint32_t textColor = 0xC8FFFFFFu;
    std::string face = "Tahoma";
    int32_t size = 8;
    int32_t style = 0;
    uint32_t inside = 0xFFFFFFFFu;
    uint32_t outside = 0xFFFFFFFFu;
    std::string identity = "QuorvelDecorationPackageIdentity";

    // The "v1.1" file as the writer makes it (pictures only in mode 8).
    std::vector<uint8_t> file() const;
};

// A colour as the design file stores it: blue, green, red, alpha.
Bytes& colour(Bytes& out, uint32_t argb);

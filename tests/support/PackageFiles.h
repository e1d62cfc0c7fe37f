// Test tool: decoration package files built record by record, and a private temporary folder.
#pragma once

#include "Bytes.h"

#include "core/String.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// A folder of its own below the temporary folder, removed with its files at the end.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    // The folder, ending with a backslash.
    const String& path() const { return folder; }
    // folder + name.
    String file(const wchar_t* name) const;

private:
    String folder;
};

bool writeBytes(const String& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const String& path);

// The default shader, shape, physics and light records and a fresh function block.
Bytes shaderRecord();
Bytes shapeRecord();
Bytes physicsRecord();
Bytes functionsRecord();
Bytes lightRecord(int32_t textured, const std::string& texture);
// A mesh record of one triangle named name with the stored texture name, its corners (0, 0, 0),
// (1, 0, 0) and (0, 1, 0) turned by the degrees about x, then placed at (x, y, z) in the package.
Bytes meshRecord(const std::string& name, const std::string& texture, float x = 0.0f, float y = 0.0f,
                 float z = 0.0f, float degreesX = 0.0f);

// A ".dec" file: the version text, records in order, then the end tag unless left out.
struct PackageFile {
    std::string version = "v1.1";
    std::vector<std::pair<int32_t, Bytes>> records;
    bool endTag = true;

    // Tags 1 to 12 of a package of category "Lamp" with one texture and one mesh using it.
    static PackageFile typical();
    Bytes& record(int32_t tag);
    std::vector<uint8_t> bytes() const;
};

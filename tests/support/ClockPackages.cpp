// Clock packages for the tests, made as the default packages are: boxes for meshes, a generated
// texture, the definition read from the payload written here.
#include "ClockPackages.h"

#include "core/FileArray.h"
#include "core/Image.h"
#include "decorations/DecoFunctions.h"
#include "decorations/DecoGeometry.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "base/TaggedRecord.h"
#include "render/TextureData.h"

#include <stdlib.h>

using namespace TaggedRecord;

namespace {

// Assembles a clock package in memory and saves it to a file. Textures come first, because a mesh
// refers to its texture by the name that addTexture returns. The clock definition is written into
// a payload as numbered fields and then read back through the package's own reader, which fills
// the definition. Only after that is the package serialized. The hand names link the meshes to the
// fields that name them, so both take them from handNames.
typedef DecoManager::Functions F;
// A row of 16 pixels takes 48 bytes, a multiple of 4, so rows need no padding.
const int pictureSize = 16;

String addTexture(DecoManager::Package& package, Color24 colour)
{
    DecoManager::Package::TextureEntry* entry = new DecoManager::Package::TextureEntry;
    // The random name lets several textures live in one package, and the caller passes it on to
    // the mesh.
    entry->name.makeRandom(10);
    entry->source = entry->name;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(pictureSize * pictureSize * 3));
    for (int i = 0; pixels && i < pictureSize * pictureSize; ++i) {
        // The 24-bit pixels are stored blue first.
        pixels[3 * i] = colour.b;
        pixels[3 * i + 1] = colour.g;
        pixels[3 * i + 2] = colour.r;
    }
    if (pixels) {
        Image image(pixels, nullptr, pictureSize, pictureSize, formatColor24);
        Image::save(entry->data, image, String(L"bmp"));
        image.release();
    }
    package.getTextures().append(entry);
    return entry->name;
}

// One box of the size around centre, with the texture; with a shape only when solid.
void addMesh(DecoManager::Package& package, const wchar_t* name, const vec3d& centre, const vec3d& size,
             const String& texture, bool solid)
{
    DecoManager::Mesh* mesh = new DecoManager::Mesh(&package, String(name));
    matrix3d placement;
    // The fourth row of the matrix holds the translation, so the box sits around centre.
    placement.m41 = centre.x;
    placement.m42 = centre.y;
    placement.m43 = centre.z;
    mesh->addBox(placement, size, false, vec3d());
    // Must follow addBox, so that the bounds take in the new box.
    mesh->updateBounds();
    StructTexture named;
    named.attachNew(new TextureData, texture);
    mesh->setTexture(named);
    if (solid) {
        mesh->getGeometries().append(new DecoManager::Geometry(nullptr));
        mesh->getGeometries().getHead()->element->selected = 1;
    }
    package.getMeshes().append(mesh);
}

bool writeName(FileArray& out, const wchar_t* name)
{
    return String(name).writeTo(out, 0);
}

} // namespace

// The order matters: write stores entry i under field 2 + i, so hour, minute and second become
// fields 2, 3 and 4.
const wchar_t* const ClockPackages::handNames[3] = {L"HourHand", L"MinuteHand", L"SecondHand"};

std::vector<uint8_t> ClockPackages::wavSound(int samples, int period)
{
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF length leaves out its own first 8 bytes: 44 bytes of header less 8, plus the
    // samples. 1000 samples give 1036 in a file of 1044 bytes.
    put32(36 + uint32_t(samples));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(1);
    put32(22050);
    // Bytes per second equal the sample rate, because one mono 8-bit sample is one byte.
    put32(22050);
    put16(1);
    put16(8);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(uint32_t(samples));
    // With a period of 20, samples 0 to 9 are 56 and 10 to 19 are 200, both 72 away from the
    // silent level 128. The period must be at least 2, or the division by period / 2 is by zero.
    for (int i = 0; i < samples; ++i)
        out.push_back((i / (period / 2)) % 2 ? 200 : 56);
    return out;
}

bool ClockPackages::write(const String& path, bool digital, const std::vector<uint8_t>& ownSound)
{
    // The extra parentheses keep this from being parsed as the declaration of a function.
    DecoManager::Package package((String()));
    package.category = L"Clock";
    const String face = addTexture(package, Color24(230, 230, 220));
    addMesh(package, L"Face", vec3d(0.0f, 0.0f, 0.0f), vec3d(1.0f, 1.0f, 0.1f), face, true);
    if (!digital) {
        const String dark = addTexture(package, Color24(20, 20, 20));
        const String red = addTexture(package, Color24(200, 20, 20));
        // Pointing up (12 o'clock) from the centre, in front of the face.
        addMesh(package, handNames[0], vec3d(0.0f, 0.15f, -0.07f), vec3d(0.06f, 0.3f, 0.02f), dark, false);
        // Each hand has its own depth layer: the hour hand spans z -0.08 to -0.06, this one -0.10
        // to -0.08 and the second hand -0.12 to -0.10, all in front of the face, which ends at
        // -0.05.
        addMesh(package, handNames[1], vec3d(0.0f, 0.22f, -0.09f), vec3d(0.04f, 0.44f, 0.02f), dark, false);
        addMesh(package, handNames[2], vec3d(0.0f, 0.2f, -0.11f), vec3d(0.02f, 0.4f, 0.02f), red, false);
    }
    FileArray payload(4096);
    bool ok = writeInt(payload, 1) && writeInt(payload, digital ? 2 : 1);
    // A digital clock still writes the three fields, with a placeholder name in place of a mesh.
    // Once a write has failed, ok stops the later ones.
    for (int32_t i = 0; i < 3; ++i)
        ok = ok && writeInt(payload, 2 + i) && writeName(payload, digital ? L"Unassigned" : handNames[i]);
    // The light at the face's upper right corner, in front of it; the light and the digits
    // are placed in the pivot's frame, which the digital clock scales down to its face.
    if (digital)
        ok = ok && writeInt(payload, 5) && writeVec(payload, vec3d(0.0f, 0.0f, -0.06f)) && writeInt(payload, 6) &&
             writeFloat(payload, 0.3f) && writeInt(payload, 8) && writeVec(payload, vec3d(1.2f, 1.2f, -0.2f));
    else
        ok = ok && writeInt(payload, 8) && writeVec(payload, vec3d(0.35f, 0.35f, -0.12f));
    ok = ok && writeInt(payload, 7) && writeInt(payload, 1);
    // Field 10 is 1 without a sound of its own and 0 with one. The payload then ends in 10, 1, 11,
    // 0, or in 10, 0, 11, 1, the sound and 0.
    ok = ok && writeInt(payload, 10) && writeInt(payload, ownSound.empty() ? 1 : 0) && writeInt(payload, 11);
    if (ok && !ownSound.empty()) {
        FileArray sound(4096);
        sound.write(ownSound.data(), int32_t(ownSound.size()));
        ok = writeInt(payload, 1) && writeBlob(&sound, payload);
    }
    ok = ok && writeInt(payload, 0);
    F::Definition* clock = ok ? package.getFunctions().enable(F::Clock) : nullptr;
    // Writing left the position at the end, so the reader must be set back to the start.
    payload.seek(0, SeekStart);
    if (!clock || !clock->read(payload))
        return false;
    for (SCList<DecoManager::Mesh>::Node* m = package.getMeshes().getHead(); m; m = m->next)
        m->element->updateTransform();
    FileArray bytes(65536);
    // The package is serialized in memory first, so a failure there leaves the path untouched.
    return package.writeAs(bytes, 10) && bytes.saveToFile(path);
}

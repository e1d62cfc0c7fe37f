// The default packages built in code: a box lamp with a spot light and flare, an open box
// with its trash for the recycle bin, a thin box that shows its item's picture and a board
// with three paper sheets as slot meshes, each with a 64 x 64 texture and a preview.
#include "decorations/DefaultPackages.h"

#include "core/Color.h"
#include "core/FileArray.h"
#include "core/Image.h"
#include "decorations/DecoGeometry.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "base/TaggedRecord.h"
#include "render/TextureData.h"

#include <stdlib.h>

using namespace TaggedRecord;

namespace
{
    typedef DecoManager::Functions F;
    const int pictureSize = 64;
    // Thickness of a pile's paper sheets.
    const float sheetThickness = 0.04f;

    struct Part {
        vec3d centre;
        vec3d size;
    };

    // A 64 x 64 BMP: the colour with a darker border of four texels.
    bool makeTexture(FileArray& out, Color24 colour)
    {
        uint8_t* pixels = static_cast<uint8_t*>(malloc(pictureSize * pictureSize * 3));
        if (!pixels)
            return false;
        for (int y = 0; y < pictureSize; ++y)
            for (int x = 0; x < pictureSize; ++x) {
                bool border = x < 4 || y < 4 || x >= pictureSize - 4 || y >= pictureSize - 4;
                uint8_t* p = pixels + (y * pictureSize + x) * 3;
                p[0] = border ? colour.b / 2 : colour.b;
                p[1] = border ? colour.g / 2 : colour.g;
                p[2] = border ? colour.r / 2 : colour.r;
            }
        Image image(pixels, nullptr, pictureSize, pictureSize, formatColor24);
        bool ok = Image::save(out, image, String(L"bmp")) == 1;
        image.release();
        return ok;
    }

    // The preview block: the texture dump of a 64 x 64 A8R8G8B8 picture, the colour on a
    // transparent ground within the given inset.
    bool makePreview(FileArray& out, Color colour, int insetX, int insetY)
    {
        const int32_t header[9] = {1, 21, 1, 0, 1, 0, 0, pictureSize, pictureSize};
        bool ok = true;
        for (int32_t value : header)
            ok = ok && writeInt(out, value);
        for (int y = 0; y < pictureSize; ++y)
            for (int x = 0; x < pictureSize; ++x) {
                bool inside = x >= insetX && x < pictureSize - insetX && y >= insetY && y < pictureSize - insetY;
                uint8_t bytes[4] = {colour.b, colour.g, colour.r, uint8_t(inside ? colour.a : 0)};
                ok = ok && out.write(bytes, 4) == 4;
            }
        return ok;
    }

    // A mesh of boxes with the stored texture and one box shape around it.
    void addMesh(DecoManager::Package& package, const wchar_t* name, const Part* parts, int count,
                 const String& texture)
    {
        DecoManager::Mesh* mesh = new DecoManager::Mesh(&package, String(name));
        for (int i = 0; i < count; ++i) {
            matrix3d placement;
            placement.setIdentity();
            placement.m41 = parts[i].centre.x;
            placement.m42 = parts[i].centre.y;
            placement.m43 = parts[i].centre.z;
            mesh->addBox(placement, parts[i].size, false, vec3d());
        }
        mesh->updateBounds();
        StructTexture named;
        named.attachNew(new TextureData, texture);
        mesh->setTexture(named);
        mesh->getGeometries().append(new DecoManager::Geometry(nullptr));
        mesh->getGeometries().getHead()->element->selected = 1;
        package.getMeshes().append(mesh);
    }

    // The kind's definition reads its settings from the payload the caller wrote.
    void setDefinition(DecoManager::Package& package, F::Kind kind, FileArray& payload, bool written)
    {
        DecoManager::Functions::Definition* definition = written ? package.getFunctions().enable(kind) : nullptr;
        payload.seek(0, SeekStart);
        if (definition && !definition->read(payload))
            package.getFunctions().disable(kind);
    }

    // A texture entry of a generated picture; its stored name.
    String addTexture(DecoManager::Package& package, Color24 colour)
    {
        DecoManager::Package::TextureEntry* entry = new DecoManager::Package::TextureEntry;
        entry->name.makeRandom(10);
        entry->source = entry->name;
        makeTexture(entry->data, colour);
        package.getTextures().append(entry);
        return entry->name;
    }

    void buildLamp(DecoManager::Package& package)
    {
        package.category = L"RoomLight";
        String texture = addTexture(package, Color24(250, 240, 215));
        const Part shade[] = {{vec3d(0.0f, 0.0f, 0.0f), vec3d(0.4f, 0.4f, 0.3f)}};
        addMesh(package, L"Lamp", shade, 1, texture);
        DecoManager::Light* light = package.addLight();
        light->selected = 1;
        // Standing in a room's corner the lamp shines from its front into the room and
        // down towards the floor.
        light->position = vec3d(0.0f, 0.0f, -0.2f);
        light->rotation = vec3d(-30.0f, 180.0f, 0.0f);
        light->coneAngle = 60.0f;
    }

    void buildBasket(DecoManager::Package& package)
    {
        package.category = L"SysRecycleBin";
        String texture = addTexture(package, Color24(150, 160, 170));
        // Upright in the package's own frame (y up): the bottom at the lowest y.
        const float s = 0.5f, h = 0.6f, t = 0.03f;
        const Part box[] = {
            {vec3d(0.0f, -h / 2 + t / 2, 0.0f), vec3d(s, t, s)},
            {vec3d(s / 2 - t / 2, 0.0f, 0.0f), vec3d(t, h, s)},
            {vec3d(-s / 2 + t / 2, 0.0f, 0.0f), vec3d(t, h, s)},
            {vec3d(0.0f, 0.0f, s / 2 - t / 2), vec3d(s, h, t)},
            {vec3d(0.0f, 0.0f, -s / 2 + t / 2), vec3d(s, h, t)},
        };
        addMesh(package, L"Basket", box, 5, texture);
        // The trash fills the inside from the floor plate up to just below the rim, a stack of
        // sheets: cut at the bin's fill level by the recycle bin function, the top of the highest
        // whole sheet shows the level from above.
        String paper = addTexture(package, Color24(225, 215, 170));
        const float inner = s - 2 * t - 0.01f, depth = h - t - 0.01f;
        const int sheets = 12;
        Part trash[sheets];
        for (int i = 0; i < sheets; ++i)
            trash[i] = {vec3d(0.0f, -h / 2 + t + depth * (float(i) + 0.5f) / sheets, 0.0f),
                        vec3d(inner, depth / sheets, inner)};
        addMesh(package, L"Trash", trash, sheets, paper);
        FileArray bin(64);
        bool ok = writeInt(bin, 1) && String(L"Trash").writeTo(bin, 0) && writeInt(bin, 0);
        setDefinition(package, F::RecycleBin, bin, ok);
        // A carried icon is lifted over the basket: held at the floor it would only press
        // against the basket's side and never come over it, where the basket takes it.
        package.getFunctions().AutoLiftObjs = 1;
    }

    void buildFile(DecoManager::Package& package)
    {
        package.category = L"SysFile";
        // Turned so that the card's thin side (its z) is the room's up axis: it lies flat.
        package.orientation[0] = 90;
        String texture = addTexture(package, Color24(235, 235, 235));
        const Part card[] = {{vec3d(0.0f, 0.0f, 0.0f), vec3d(0.5f, 0.5f, 0.04f)}};
        addMesh(package, L"File", card, 1, texture);
        // The item's picture on the card's faces, a little inside its edges: a frame of
        // half size 0.3 x 0.75 at the centre.
        FileArray frame(64);
        bool ok = writeInt(frame, 1) && writeVec(frame, vec3d()) && writeInt(frame, 2) && writeVec(frame, vec3d()) &&
                  writeInt(frame, 3) && writeFloat(frame, 0.75f) && writeInt(frame, 0);
        setDefinition(package, F::IconProjection, frame, ok);
    }

    void buildPile(DecoManager::Package& package)
    {
        package.category = L"SysPile";
        // Made with y up, as a room turns a pile it makes (and a package of orientation 0): a
        // board, and on it three sheets of paper whose length grows with the icons they hold,
        // seen from above.
        String board = addTexture(package, Color24(120, 95, 70));
        String paper = addTexture(package, Color24(240, 236, 222));
        const Part base[] = {{vec3d(0.0f, 0.0f, 0.0f), vec3d(1.2f, 0.05f, 0.5f)}};
        addMesh(package, L"Base", base, 1, board);
        const wchar_t* const slots[3] = {L"Slot1", L"Slot2", L"Slot3"};
        for (int i = 0; i < 3; ++i) {
            const Part slot[] = {{vec3d(-0.4f + 0.4f * float(i), 0.025f + 0.5f * sheetThickness, 0.0f),
                                  vec3d(0.35f, sheetThickness, 0.45f)}};
            addMesh(package, slots[i], slot, 1, paper);
        }
        // The three slots of the tray, filling along z.
        FileArray tray(256);
        bool ok = true;
        for (int32_t i = 0; i < 3; ++i)
            ok = ok && writeInt(tray, 3 * i + 1) && String(slots[i]).writeTo(tray, 0) && writeInt(tray, 3 * i + 2) &&
                 writeInt(tray, 2) && writeInt(tray, 3 * i + 3) && writeInt(tray, 0);
        ok = ok && writeInt(tray, 10) && writeInt(tray, 10) && writeInt(tray, 0);
        setDefinition(package, F::Tray, tray, ok);
    }
}

bool DefaultPackages::isDefaultName(const String& name)
{
    return stringsEqual(name, String(L"ModernLamp")) || stringsEqual(name, String(L"ClassicBasket")) ||
           stringsEqual(name, String(L"DefFile")) || stringsEqual(name, String(L"DefPile"));
}

bool DefaultPackages::writeFile(const String& name, const String& path)
{
    DecoManager::Package package((String()));
    if (stringsEqual(name, String(L"ModernLamp")))
        buildLamp(package);
    else if (stringsEqual(name, String(L"ClassicBasket")))
        buildBasket(package);
    else if (stringsEqual(name, String(L"DefFile")))
        buildFile(package);
    else if (stringsEqual(name, String(L"DefPile")))
        buildPile(package);
    else
        return false;
    for (SCList<DecoManager::Mesh>::Node* m = package.getMeshes().getHead(); m; m = m->next)
        m->element->updateTransform();
    makePreview(*package.getPreview(), Color::ColorARGB(255, 200, 200, 200), 12, 12);
    FileArray bytes(65536);
    return package.writeAs(bytes, 10) && bytes.saveToFile(path);
}

// Placed lights and records: ranges, hiding, switching, powers kept across a record, the
// default lamp's spot on the floor, room lights in the corners and out of the floor mirror, the
// glow's texture.
#include "PlacedFixture.h"

#include "decorations/DecoLight.h"
#include "decorations/DecorationLight.h"
#include "decorations/GlowManager.h"

#include "core/FileArray.h"
#include "render/StructTexture.h"

#include <cmath>
#include <vector>

// The lights here are built directly on a placed decoration, so each step can be checked alone.
// setFromDefinition gives the power, and cone, range and the disabled flag are read after update;
// the last checks follow switchPower with no update in between, so switching has to set intensity
// and flag itself.
TEST_F(PlacedTest, APointLightsRangeFollowsItsIntensityAndItHidesOutsideTheRoom)
{
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    ASSERT_NE(nullptr, lamp);
    BaseEntityData stored;
    stored.matrix.m43 = 5.0f;
    Decoration* decoration = place(lamp, 4, &stored, false);
    ASSERT_NE(nullptr, decoration);

    DecoManager::Light definition(lamp);
    definition.setSpot(false);
    definition.intensity = 0.25f;
    DecorationLight light(decoration, definition);
    light.setFromDefinition(definition, 0.25f);
    light.update();
    EXPECT_FLOAT_EQ(360.0f, light.coneAngle);
    EXPECT_NEAR(3.0f, light.range, 1e-4f) << "sqrt(0.25) x 6";
    EXPECT_EQ(0, light.disabled);

    // A 30-degree spot of intensity 1 reaches 72.
    DecoManager::Light spot(lamp);
    // Seventy-two is 12 times the 6 that a point light of intensity 1 would reach, the same factor
    // as 360 degrees over 30.
    spot.coneAngle = 30.0f;
    DecorationLight spotLight(decoration, spot);
    spotLight.setFromDefinition(spot, 1.0f);
    spotLight.update();
    EXPECT_NEAR(72.0f, spotLight.range, 1e-3f);

    decoration->worldMatrix.m41 = roomBox().max.x + 1.0f;
    light.update();
    EXPECT_EQ(1, light.disabled) << "outside the room box";
    // Back at x 0 the place no longer hides the light, so the flag can only come from the power of
    // 0.0005.
    decoration->worldMatrix.m41 = 0.0f;
    light.setFromDefinition(definition, 0.0005f);
    light.update();
    EXPECT_EQ(1, light.disabled) << "too dim";
    // The light comes back at its definition's 0.25, not at the 0.0005 it was last given.
    light.switchPower(true);
    EXPECT_FLOAT_EQ(0.25f, light.getPower());
    EXPECT_FLOAT_EQ(0.25f, light.intensity) << "switched on, the power is the intensity at once";
    EXPECT_EQ(0, light.disabled);
    light.switchPower(false);
    EXPECT_FLOAT_EQ(0.0f, light.intensity);
    EXPECT_EQ(1, light.disabled);
}

// The expected point is the definition's local position carried through the decoration's world
// matrix. The test calls no update, so placing the decoration must already have put the light
// there.
TEST_F(PlacedTest, WithoutFlickerTheLightSitsExactlyOnItsPoseOnTheDecoration)
{
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    ASSERT_NE(nullptr, lamp);
    BaseEntityData stored;
    stored.matrix.m41 = 1.0f;
    stored.matrix.m42 = 2.0f;
    stored.matrix.m43 = 5.0f;
    Decoration* decoration = place(lamp, 4, &stored, false);
    ASSERT_NE(nullptr, decoration);
    ASSERT_NE(nullptr, decoration->getLights().getHead());
    // The heads of the decoration's and of the package's light lists are compared, so both lists
    // have to keep the same order.
    DecorationLight* light = decoration->getLights().getHead()->element;
    const DecoManager::Light& definition = *lamp->getLights().getHead()->element;
    vec3d expected;
    vec3d::transform(expected, definition.position, decoration->worldMatrix);
    EXPECT_NEAR(expected.x, light->getPosition().x, 1e-4f);
    EXPECT_NEAR(expected.y, light->getPosition().y, 1e-4f);
    EXPECT_NEAR(expected.z, light->getPosition().z, 1e-4f);
    EXPECT_EQ(1, light->receiverCount() > 1 ? 1 : 0) << "the room receives the light";
}

namespace {

// A 16 x 16 24-bit BMP file of one colour (0xRRGGBB).
std::vector<uint8_t> plainBitmap(uint32_t colour)
{
    // A row takes 16 x 3 = 48 bytes. BMP rows are padded to a multiple of 4, which 48 already is,
    // so the pixels are a plain 768 bytes; the edge has to stay a multiple of 4 for this to hold.
    const int edge = 16, imageBytes = edge * edge * 3;
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Zero is a valid value
    // for the fields not written below, such as the compression, where it means plain pixels.
    std::vector<uint8_t> file(54 + imageBytes, 0);
    // BMP numbers are stored low byte first: the file size 822, or 0x336, becomes 36 03 00 00.
    auto put32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            file[size_t(at + k)] = uint8_t(v >> (8 * k));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, edge);
    put32(22, edge);
    // Plane count and bits per pixel are 16-bit fields; their high bytes keep the zeros of the
    // fill, so one byte each is enough.
    file[26] = 1;
    file[28] = 24;
    put32(34, imageBytes);
    for (int i = 0; i < edge * edge; ++i) {
        // Pixels are stored blue, green, red, so the low byte of the colour goes first: 0x0000FF
        // gives FF 00 00.
        file[size_t(54 + 3 * i)] = uint8_t(colour);
        file[size_t(55 + 3 * i)] = uint8_t(colour >> 8);
        file[size_t(56 + 3 * i)] = uint8_t(colour >> 16);
    }
    return file;
}

} // namespace

// The default lamp stands upright (as in the room's corners) by a wall of a room with a blue
// floor: its spot points into the room and down and lights the floor where its axis meets it,
// not the floor across the room; turned upside down it leaves that floor dark.
TEST_F(PlacedTest, TheDefaultLampsSpotShinesDownOntoTheFloor)
{
    // The window manager's picture for lights without one of their own.
    StructTexture white;
    white.create(String(L"DefLight"), 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    white.fill(Color::ColorARGB(255, 255, 255, 255), 0, true);
    DecoManager::Light::setWhiteTexture(&white);
    std::vector<uint8_t> blue = plainBitmap(0x0000FFu);
    FileArray image(blue.data(), uint32_t(blue.size()), false);
    Room::Mesh::DesignSurfaces design;
    design.formatVersion = 12;
    // Slot 4 is the floor. The design holds only a pointer, so the image and the bytes behind it
    // have to live until applyDesign has run.
    design.images[4] = &image;
    Room::Mesh* mesh = room->getMesh();
    mesh->applyDesign(design);
    mesh->recordStateBlock();
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    ASSERT_NE(nullptr, lamp);
    BaseEntityData stored;
    stored.matrix.setRotationX(-90.0f);
    // The lamp hangs half a unit inside the wall at +y, so a spot that points into the room has
    // floor in front of it.
    stored.matrix.m42 = roomBox().max.y - 0.5f;
    stored.matrix.m43 = 5.0f;
    Decoration* decoration = place(lamp, 4, &stored, false);
    ASSERT_NE(nullptr, decoration);
    ASSERT_NE(nullptr, decoration->getLights().getHead());
    DecorationLight* light = decoration->getLights().getHead()->element;

    // The z axis points down in this room: the floor lies at the largest z, and higher up means a
    // smaller z.
    const float floor = roomBox().max.z;
    // Draws the room mesh and the projected lights over it, then returns the blue byte of the
    // pixel that shows the floor point (x, y). As the floor is blue, that byte tells how brightly
    // the point is lit. Each call draws anew with the light's current pose, so one point can be
    // measured before and after the lamp is turned.
    auto floorBlue = [&](float x, float y) {
        lookAlongZ(view);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        // Light 0 is off and the ambient is a weak 0x30, 48 of 255, which leaves room above it for
        // the 40 levels the checks ask for.
        device->SetRenderState(D3DRS_AMBIENT, 0xFF303030u);
        device->LightEnable(0, FALSE);
        mesh->render(view, false, 0);
        mesh->renderTexProjs(view, view->camera.view);
        device->EndScene();
        vec3d p(x, y, floor);
        // project leaves x and y as fractions of the picture, so they are scaled by the back
        // buffer's size: 0.5 on a width of 800 is pixel 400.
        p.project(view->camera.viewProjection);
        const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
        const uint32_t pixel = capturedPixel(view, int(p.x * float(parameters.BackBufferWidth)),
                                             int(p.y * float(parameters.BackBufferHeight)));
        return int(pixel & 0xFF);
    };
    const vec3d from = light->getPosition(), axis(light->local.m31, light->local.m32, light->local.m33);
    // This also guards the division below: with the light above the floor, a clearly positive
    // axis.z gives a finite, positive t.
    ASSERT_GT(axis.z, 0.3f) << "the spot points down";
    // The axis is followed until its z reaches the floor: from 3 above it, an axis.z of 0.6 gives
    // t = 5, and the hit lies 5 times the axis x and y away.
    const float t = (floor - from.z) / axis.z;
    const vec3d hit(from.x + axis.x * t, from.y + axis.y * t, floor);
    ASSERT_LT(std::fabs(hit.x), roomBox().max.x);
    ASSERT_LT(std::fabs(hit.y), roomBox().max.y);
    // The dark point is taken 0.3 inside the opposite corner: a hit with positive x looks at the
    // min.x side, and the same goes for y.
    const vec3d across(hit.x > 0.0f ? roomBox().min.x + 0.3f : roomBox().max.x - 0.3f,
                       hit.y > 0.0f ? roomBox().min.y + 0.3f : roomBox().max.y - 0.3f, floor);
    const int lit = floorBlue(hit.x, hit.y), dark = floorBlue(across.x, across.y);
    EXPECT_GT(lit, dark + 40) << lit << " " << dark;

    // The lamp keeps its place and only its direction flips, so a change at the hit point comes
    // from the turn alone.
    decoration->worldMatrix.setRotationX(90.0f);
    decoration->worldMatrix.m42 = stored.matrix.m42;
    decoration->worldMatrix.m43 = 5.0f;
    // Both calls come after the matrix is complete and before the next drawing, so that the
    // light's own pose follows the decoration's.
    decoration->update();
    decoration->updateLights();
    const int turned = floorBlue(hit.x, hit.y);
    EXPECT_LT(turned, lit - 40) << turned << " " << lit;
    // The texture is a local of this test, so the shared pointer has to be cleared before it goes
    // out of scope.
    DecoManager::Light::setWhiteTexture(nullptr);
}

// A full round trip: the first lamp is built from a hand-made record and writes a new one, which
// goes to bytes and back, and the second lamp is built from what was read. Scale and power are
// checked against the original numbers, the pose between the two lamps.
TEST_F(PlacedTest, ARecordRebuildsTheDecorationWithItsPoseScaleAndLightPowers)
{
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    ASSERT_NE(nullptr, lamp);
    StructTexture empty;
    lamp->load(view, &empty, 0);
    // Set after load, so that whatever load reads from the package cannot replace it.
    lamp->getFunctions().LightChangePower = 1;
    BaseEntityData stored;
    stored.matrix.setRotationZ(45.0f);
    stored.matrix.m41 = -1.5f;
    stored.matrix.m43 = 6.0f;
    stored.scale = 1.3f;
    stored.lightPower[0] = 0.3f;
    Decoration* first = place(lamp, 4, &stored);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, first->getLights().getHead());
    EXPECT_FLOAT_EQ(0.3f, first->getLights().getHead()->element->getPower());

    BaseEntityData written;
    first->writeData(written);
    // Name and category are what a rebuild needs to find the package again.
    EXPECT_STREQ(L"ModernLamp", written.name.getText());
    EXPECT_STREQ(L"RoomLight", written.category.getText());
    EXPECT_FLOAT_EQ(1.3f, written.scale);
    EXPECT_FLOAT_EQ(0.3f, written.lightPower[0]);

    FileArray bytes(1024);
    written.write(bytes);
    // Writing leaves the position behind the record, so reading has to start from 0 again.
    bytes.seek(0, SeekStart);
    BaseEntityData read;
    read.read(bytes);
    Decoration* second = place(lamp, 4, &read);
    ASSERT_NE(nullptr, second);
    EXPECT_FLOAT_EQ(1.3f, second->getScale());
    EXPECT_FLOAT_EQ(0.3f, second->getLights().getHead()->element->getPower());
    // Rows count from 1: the first three carry the axes, row 4 the position.
    for (int row = 1; row <= 4; ++row) {
        const vec3d a = first->worldMatrix.getRow(row), b = second->worldMatrix.getRow(row);
        EXPECT_NEAR(a.x, b.x, 1e-4f) << row;
        EXPECT_NEAR(a.y, b.y, 1e-4f) << row;
        EXPECT_NEAR(a.z, b.z, 1e-4f) << row;
    }

    // Without the switch every light starts at its definition's power.
    lamp->getFunctions().LightChangePower = 0;
    // The record still holds the power 0.3, so this lamp shows that the stored value is passed
    // over once the flag is 0.
    Decoration* third = place(lamp, 4, &read);
    ASSERT_NE(nullptr, third);
    const DecoManager::Light& definition = *lamp->getLights().getHead()->element;
    EXPECT_FLOAT_EQ(definition.offByDefault ? 0.0f : definition.intensity,
                    third->getLights().getHead()->element->getPower());
}

// Six records go in: five lamps with one and the same pose, and one whose package does not exist.
// The lamps become entities in record order, so the position in the list tells which corner a lamp
// belongs to; the fifth finds no corner left and stays an ordinary object with physics.
TEST_F(PlacedTest, TheFirstFourRoomLightsStandInTheCornersWithoutPhysics)
{
    SCList<BaseEntityData> records;
    for (int i = 0; i < 5; ++i) {
        BaseEntityData* record = new BaseEntityData();
        record->name = L"ModernLamp";
        record->category = L"RoomLight";
        record->matrix.m43 = 5.0f;
        records.append(record);
    }
    BaseEntityData* missing = new BaseEntityData();
    missing->name = L"NoSuchPackage";
    missing->category = L"Clock";
    records.append(missing);
    Room::EntityManager* list = room->getEntityManager();
    list->buildFromRecords(records);
    ASSERT_EQ(5, *list->getEntities().getCountRef());
    // buildFromRecords empties the list it is given, and the record it cannot use turns up among
    // the kept ones.
    EXPECT_EQ(0, *records.getCountRef());
    EXPECT_EQ(1, *list->getKeptRecords().getCountRef()) << "a missing package keeps its record";
    int index = 0;
    for (SCList<BaseEntity>::Node* n = list->getEntities().getHead(); n; n = n->next, ++index) {
        if (index < 4) {
            matrix3d corner;
            room->getCornerMatrix(index, corner);
            EXPECT_FALSE(n->element->hasPhysics()) << index;
            EXPECT_FALSE(n->element->isMovable()) << index;
            // The records all carry the same pose, so the place has to come from the room's matrix
            // for this corner and not from the record.
            EXPECT_NEAR(corner.m41, n->element->worldMatrix.m41, 1e-4f) << index;
            EXPECT_NEAR(corner.m42, n->element->worldMatrix.m42, 1e-4f) << index;
        } else {
            EXPECT_TRUE(n->element->hasPhysics());
        }
    }
    // Moved away, placeRoomLights puts them back.
    list->getEntities().getHead()->element->worldMatrix.m41 = 0.0f;
    list->placeRoomLights();
    matrix3d corner;
    room->getCornerMatrix(0, corner);
    EXPECT_NEAR(corner.m41, list->getEntities().getHead()->element->worldMatrix.m41, 1e-4f);

    SCList<BaseEntityData> collected;
    // Kept records are collected together with those of the living objects, so a record without a
    // package is handed on rather than lost.
    EXPECT_EQ(6, list->collectEntityRecords(collected)) << "five lamps and the kept record";
}

// A room light is hidden only between preRender and postRender, and only while the mirror is
// drawn: preRender turns its visibility to outside and postRender has to restore it. The object of
// another category goes through the same calls as a control and must not change.
TEST_F(PlacedTest, RoomLightsLeaveTheFloorMirrorAndGlowingObjectsLeaveTheScenePass)
{
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    ASSERT_NE(nullptr, lamp);
    ASSERT_NE(nullptr, file);
    Decoration* light = place(lamp, 4, nullptr, false);
    Decoration* other = place(file, 5);
    ASSERT_NE(nullptr, light);
    ASSERT_NE(nullptr, other);
    // Both start from a known value, so a change made by preRender cannot be mistaken for the
    // result of an earlier visibility check.
    light->visibility = EntityManager::visibleInside;
    other->visibility = EntityManager::visibleInside;

    Room::Mesh::reflecting = 1;
    light->preRender();
    other->preRender();
    EXPECT_EQ(EntityManager::visibleOutside, light->visibility);
    EXPECT_EQ(EntityManager::visibleInside, other->visibility);
    // The pair is closed while the flag is still set, so both calls see the same state.
    light->postRender();
    other->postRender();
    // The flag is shared by the whole class; left at 1 it would spoil the normal pass below and
    // later tests.
    Room::Mesh::reflecting = 0;
    EXPECT_EQ(EntityManager::visibleInside, light->visibility);

    light->preRender();
    EXPECT_EQ(EntityManager::visibleInside, light->visibility) << "drawn normally outside the mirror";
    light->postRender();
}

// Manager and scene are built on null, without a window, and the entry count carries the test.
// start returns 1 when the handle adds an entry and 0 when it already has one; stop takes the
// entry out again.
TEST(Glow, TheTextureLivesWhileAnythingGlows)
{
    GlowManager manager(nullptr);
    // Declared after the manager they point to, the handles are destroyed before it.
    GlowManager::Handle first(&manager), second(&manager);
    EntityManager scene(nullptr);
    EntityManager::Entity a(&scene), b(&scene);
    EXPECT_FALSE(manager.hasTexture());
    EXPECT_EQ(1, first.start(&a, nullptr, 2));
    EXPECT_EQ(0, first.start(&b, nullptr, 1)) << "one glow per handle";
    // The flags are still those of the first start: the refused one, with 1, must leave them
    // alone.
    EXPECT_EQ(2, first.getFlags());
    EXPECT_EQ(1, second.start(&b, nullptr, 1));
    EXPECT_EQ(2, manager.entryCount());
    first.stop();
    EXPECT_EQ(1, manager.entryCount());
    second.stop();
    EXPECT_EQ(0, manager.entryCount());
    EXPECT_FALSE(manager.hasTexture());
}

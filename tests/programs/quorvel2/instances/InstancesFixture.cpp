// The instance tests' room, items and off-screen frames.
#include "InstancesFixture.h"

#include "decorations/Design.h"
#include "render/UserInterface.h"

#include "core/Image.h"
#include "core/Surface.h"

// Extends the placed-decoration room with a design, a folder of files shown as icons, decorations
// added straight to the entity list, and off-screen frames. A test first calls showFiles to fill
// the icon manager, then icon to find one of its items, and passes that item to standing. The
// decoration that standing returns can then go to frame. SetUp applies the design and aims the
// view, and TearDown empties the icon manager and the entity list before it deletes the design.
void InstancesTest::SetUp()
{
    PlacedTest::SetUp();
    if (IsSkipped())
        return;
    design = new Design::Package(String((folder / L"Test.tme").c_str()));
    room->applyDesign(design, false);
    lookAlongZ(view);
}

void InstancesTest::TearDown()
{
    // The icons go with their bodies first, as when a room is released.
    if (room && room->getIconManager())
        room->getIconManager()->clear();
    if (room)
        room->getEntityManager()->clear();
    delete design;
    design = nullptr;
    PlacedTest::TearDown();
}

void InstancesTest::showFiles(const std::vector<std::wstring>& names)
{
    // Each file gets one byte of content, and the files must exist before enumerate reads the
    // folder.
    for (const std::wstring& name : names)
        FileTestFolder::writeBytes(files / name, {'x'});
    IconManager* icons = room->getIconManager();
    icons->setFolder(ItemIDList::fromPath(String(files.getPath().c_str())));
    icons->enumerate();
}

IconManager::Icon* InstancesTest::icon(const std::wstring& displayName)
{
    IconManager* icons = room->getIconManager();
    wchar_t buffer[ItemIDList::nameSize];
    for (int i = 0; i < icons->getItemCount(); ++i)
        if (displayName == icons->getItems()[i]->getDisplayName(buffer))
            return static_cast<IconManager::Icon*>(icons->getItems()[i]);
    return nullptr;
}

Decoration* InstancesTest::standing(DecoManager::Package* source, const vec3d& position, float degrees,
                                    FolderManager::Item* item)
{
    BaseEntityData data;
    data.matrix.setRotationY(degrees);
    data.matrix.m41 = position.x;
    data.matrix.m42 = position.y;
    data.matrix.m43 = position.z;
    // The decoration is appended by hand, so a failed append leaves it without a holder and it is
    // deleted here; after success the room's entity list holds it.
    Decoration* made = new Decoration(view, room, source, nullptr, &data, 4, false, true, item);
    if (!room->getEntityManager()->getEntities().append(made)) {
        delete made;
        return nullptr;
    }
    return made;
}

void InstancesTest::makePicture(StructTexture& texture, uint32_t left, uint32_t right)
{
    const int w = 16, h = 16;
    surface1d<Color> pixels(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.pixels[y * w + x] = Color::fromARGB(x < w / 2 ? left : right);
    Image image;
    image.fromColorSurface(false, pixels);
    texture.createFromImage(String(L"InstancesTestPicture"), &image, nullptr, 1, false, D3DFMT_A8R8G8B8,
                            D3DPOOL_MANAGED);
}

bool InstancesTest::frame(OffscreenTarget& target, Decoration* decoration, bool ui)
{
    return target.draw([&] {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        decoration->preRender();
        decoration->drawNow(false, false);
        decoration->postRender();
        // The functions are updated before the widgets are rendered, so the widgets show this
        // frame's state.
        if (ui && view->userInterface) {
            decoration->getFunctions().update();
            view->userInterface->render(false);
        }
    });
}

// A window's frame with 500 desktop icons, while they fall and settle and once they all sleep:
// a room's folder model on a folder of 500 files, each item an icon whose body is a decoration
// of the default file package; per frame the physics step, the scene's and the room's update
// (the icons' included) as the window's frame does them, the scene's draw, presented. Against
// a bare frame of the same work: the library's world built from the icons' bodies (shapes,
// masses, places, materials) and stepped the same, then the same stored meshes drawn as the
// icons look (lit with their materials and textures, each picture projected from its icon's
// projector and blended) at every body's place, presented. The icons' window is a child of
// the desktop stand-in's view, as the program's is, so its frames reach the screen through the
// frame bridge; the bare frame presents plainly into a top-level window of the process. Wall
// time per frame, with the process's CPU (all threads), and their ratios printed.
#include "BareBullet.h"
#include "BenchDevice.h"
#include "DeviceWindow.h"
#include "FileTestFolder.h"
#include "IconFrameRuns.h"
#include "StandInProcess.h"

#include "decorations/DecoManager.h"
#include "decorations/Decoration.h"
#include "functions/IconProjectionInstance.h"
#include "items/FileImageManager.h"
#include "items/IconManager.h"
#include "items/IconManagerIcon.h"
#include "items/Raster.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomSettings.h"
#include "shell/WindowManager.h"

#include "core/Timer.h"
#include "platform/FrameBridge.h"
#include "platform/Window.h"
#include "render/Device.h"
#include "render/DirectGraphics.h"
#include "scene/CollisionBody.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"
#include "scene/SubEntity.h"

#include <math.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    using namespace IconFrames;

    // Icon-manager updates at most that load the items' pictures before the runs.
    const int pictureFrames = 1000;

    // The room of a window on the engine's device with the program's managers: the default
    // packages in a data folder of its own, a new room over a folder of iconCount files, each
    // shown by the room's icon manager as an icon with a body.
    struct IconRoom {
        StandInProcess standIn;
        HWND window = nullptr;
        WinShell::Window* wrapper = nullptr;
        // The bare frame's top-level window, which it presents into.
        HWND plainWindow = nullptr;
        D3D::Device::SwapChain* view = nullptr;
        FileTestFolder data;
        FileTestFolder files;
        Room* room = nullptr;
        // Each icon's decoration, and its body with where it started.
        std::vector<Decoration*> decorations;
        Bodies placed;
        // Why the room could not be opened.
        std::string failure;
        Split split{{"step", "update", "render", "present"}};

        // False when there is no device or not every item got a body.
        bool open()
        {
            if (!standIn.start(L"/noshellwindow") || !standIn.waitForProgman() || !standIn.shellListView()) {
                failure = "no desktop stand-in";
                return false;
            }
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"QuorvelIconFrame";
            RegisterClassW(&windowClass);
            window = CreateWindowExW(0, windowClass.lpszClassName, L"Icon frame", WS_CHILD | WS_VISIBLE, 0, 0, 320,
                                     240, standIn.shellListView(), nullptr, windowClass.hInstance, nullptr);
            plainWindow = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"Bare frame", WS_POPUP, 0, 0,
                                          320, 240, nullptr, nullptr, windowClass.hInstance, nullptr);
            if (plainWindow)
                ShowWindow(plainWindow, SW_SHOWNA);
            if (!window || !plainWindow || !DirectGraphics::instance().init()) {
                failure = "no windows";
                return false;
            }
            // The features of the program's window: user interface, sprites, entities,
            // particles and insects.
            wrapper = new WinShell::Window(WinShell::Window::fromHandle(window));
            if (!D3D::getDevice()->create(*wrapper, nullptr, 0x40F, false)) {
                failure = "no Direct3D device";
                return false;
            }
            if (!FrameBridge::hostOf(window)) {
                failure = "the desktop stand-in offers no frame bridge";
                return false;
            }
            view = D3D::getDevice()->getMainSwapChain();
            EntityManager::PhysicsManager* physics = view->entities->physics;
            // The window's physics: its starting body budget, z down and its three materials.
            physics->init(128, 16, 128, false);
            physics->setGravity(vec3d(0.0f, 0.0f, 9.81f));
            windowManager = new WindowManager();
            windowManager->initMaterials(view);
            Timer::frameFactor = 1.0f;
            const String dataFolder((data.getPath() + L"\\").c_str());
            decoManager = new DecoManager(dataFolder);
            decoManager->loadAll();
            // The room manager tells the shell's item kinds apart.
            roomManager = new RoomManager(dataFolder, HKEY_CURRENT_USER);
            FileImageManager::create(String(), String());
            for (int i = 0; i < iconCount; ++i)
                FileTestFolder::writeBytes(files / (L"item " + std::to_wstring(i) + L".txt"), {'x'});
            // The camera in the room looking along +z at its floor, which the icons cover.
            aimCamera(D3D::Device::device, view->camera, vec3d(0.0f, 0.0f, 0.0f));
            view->makeCurrent();
            room = new Room(String(L"IconFrame"), 1);
            room->getMesh()->create(view, vec3d(0.0f, 0.0f, 3.1f), 1.6f);
            room->getEntityManager()->setDefaultView(view);
            room->getSettings()->folder = String(files.getPath().c_str());
            room->createRaster();
            if (Raster* raster = room->getRaster())
                raster->update(true, false, Raster::kAllSurfaces);
            IconManager* icons = room->getIconManager();
            icons->load(nullptr);
            // The frames that load the items' pictures belong to the start-up: the measured
            // frames find every picture loaded.
            for (int i = 0; i < pictureFrames && !allPicturesLoaded(*icons); ++i)
                icons->updateIfChanged();
            for (int i = 0; i < icons->getItemCount(); ++i) {
                Decoration* body = static_cast<IconManager::Icon*>(icons->getItems()[i])->getDecoration();
                if (!body || !body->getBody() || !body->getBody()->getKitBody())
                    continue;
                decorations.push_back(body);
                matrix3d start;
                placed.add(body->getBody(), body->getBody()->getTransform(start));
            }
            if (int(decorations.size()) != iconCount)
                failure = std::to_string(icons->getItemCount()) + " icons, " + std::to_string(decorations.size()) +
                          " with a body, of " + std::to_string(iconCount) + " files";
            return failure.empty();
        }

        static bool allPicturesLoaded(IconManager& icons)
        {
            for (int i = 0; i < icons.getItemCount(); ++i)
                if (icons.getItems()[i]->getIconTexture().isEmpty())
                    return false;
            return true;
        }

        void restart() { placed.restart(); }

        // The window's frame: the physics step, the scene's and the room's update, the
        // scene's draw, presented.
        void run()
        {
            split.begin();
            view->entities->physics->stepBy(frame);
            split.mark(0);
            view->entities->update();
            room->frameUpdate();
            split.mark(1);
            IDirect3DDevice9* d = D3D::Device::device;
            d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0, 1.0f, 0);
            d->BeginScene();
            view->entities->render(false, true, false);
            d->EndScene();
            split.mark(2);
            view->present();
            pumpMessages();
            split.mark(3);
        }

        int awake() const { return placed.awake(); }

        ~IconRoom()
        {
            decorations.clear();
            if (room) {
                room->getIconManager()->clear();
                room->getEntityManager()->clear();
            }
            delete room;
            FileImageManager::destroy();
            delete roomManager;
            roomManager = nullptr;
            delete decoManager;
            decoManager = nullptr;
            delete windowManager;
            windowManager = nullptr;
            if (view && view->entities && view->entities->physics)
                view->entities->physics->shutdown();
            closeDeviceWindow(window, wrapper);
            if (plainWindow)
                DestroyWindow(plainWindow);
            standIn.close();
        }
    };

    // The icons' world straight on the library: the room's walls as one static body, every
    // icon's body with its boxes, mass, inertia, damping, sleeping speed, material and place,
    // stepped in the manager's three sub-steps of 1/35 s per frame. Then one draw per stored
    // mesh and body at the body's place, the states of each mesh set once: the card lit with
    // its material and texture, the picture decal with the item's picture projected from the
    // icon's projector (its matrix per draw), blended by the picture's alpha and lit.
    struct BareFrame : BareFrameBase {
        // One mesh of an icon's body: its stored buffers, texture and material, and for the
        // picture decal the icon's projection.
        struct Part {
            const EntityManager::StoredMesh* mesh;
            IDirect3DTexture9* texture;
            const Material* material;
            DecoManager::Functions::IconProjection::Instance* projection;
        };

        // parts[body * meshesPerBody + mesh].
        std::vector<Part> parts;
        int meshesPerBody = 0;

        explicit BareFrame(IconRoom& scene) : BareFrameBase(9.81f, scene.plainWindow)
        {
            PhysicsKit& kit = *scene.view->entities->physics->getSimulator();
            if (const PhysicsKit::Body* room = scene.room->getMesh()->getCollisionBody().bound())
                physics.addWall(kit, *room);
            for (size_t i = 0; i < scene.decorations.size(); ++i) {
                physics.addBody(kit, *scene.placed.bodies[i]->getKitBody(), scene.placed.starts[i]);
                addParts(*scene.decorations[i]);
            }
            // The draw takes the same meshes for every body.
            if (parts.size() != physics.bodies.size() * size_t(meshesPerBody))
                failure = "the bare frame draws other meshes";
        }

        // The body's meshes with their textures, in the decoration's order.
        void addParts(Decoration& body)
        {
            int count = 0;
            for (int i = 0; i < body.getMeshCount(); ++i) {
                const Decoration::Mesh* entry = body.getMeshEntry(i);
                if (!entry->subEntity || !entry->subEntity->getStoredMesh())
                    continue;
                const StructTexture* texture = &entry->subEntity->material.textures[0];
                const bool decal = entry->kind == 8;
                const StructTexture* picture = decal ? DecoManager::Functions::IconProjection::Instance::pictureOf(&body) : nullptr;
                parts.push_back({entry->subEntity->getStoredMesh(), (picture ? picture : texture)->getD3DTexture(),
                                 &entry->subEntity->material.material,
                                 decal ? static_cast<DecoManager::Functions::IconProjection::Instance*>(entry->data)
                                       : nullptr});
                ++count;
            }
            meshesPerBody = count;
        }

        void run()
        {
            IDirect3DDevice9* d = D3D::Device::device;
            const Camera& camera = beginFrame(d);
            for (int m = 0; m < meshesPerBody; ++m) {
                const Part& first = parts[m];
                const bool decal = first.projection != nullptr;
                d->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(first.material));
                if (decal) {
                    setTextureArguments(d);
                    // The picture from camera-space positions through the projector, then lit.
                    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
                    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
                    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
                    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
                    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
                    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
                    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
                    d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
                    d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
                    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
                    d->SetRenderState(D3DRS_ALPHAREF, 64);
                } else {
                    // The card's texture on its own coordinates, modulated by the lit colour.
                    setLitTextureStates(d);
                }
                const EntityManager::StoredMesh& mesh = *first.mesh;
                setMesh(d, mesh);
                for (size_t b = 0; b < physics.bodies.size(); ++b) {
                    const Part& part = parts[b * meshesPerBody + m];
                    const matrix3d place = physics.placeOf(b);
                    d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&place));
                    d->SetTexture(0, part.texture);
                    if (part.projection) {
                        part.projection->updateProjector(place, camera.view);
                        d->SetTransform(D3DTS_TEXTURE0,
                                        reinterpret_cast<const D3DMATRIX*>(&part.projection->getProjectionMatrix()));
                    }
                    drawMesh(d, mesh);
                }
            }
            endFrame(d);
        }
    };
}

int main(int argc, char** argv)
{
    return IconFrames::Runs<IconRoom, BareFrame>::main(
        argc, argv, "Settling",
        "500 desktop icons' frame time (their update, one physics step, the draw, through the frame bridge) / bare "
        "Bullet step and Direct3D draw of the same bodies and meshes, presented plainly (target <= 1.25 in wall "
        "time):");
}

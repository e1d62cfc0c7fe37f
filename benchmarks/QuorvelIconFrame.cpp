// The previous desktop's frame with 500 icons, while they fall and settle and once they all
// sleep: the workspace set up on a desktop folder of 500 files, each an icon with its body;
// per frame the workspace's update, one physics step, the view's update (shadows and
// projections) and its draw of the room and icons, presented. Against a bare frame of the same
// work: the library's world built from the icons' bodies and the room's slabs, stepped the
// same, then the icons' stored meshes drawn at every body's place, lit with their materials
// and textures, presented. Both present into the same top-level window. Wall time per frame,
// with the process's CPU (all threads), and their ratios printed.
#include "BareBullet.h"
#include "DeviceWindow.h"
#include "IconFrameRuns.h"
#include "ShellTestFiles.h"
#include "programs/quorvel/QuietWorkspaceHost.h"

#include "workspace/Icon.h"
#include "workspace/Surface.h"
#include "workspace/Workspace.h"

#include "platform/Window.h"
#include "render/Device.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"
#include "scene/SubEntity.h"

#include <mmsystem.h>
#include <ole2.h>

#include <math.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    using namespace IconFrames;

    // The icons start this share of the room's height above their places, so they fall.
    const float dropShare = 0.25f;

    // The workspace on the engine's device, in a window of 320 x 240, over the desktop folder
    // with iconCount files of its own.
    struct IconWorkspace {
        HWND window = nullptr;
        WinShell::Window* wrapper = nullptr;
        QuietWorkspaceHost host;
        std::unique_ptr<Workspace> workspace;
        D3D::Device::SwapChain* view = nullptr;
        std::vector<std::wstring> files;
        // Each icon with a body, and its body at the start of its fall.
        std::vector<QVEntity*> icons;
        Bodies placed;
        std::string failure;
        Split split{{"update", "step", "view update", "render", "present"}};

        bool open()
        {
            const std::wstring desktop = desktopPath();
            for (int i = 0; i < iconCount; ++i) {
                files.push_back(desktop + L"\\bench item " + std::to_wstring(i) + L".txt");
                writeFile(files.back(), "x");
            }
            workspace.reset(new Workspace);
            workspace->host = &host;
            // The features of the program's window.
            if (!openDeviceWindow(L"QuorvelIconFrame", L"Icon frame", WS_POPUP | WS_VISIBLE, 320, 240,
                                  workspace.get(), 0x40F, window, wrapper)) {
                failure = "no Direct3D device";
                return false;
            }
            view = D3D::getDevice()->getMainSwapChain();
            if (!workspace->setup()) {
                failure = "the workspace was not set up";
                return false;
            }
            const bbox3d& room = workspace->surface.getInnerBox();
            const float drop = (room.max.z - room.min.z) * dropShare;
            for (QVEntity* object : workspace->getIcons()) {
                EntityManager::Physics* body = object->getPhysics();
                if (!object->isIcon() || !body || !body->getKitBody())
                    continue;
                icons.push_back(object);
                matrix3d start;
                body->getTransform(start);
                // z points down: up is towards the ceiling's smaller z.
                start.m43 -= drop;
                placed.add(body, start);
            }
            if (int(icons.size()) < iconCount)
                failure = std::to_string(icons.size()) + " icons with a body of " + std::to_string(iconCount) + " files";
            return failure.empty();
        }

        void restart() { placed.restart(); }

        // The program's frame: the workspace's update (its own physics step left out, as it
        // runs on measured time), one step of a frame, the view's update and draw, presented.
        void run()
        {
            split.begin();
            workspace->updateFrame(0, timeGetTime());
            split.mark(0);
            view->entities->physics->stepBy(frame);
            split.mark(1);
            view->makeCurrent();
            D3D::Device::device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFFFF00FF, 1.0f, 0);
            view->update(true);
            split.mark(2);
            view->render(0, true, true, 0, 0, false, false, false, true);
            split.mark(3);
            view->present();
            pumpMessages();
            split.mark(4);
        }

        int awake() const { return placed.awake(); }

        ~IconWorkspace()
        {
            icons.clear();
            if (workspace && workspace->isReady())
                workspace->free();
            Icon::releaseShared();
            closeDeviceWindow(window, wrapper);
            workspace.reset();
            for (const std::wstring& file : files)
                DeleteFileW(file.c_str());
        }
    };

    // The same icons' world straight on the library (the room's slabs as static bodies), then
    // one draw per icon mesh at its body's place, lit with its material and texture.
    struct BareFrame : BareFrameBase {
        struct Part {
            const EntityManager::StoredMesh* mesh;
            IDirect3DTexture9* texture;
            const Material* material;
            matrix3d local;
        };

        // The parts of each body, and the scale of its entity over its body.
        std::vector<std::vector<Part>> parts;
        std::vector<float> scales;

        explicit BareFrame(IconWorkspace& scene) : BareFrameBase(9.8f, scene.window)
        {
            PhysicsKit& kit = *scene.view->entities->physics->getSimulator();
            if (const PhysicsKit::Body* walls = scene.workspace->surface.getCollisionBody().bound())
                physics.addWall(kit, *walls);
            for (size_t i = 0; i < scene.icons.size(); ++i) {
                QVEntity& icon = *scene.icons[i];
                physics.addBody(kit, *icon.getPhysics()->getKitBody(), scene.placed.starts[i]);
                matrix3d body;
                icon.getPhysics()->getTransform(body);
                const vec3d row = icon.worldMatrix.getRow(1), bodyRow = body.getRow(1);
                const float bodyLength = sqrtf(bodyRow.x * bodyRow.x + bodyRow.y * bodyRow.y + bodyRow.z * bodyRow.z);
                scales.push_back(bodyLength > 0.0f ? sqrtf(row.x * row.x + row.y * row.y + row.z * row.z) / bodyLength
                                                   : 1.0f);
                parts.emplace_back();
                for (auto* n = icon.subEntities.getHead(); n; n = n->next) {
                    EntityManager::SubEntity& sub = *n->element;
                    if (sub.hidden || !sub.getStoredMesh())
                        continue;
                    parts.back().push_back({sub.getStoredMesh(), sub.material.textures[0].getD3DTexture(),
                                            &sub.material.material, sub.localMatrix});
                }
            }
        }

        void run()
        {
            IDirect3DDevice9* d = D3D::Device::device;
            beginFrame(d);
            setLitTextureStates(d);
            for (size_t b = 0; b < parts.size(); ++b) {
                matrix3d place = physics.placeOf(b);
                place.scaleRotation(scales[b]);
                for (const Part& part : parts[b]) {
                    matrix3d world;
                    world.multiply(part.local, place);
                    d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
                    d->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(part.material));
                    d->SetTexture(0, part.texture);
                    setMesh(d, *part.mesh);
                    drawMesh(d, *part.mesh);
                }
            }
            endFrame(d);
        }
    };
}

int main(int argc, char** argv)
{
    // The shell's folders and item pictures, as in the program.
    OleInitialize(nullptr);
    const int result = IconFrames::Runs<IconWorkspace, BareFrame>::main(
        argc, argv, "Falling",
        "500 icons' frame of the previous desktop (the workspace's update, one physics step, shadows, projections, "
        "the draw) / bare Bullet step and Direct3D draw of the same bodies and meshes (target <= 1.25 in wall time):");
    OleUninitialize();
    return result;
}

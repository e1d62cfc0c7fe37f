// The decoration editor's preview: the per-frame update that steps and draws it, picking of
// meshes and function objects, and the manipulator targets of each page.
#include "dialogs/CreateDecoration.h"

#include "dialogs/DialogHost.h"
#include "functions/ChristmasBalls.h"
#include "functions/RecycleBin.h"
#include "functions/TeddyBearInstance.h"
#include "functions/Tray.h"
#include "functions/WebRadio.h"

#include "resources/CreateDecorationResources.h"

#include "core/CrashTrace.h"
#include "decorations/DecoGeometry.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoMesh.h"
#include "decorations/FuncInstInterface.h"
#include "render/SwapChain.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"

#include <float.h>

#include <algorithm>

// Drives the decoration preview from three sides. Each frame, update lets the editor tools act,
// steps the physics, draws through drawPreview and copies the back buffer into an image that the
// preview control shows. A click becomes a ray in pickRay, which changes the shared selection.
// From that selection and the current page, updateManipulators decides what the move, scale and
// rotate handles act on. The physics test joins in through simulationEntity, whose transform
// shifts everything that belongs to the decoration.
TRACE_FILE(L"dialogs/CreateDecorationPreview.cpp");

namespace {

typedef DecoManager::Functions Functions;
// The kinds' classes, whose names the kind values hide inside Functions.
typedef class DecoManager::Functions::Tray TrayDefinition;
typedef class DecoManager::Functions::RecycleBin RecycleBinDefinition;
typedef class DecoManager::Functions::ChristmasBalls ChristmasBallsDefinition;
typedef class DecoManager::Functions::WebRadio WebRadioDefinition;

// Appends a hit; false when the list cannot grow.
bool appendHit(DynArray<Dialog::CreateDecoration::Hit>& hits, int& count, const Dialog::CreateDecoration::Hit& hit)
{
    Dialog::CreateDecoration::Hit* slot = hits.at(count);
    if (!slot)
        return false;
    *slot = hit;
    // The count moves on only after the slot is filled, so entries below count are complete hits
    // even when an append fails.
    ++count;
    return true;
}

// The grey the preview is cleared to.
const uint32_t previewClear = 0x00999999;

} // namespace

int Dialog::CreateDecoration::compareHits(const Hit& a, const Hit& b)
{
    return a.distance > b.distance ? 1 : -1;
}

// Fills all 13 places, with null where the package lacks the kind or there is no package, so
// callers must check each entry. The order of the table is the order in which pickRay tests the
// objects.
void Dialog::CreateDecoration::listObjects(Functions::BaseFunction* (&objects)[13])
{
    // The kinds whose definitions are editor objects, in picking order.
    static const Functions::Kind kinds[13] = {
        Functions::Label,         Functions::StickyNote,   Functions::Wallpaper,      Functions::Zozazodor,
        Functions::URL,           Functions::Butterflies,  Functions::IconProjection, Functions::TranslateBox,
        Functions::Accumulation,  Functions::Fire,         Functions::WebRadio,       Functions::Weather,
        Functions::TicTacToe};
    for (int i = 0; i < 13; ++i) {
        objects[i] = nullptr;
        if (!package)
            continue;
        // The radio's object is its display; Fire and Weather bring their editor objects with
        // their kinds.
        if (kinds[i] == Functions::WebRadio) {
            // The radio's definition is not cast to an editor object like the others; it is asked
            // for the one it owns.
            if (Functions::Definition* radio = package->getFunctions().getDefinition(Functions::WebRadio))
                objects[i] = static_cast<WebRadioDefinition*>(radio)->getEditorObject();
            continue;
        }
        if (kinds[i] == Functions::Fire || kinds[i] == Functions::Weather)
            continue;
        if (Functions::Definition* definition = package->getFunctions().getDefinition(kinds[i]))
            objects[i] = static_cast<Functions::BaseFunction*>(definition);
    }
}

// Sends the ray from the preview camera along the mouse's direction; pickRay does the rest.
void Dialog::CreateDecoration::pickObject(const Cursor& mouse)
{
    D3D::Device::SwapChain* view = getPreviewView();
    if (!view)
        return;
    pickRay(view->camera.position, mouse.pickDirection);
}

// Gathers the hits, sorts them by distance and picks one. Repeated clicks on the same spot step
// through what lies behind one another, because the choice depends on the selection left by the
// click before. A ray that meets nothing clears the selection.
void Dialog::CreateDecoration::pickRay(const vec3d& origin, const vec3d& direction)
{
    TRACE_HERE();
    if (!package)
        return;
    DynArray<Hit> hits(4);
    int count = 0;
    // One trace record for all meshes: a mesh counts only when nearer than every mesh hit
    // before it.
    MeshTools::MeshTrace trace;
    trace.reset(FLT_MAX);
    for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next) {
        DecoManager::Mesh* mesh = node->element;
        if (!mesh->tree && trace.trace(mesh->world, direction, origin, mesh->getTriangleTree(), 1))
            appendHit(hits, count, Hit(mesh, nullptr, trace.t));
        // Each mesh loses its mark here, hit or not, so that at most the one chosen below carries
        // it.
        mesh->selected = 0;
    }
    // Every object whose box the ray meets is listed.
    Functions::BaseFunction* objects[13];
    listObjects(objects);
    for (Functions::BaseFunction* object : objects) {
        if (!object)
            continue;
        float distance = trace.maxT;
        if (object->hitTest(origin, direction, distance))
            appendHit(hits, count, Hit(nullptr, object, distance));
    }
    Hit* list = count > 0 ? hits.getData() : nullptr;
    if (count > 1)
        std::stable_sort(list, list + count,
                         [](const Hit& a, const Hit& b) { return compareHits(a, b) < 0; });

    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        // A selected mesh is compared by mesh and a selected object by object. With nothing
        // selected neither test can succeed, and the nearest hit is taken.
        const bool same = selection.mesh ? list[i].mesh == selection.mesh
                                         : (selection.object && list[i].object == selection.object);
        if (same) {
            // The next hit after the selected one, wrapping round: of three hits, index 0 leads to
            // 1 and index 2 leads to (2 + 1) % 3 = 0. With a single hit, (0 + 1) % 1 = 0 keeps it
            // selected.
            chosen = (i + 1) % count;
            break;
        }
    }
    // The old selection is not under the ray, so the first hit of the list wins.
    if (chosen < 0 && count > 0)
        chosen = 0;
    if (chosen >= 0)
        selection = list[chosen];
    else
        selection.clear();

    if (selection.mesh)
        selection.mesh->selected = 1;
    Functions& functions = package->getFunctions();
    // Tray, bin and balls hear of every pick, with null when no mesh was chosen. The radio further
    // down is told only of a real mesh.
    if (Functions::Definition* tray = functions.getDefinition(Functions::Tray))
        static_cast<TrayDefinition*>(tray)->onMeshPicked(selection.mesh);
    if (Functions::Definition* bin = functions.getDefinition(Functions::RecycleBin))
        static_cast<RecycleBinDefinition*>(bin)->onMeshPicked(selection.mesh);
    if (Functions::Definition* balls = functions.getDefinition(Functions::ChristmasBalls))
        static_cast<ChristmasBallsDefinition*>(balls)->onMeshPicked(selection.mesh);
    if (Functions::Definition* radio = functions.getDefinition(Functions::WebRadio))
        if (selection.mesh)
            static_cast<WebRadioDefinition*>(radio)->onMeshPicked(selection.mesh);
    selectMeshInList(nullptr, selection.mesh);

    // Comes after the selection is final, since the handles take their targets from it.
    updateManipulators();
    refreshPage(pageMesh);
    refreshPage(pageShader);
    refreshPage(pagePhysics);
    refreshPage(pageLight);
    refreshPage(pageFunctions);
}

// Call this after any change of selection, page, selected shape or light, or of the editor's
// enabled state. It also ends the modes in which the tools move the camera or its target. Pages
// without a case of their own leave the handles as they are.
void Dialog::CreateDecoration::updateManipulators()
{
    if (!editor)
        return;
    editor->setMoveViewTarget(false);
    cameraPositionMode = 0;
    Editor::Justification& move = editor->getMoveHandle();
    Editor::Scale& scale = editor->getScaleHandle();
    Editor::Rotation& rotation = editor->getRotationHandle();
    // -1 means that the page has no say, and the tools allowed before stay allowed. 0 is a real
    // answer: no tool at all.
    int allowed = -1;
    DecoManager::Mesh* mesh = selection.mesh;
    Functions::BaseFunction* object = selection.object;
    const int page = currentPage;
    // A function object: the handles it offers.
    auto objectTargets = [&] {
        move.setTarget(object->canMove() ? object : nullptr);
        scale.setTarget(object->canScale() ? object : nullptr);
        rotation.setTarget(object->canRotate() ? object : nullptr);
        // The mask repeats the three questions above, so a handle without a target has its tool
        // barred as well. An object that can move and rotate but not scale gives toolMove |
        // toolRotate.
        allowed = (object->canMove() ? Editor::toolMove : 0) | (object->canScale() ? Editor::toolScale : 0) |
                  (object->canRotate() ? Editor::toolRotate : 0);
    };
    switch (page) {
    case pageMesh:
        if (object) {
            objectTargets();
        } else {
            move.setTarget(mesh);
            scale.setTarget(mesh);
            rotation.setTarget(nullptr);
            const Functions::Definition* clock =
                package ? package->getFunctions().getDefinition(Functions::Clock) : nullptr;
            // A mesh that serves as a clock hand gets no tools, although the handles still point
            // at it.
            allowed = mesh && clock && clock->isHand(mesh) ? 0 : Editor::toolMove | Editor::toolScale;
        }
        break;
    case pagePhysics: {
        // A mesh without shapes leads to null here, which takes the targets off all three handles.
        DecoManager::Geometry* shape = mesh ? mesh->getSelectedGeometry() : nullptr;
        move.setTarget(shape);
        scale.setTarget(shape);
        rotation.setTarget(shape);
        allowed = Editor::toolMove | Editor::toolScale | Editor::toolRotate;
        break;
    }
    case pageLight:
        // Without a light no handle may keep acting on the mesh of the page before.
        if (package && package->getLights().getHead()) {
            DecoManager::Light* light = package->getSelectedLight();
            move.setTarget(light);
            rotation.setTarget(light);
            allowed = Editor::toolMove | Editor::toolRotate;
        } else {
            move.setTarget(nullptr);
            rotation.setTarget(nullptr);
        }
        break;
    case pageFunctions:
        if (object) {
            objectTargets();
        } else {
            move.setTarget(nullptr);
            scale.setTarget(nullptr);
            rotation.setTarget(nullptr);
        }
        break;
    default:
        break;
    }
    if (allowed >= 0) {
        editor->setAllowedTools(allowed);
        allowedTools = allowed;
    }
    const int current = editor->getCurrentTools();
    const bool enabled = editor->isEnabled();
    const int allowedNow = allowedTools;
    // The button is live only while its tool can be chosen: the editor is enabled, the handle has
    // a target, the tool is allowed and it is not the current one already.
    EnableWindow(GetDlgItem(hwnd, IDC_DECO_MOVE),
                 enabled && move.getTarget() && (allowedNow & Editor::toolMove) && !(current & Editor::toolMove));
    EnableWindow(GetDlgItem(hwnd, IDC_DECO_ROTATE), enabled && rotation.getTarget() &&
                                                        (allowedNow & Editor::toolRotate) &&
                                                        !(current & Editor::toolRotate));
}

// One frame, in a fixed order: input, physics, preview animation, drawing, copy to the window.
// Physics is stepped before the transform is read, so the drawing shows this frame's position.
// Nothing happens until editor, view, device and window all exist.
void Dialog::CreateDecoration::update()
{
    D3D::Device::SwapChain* view = getPreviewView();
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!editor || !view || !d3d || !hwnd)
        return;
    // The main loop polled the keyboard and mouse for this frame.
    editor->update();
    if (view->entities && view->entities->physics)
        view->entities->physics->step();

    // During the physics test the decoration follows the falling entity.
    matrix3d world;
    // Without a test the matrix stays the identity, and the drawing code below can use it in
    // either case.
    world.setIdentity();
    if (simulationEntity && simulationEntity->getPhysics())
        simulationEntity->getPhysics()->getTransform(world);
    // The previews that animate themselves.
    if (FuncInstInterface* bear = previews[Functions::TeddyBear])
        static_cast<Functions::TeddyBear::Instance*>(bear)->animatePreview();
    for (Functions::Kind kind : {Functions::Clock, Functions::StickyNote, Functions::Fire})
        if (FuncInstInterface* instance = previews[kind])
            instance->update();
    view->makeCurrent();
    // When the scene cannot begin, for instance on a lost device, the frame is dropped and not
    // counted.
    if (FAILED(d3d->BeginScene()))
        return;
    editor->clearView(previewClear);
    drawPreview(world);
    d3d->EndScene();
    ++frameCount;
    // The frame reaches the screen as a GDI copy: a Direct3D present into a child of a dialog
    // does not reach the display everywhere, and under Wine it hides what GDI paints there.
    showPreviewFrame();
    if (owner)
        DialogHost::instance->wake(owner);
}

// Expects to run between BeginScene and EndScene with the preview's view current, as update
// arranges. The world matrix is the identity except during a physics test.
void Dialog::CreateDecoration::drawPreview(const matrix3d& world)
{
    D3D::Device::SwapChain* view = getPreviewView();
    IDirect3DDevice9* d3d = D3D::Device::device;
    const int page = currentPage;
    const bool highlight = page == pageMesh || page == pagePhysics;
    // The embedded package stands in when none is loaded, so that the reference has something to
    // refer to.
    Functions& functions = package ? package->getFunctions() : embeddedPackage.getFunctions();
    RecycleBinDefinition* bin = static_cast<RecycleBinDefinition*>(functions.getDefinition(Functions::RecycleBin));
    TrayDefinition* tray = static_cast<TrayDefinition*>(functions.getDefinition(Functions::Tray));
    if (package) {
        for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next) {
            DecoManager::Mesh* mesh = node->element;
            // The clip planes are pushed for the bin and then the tray, and popped below in the
            // reverse order, so each pop meets its own push.
            if (bin)
                bin->pushEditorClipPlane(mesh);
            if (tray)
                tray->pushEditorClipPlane(mesh);
            // The mesh renders from its own world matrix. During a test that matrix is replaced
            // for the one call and put back straight after, so the fall does not alter the edited
            // package.
            const matrix3d own = mesh->world;
            if (simulationEntity)
                mesh->world.multiply(own, world);
            mesh->render(&envMap, view);
            mesh->world = own;
            if (tray)
                tray->popEditorClipPlane(mesh);
            if (bin)
                bin->popEditorClipPlane(mesh);
            if (highlight && mesh->selected) {
                // Set again for each selection, since rendering the mesh may have left another
                // world matrix on the device.
                d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
                mesh->drawSelection();
            }
        }
    }
    // Every light as a star in its colour, a spot light with its cone.
    if (package)
        for (SCList<DecoManager::Light>::Node* node = package->getLights().getHead(); node; node = node->next) {
            DecoManager::Light* light = node->element;
            d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&light->local));
            lightMarker.draw(light->colour);
            if (light->isSpot())
                drawCone(*light);
        }
    // The previews' own drawing over the package.
    for (Functions::Kind kind : {Functions::Label, Functions::Clock, Functions::StickyNote, Functions::Wallpaper,
                                 Functions::URL, Functions::TicTacToe, Functions::Fire, Functions::IconProjection})
        if (FuncInstInterface* instance = previews[kind])
            instance->preRender(world);
    // During the test the collision shapes are drawn in white over the meshes, moving with them,
    // so one can see what actually collides.
    if (simulationEntity)
        for (SCList<EntityManager::CollisionBody::Geometry>::Node* node = simulationBody.geometries.getHead(); node;
             node = node->next)
            node->element->draw(world, Color::ColorARGB(255, 255, 255, 255));
    // The lights and previews may have changed the world matrix, so it is set once more for the
    // axes and the handles.
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
    editor->drawAxis();
    editor->draw();
}

// Draws the spot light as a wire pyramid, from its position to the four far corners.
void Dialog::CreateDecoration::drawCone(const DecoManager::Light& light)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    const vec3d apex(light.local.m41, light.local.m42, light.local.m43);
    vec3d lines[16];
    for (int k = 0; k < 4; ++k) {
        // Each corner k gives two lines, apex to corner and corner to the next corner, so 4
        // corners make 8 lines of 16 points. For k = 3 the points 12 to 15 are filled, and (3 + 1)
        // % 4 = 0 closes the far rectangle.
        lines[4 * k] = apex;
        lines[4 * k + 1] = light.farCorners[k];
        lines[4 * k + 2] = light.farCorners[k];
        lines[4 * k + 3] = light.farCorners[(k + 1) % 4];
    }
    // The points are taken as world positions, so the light's matrix that the caller set must not
    // apply to them again.
    matrix3d identity;
    identity.setIdentity();
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    d3d->SetFVF(D3DFVF_XYZ);
    // The vertices carry no colour, so stage 0 takes the texture factor, set to the light's
    // colour, as its only source.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, light.colour.toARGB());
    d3d->DrawPrimitiveUP(D3DPT_LINELIST, 8, lines, sizeof(vec3d));
    // Back to modulating with the vertex colour; otherwise whatever is drawn next would come out
    // in this light's flat colour.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

void Dialog::CreateDecoration::showPreviewFrame()
{
    D3D::Device::SwapChain* view = getPreviewView();
    // If the frame cannot be read back, the control is not asked to repaint.
    if (!view || !readBackFrame(view, previewImage))
        return;
    // Only marks the control for painting. The last argument leaves its background unerased, which
    // avoids a flicker between frames.
    if (HWND control = GetDlgItem(hwnd, IDC_DECO_PREVIEW))
        InvalidateRect(control, nullptr, FALSE);
}

// Copies in up to three steps: resolve multisampling, fetch into system memory, convert into the
// image. Returns true only when the whole image was filled. A failure skips the later steps but
// still reaches the releases at the end.
bool Dialog::CreateDecoration::readBackFrame(D3D::Device::SwapChain* view, surface2d<Color24>& image)
{
    // The back buffer as drawn (a multisampled one resolved first); the view's own capture
    // would draw the view's scene anew, which holds nothing of the preview.
    IDirect3DDevice9* d3d = D3D::Device::device;
    IDirect3DSwapChain9* chain = view->getSwapChain();
    IDirect3DSurface9* back = nullptr;
    if (!d3d || !chain || FAILED(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back)
        return false;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    IDirect3DSurface9* source = back;
    IDirect3DSurface9* resolved = nullptr;
    IDirect3DSurface9* memory = nullptr;
    // The loop below reads four bytes per pixel in a fixed order, so other back buffer formats are
    // turned down.
    bool ok = desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8;
    if (ok && desc.MultiSampleType != D3DMULTISAMPLE_NONE) {
        ok = SUCCEEDED(d3d->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                               &resolved, nullptr)) &&
             SUCCEEDED(d3d->StretchRect(back, nullptr, resolved, nullptr, D3DTEXF_NONE));
        // GetRenderTargetData does not take a multisampled surface, hence the detour. If creating
        // the target failed, source becomes null here, but ok is false and it is not used.
        source = resolved;
    }
    // GetRenderTargetData needs a system memory surface of the same size and format as its source.
    ok = ok && SUCCEEDED(d3d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                          &memory, nullptr)) &&
         SUCCEEDED(d3d->GetRenderTargetData(source, memory));
    D3DLOCKED_RECT locked;
    if (ok && SUCCEEDED(memory->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        const int width = int(desc.Width), height = int(desc.Height);
        image.allocate(width, height);
        // The allocation is checked before any pixel is written; if it fell short, the loop does
        // not run and false is returned.
        ok = image.columns && image.width == width && image.height == height;
        for (int y = 0; ok && y < height; ++y) {
            // Rows are stepped by Pitch and not by 4 * width, since the driver may pad them.
            const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch;
            // In memory a pixel lies as blue, green, red and an unused or alpha byte, so red is at
            // offset 2: for x = 3 the bytes 14, 13 and 12 are read. The image is indexed by column
            // first.
            for (int x = 0; x < width; ++x)
                image.columns[x][y] = Color24(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        }
        memory->UnlockRect();
    } else {
        ok = false;
    }
    if (memory)
        memory->Release();
    if (resolved)
        resolved->Release();
    // GetBackBuffer added a reference that must be given back; a leftover one would make a later
    // device reset fail.
    back->Release();
    return ok;
}

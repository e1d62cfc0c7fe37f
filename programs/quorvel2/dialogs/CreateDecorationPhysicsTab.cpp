// The decoration editor's Physics page: material, damping, mass, the collision and drag
// sounds, the collision shapes of the selected mesh, and the drop test onto a floor.
#include "dialogs/CreateDecoration.h"
#include "dialogs/CreateDecorationPageTools.h"

#include "decorations/DecoGeometry.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPhysics.h"

#include "resources/CreateDecorationResources.h"

#include "core/CrashTrace.h"
#include "platform/AudioDevice.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "render/SwapChain.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"

#include <new>

// Runs the physics page as a dialog procedure over the physics record of the edited package.
// Commands from the controls write into that record or into the selected mesh's shapes, and
// refreshPhysicsPage copies the state back, so the controls hold no data of their own. The drop
// test puts an entity above a PreviewFloor in the preview's physics world and hands it
// simulationBody, which carries the shapes. A timer on the page ends the test through
// stopSimulation, which takes these objects apart again. While simulationEntity is set a test is
// running, and the preview code reads the same field to draw the fall.
TRACE_FILE(L"dialogs/CreateDecorationPhysicsTab.cpp");

using namespace CreateDecorationPage;

namespace {

const int soundFilter = 7;
// The same id is given to SetTimer and KillTimer and is compared with wParam in WM_TIMER, so the
// three must stay in step.
const int testTimer = 0;
const UINT testMilliseconds = 3000;
const float dropHeight = 15.0f;

// Runs at WM_INITDIALOG and again on languageChanged. A new control with words on it has to be
// added here, or it would keep its old text when the language changes.
void labelPage(HWND page)
{
    setItemText(page, IDC_PHYS_MATERIAL_GROUP, L"Material");
    setItemText(page, IDC_PHYS_DEFAULT, L"Default");
    setItemText(page, IDC_PHYS_BALL, L"Ball");
    setItemText(page, IDC_PHYS_USER, L"UserDefined");
    setItemText(page, IDC_PHYS_FRICTION_LABEL, L"Friction");
    setItemText(page, IDC_PHYS_RESTITUTION_LABEL, L"Restitution");
    setItemText(page, IDC_PHYS_DAMPING_GROUP, L"Damping");
    setItemText(page, IDC_PHYS_LINEAR_LABEL, L"Linear");
    setItemText(page, IDC_PHYS_ANGULAR_LABEL, L"Angular");
    setItemText(page, IDC_PHYS_MASS_GROUP, L"Mass");
    setItemText(page, IDC_PHYS_MASS_UNIT, L"MassUnit");
    setItemText(page, IDC_PHYS_COLL_GROUP, L"CollSound");
    setItemText(page, IDC_PHYS_COLL_DEFAULT, L"Default");
    setItemText(page, IDC_PHYS_COLL_OWN, L"UserDefined");
    setItemText(page, IDC_PHYS_COLL_OPEN, L"Open", L"...");
    setItemText(page, IDC_PHYS_DRAG_GROUP, L"DragSound");
    setItemText(page, IDC_PHYS_DRAG_DEFAULT, L"Default");
    setItemText(page, IDC_PHYS_DRAG_OWN, L"UserDefined");
    setItemText(page, IDC_PHYS_DRAG_OPEN, L"Open", L"...");
    setItemText(page, IDC_PHYS_SHAPE_GROUP, L"Geometry");
    setItemText(page, IDC_PHYS_CUBE, L"Cube");
    setItemText(page, IDC_PHYS_SPHERE, L"Sphere");
    setItemText(page, IDC_PHYS_COUNT_LABEL, L"Count", L":");
    setItemText(page, IDC_PHYS_RESET, L"Reset");
    setItemText(page, IDC_PHYS_ADD, L"AddShort");
    setItemText(page, IDC_PHYS_REMOVE, L"RemoveShort");
    setItemText(page, IDC_PHYS_NEXT, L"Next");
    setItemText(page, IDC_PHYS_START, L"StartSimulation");
}

// The sound once, when there is one (an own sound that could not be read plays nothing).
void play(Audio::File* file)
{
    if (file)
        Audio::Sound2D::playOnce(
            Audio::SoundData::setupBuffers(Audio::SoundData::acquire(file, 1, 4, 1), false, true, false, false),
            1.0f);
}

// Counts by walking the linked list. A null mesh gives 0, so callers need not check the selection
// first.
int shapeCount(DecoManager::Mesh* mesh)
{
    int count = 0;
    if (mesh)
        for (SCList<DecoManager::Geometry>::Node* node = mesh->getGeometries().getHead(); node; node = node->next)
            ++count;
    return count;
}

} // namespace

// Builds a body with a single box for the decoration to land on. Without a physics manager the box
// is still built, but animated stays null and nothing enters a physics world.
Dialog::CreateDecoration::PreviewFloor::PreviewFloor(EntityManager::PhysicsManager* physics)
    : manager(physics), animated(nullptr)
{
    // The animated body is made while the collision body is still empty, which is why its bounding
    // info has to be updated after the box has been applied.
    if (manager)
        animated = manager->createAnimatedBody(&body).body;
    EntityManager::CollisionBody::Geometry* box = body.addGeometry(nullptr, nullptr)->element;
    box->setBox(vec3d(0.0f, -0.5f, 0.0f), vec3d(0.0f, 0.0f, 0.0f), vec3d(60.0f, 1.0f, 60.0f));
    box->setMaterial(0);
    box->apply();
    body.updateMass();
    if (animated) {
        animated->updateBoundingInfo();
        animated->setActive(true);
    }
}

Dialog::CreateDecoration::PreviewFloor::~PreviewFloor()
{
    // The order matters: the collision body lets go of the animated body before that is released,
    // and its own geometry is cleared last.
    body.detach();
    if (manager && animated) {
        // Only the bare body pointer was kept from createAnimatedBody, so the record that the
        // manager wants back is put together again here.
        EntityManager::PhysicsManager::AnimatedBody record{manager, animated};
        manager->releaseAnimatedBody(record);
    }
    body.clear();
}

// Copies one way, from the package and the selected mesh to the controls. It does nothing without
// a page window or a package, so it can be called for a page that is not there.
void Dialog::CreateDecoration::refreshPhysicsPage(HWND page)
{
    page = pageWindow(page, pagePhysics);
    if (!page || !package)
        return;
    SCList<DecoManager::Mesh>::Node* node = getSelectedMesh();
    DecoManager::Mesh* mesh = node ? node->element : nullptr;
    const int shapes = shapeCount(mesh);
    DecoManager::Physics& physics = package->getPhysics();
    // Friction and restitution can be edited only for material 3, the user-defined one; the other
    // two materials grey them out.
    enableItems(page,
           {IDC_PHYS_FRICTION_LABEL, IDC_PHYS_FRICTION, IDC_PHYS_FRICTION_TEXT, IDC_PHYS_RESTITUTION_LABEL,
            IDC_PHYS_RESTITUTION, IDC_PHYS_RESTITUTION_TEXT},
           physics.material == 3);
    enableItems(page, {IDC_PHYS_START}, package->getMeshes().getHead() != nullptr);
    enableItems(page, {IDC_PHYS_SHAPE_GROUP, IDC_PHYS_COUNT_LABEL, IDC_PHYS_COUNT, IDC_PHYS_RESET, IDC_PHYS_ADD},
           mesh != nullptr);
    // With 0 shapes the kind buttons and Remove are grey, with 1 they are enabled but Next stays
    // grey, and with 2 Next is enabled too, since there is another shape to go to.
    enableItems(page, {IDC_PHYS_CUBE, IDC_PHYS_SPHERE, IDC_PHYS_REMOVE}, mesh && shapes > 0);
    enableItems(page, {IDC_PHYS_NEXT}, mesh && shapes > 1);
    setChecked(page, IDC_PHYS_DEFAULT, physics.material == 1);
    setChecked(page, IDC_PHYS_BALL, physics.material == 2);
    setChecked(page, IDC_PHYS_USER, physics.material == 3);
    setChecked(page, IDC_PHYS_COLL_DEFAULT, physics.defaultBodySound == 1);
    setChecked(page, IDC_PHYS_COLL_OWN, physics.defaultBodySound == 0);
    setChecked(page, IDC_PHYS_DRAG_DEFAULT, physics.defaultTerrainSound == 1);
    setChecked(page, IDC_PHYS_DRAG_OWN, physics.defaultTerrainSound == 0);
    setItemNumber(page, IDC_PHYS_COUNT, L"%i", shapes);
    // Without a shape the two kind buttons keep their last check marks; they were greyed above.
    if (DecoManager::Geometry* shape = mesh && shapes > 0 ? mesh->getSelectedGeometry() : nullptr) {
        setChecked(page, IDC_PHYS_CUBE, shape->getKind() == 0);
        setChecked(page, IDC_PHYS_SPHERE, shape->getKind() == 1);
    }
    frictionSlider.refresh(page);
    restitutionSlider.refresh(page);
    linearSlider.refresh(page);
    angularSlider.refresh(page);
    massSlider.refresh(page);
}

// Returns false when there is no package or no file was chosen, and then the record is untouched.
// The caller uses the result to put its radio buttons back.
bool Dialog::CreateDecoration::openCollisionSound(HWND page)
{
    String path;
    if (!package || !DialogTools::askOpenFile(nullptr, path, pageWindow(page, pagePhysics), soundFilter, nullptr))
        return false;
    package->getPhysics().setBodySound(0, path);
    refreshPhysicsPage(page);
    return true;
}

// The counterpart of openCollisionSound for the terrain sound, with the same meaning of the
// result.
bool Dialog::CreateDecoration::openDragSound(HWND page)
{
    String path;
    if (!package || !DialogTools::askOpenFile(nullptr, path, pageWindow(page, pagePhysics), soundFilter, nullptr))
        return false;
    package->getPhysics().setTerrainSound(0, path);
    refreshPhysicsPage(page);
    return true;
}

// Does one of two things: with a test under way it only puts the falling entity back at the top,
// otherwise it builds the entity and the floor. It needs a package and a preview with a physics
// world.
void Dialog::CreateDecoration::startSimulation()
{
    TRACE_HERE();
    D3D::Device::SwapChain* view = getPreviewView();
    if (!package || !view || !view->entities || !view->entities->physics)
        return;
    matrix3d start;
    start.setIdentity();
    // m42 is the y translation, so the fall begins 15 units up with no rotation.
    start.m42 = dropHeight;
    if (simulationEntity) {
        // A running test: the decoration falls again from the start.
        if (EntityManager::Physics* physics = simulationEntity->getPhysics()) {
            // Moving the body is not enough: stop takes away the speed gained so far, and wake
            // gets a body going that may have come to rest on the floor.
            physics->setTransform(start);
            physics->stop();
            physics->wake();
        }
        return;
    }
    simulationEntity = new (std::nothrow) EntityManager::Entity(view->entities);
    if (!simulationEntity)
        return;
    previewFloor = new (std::nothrow) PreviewFloor(view->entities->physics);
    EntityManager::Physics* physics = simulationEntity->createPhysics(1.0f);
    if (physics && physics->hasBody()) {
        DecoManager::Physics& record = package->getPhysics();
        record.applyDamping(simulationEntity);
        // The shapes are applied only once simulationBody is attached to the entity's rigid body,
        // and the mass is worked out after that, because it depends on the shapes.
        simulationBody.attachToRigidBody(simulationEntity);
        simulationBody.applyGeometries();
        simulationBody.updateMass();
        physics->setTransform(start);
        // A little spin about all three axes makes the decoration tumble instead of dropping
        // straight.
        physics->setAngularMomentum(vec3d(1.0f, 1.0f, 1.0f));
        physics->createNoise(record.getBodySound(), record.getTerrainSound(), Audio::instance.is3D(), 10000.0f);
    }
    // The editor is disabled before updateManipulators runs, because that method reads isEnabled
    // to grey the move and rotate buttons.
    if (editor)
        editor->setEnabled(false);
    updateManipulators();
}

// Returns at once when neither the entity nor the floor exists, so a call without a test changes
// nothing.
void Dialog::CreateDecoration::stopSimulation()
{
    if (!simulationEntity && !previewFloor)
        return;
    // simulationBody outlives the test, while the rigid body it is attached to goes with the
    // entity. It must therefore be detached before the entity is deleted.
    simulationBody.detach();
    delete simulationEntity;
    simulationEntity = nullptr;
    delete previewFloor;
    previewFloor = nullptr;
    if (editor)
        editor->setEnabled(true);
    if (package)
        for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
            node->element->updateTransform();
    updateManipulators();
}

// Messages that the switch does not answer fall through to the sliders at the end. Without an
// editor or a package only WM_INITDIALOG is answered, so the code below can use both unchecked.
INT_PTR CALLBACK Dialog::CreateDecoration::physicsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    CreateDecoration* self = CreateDecorationPage::editor();
    if (!self || !self->package)
        return message == WM_INITDIALOG ? TRUE : FALSE;
    DecoManager::Physics& physics = self->package->getPhysics();
    switch (message) {
    case WM_INITDIALOG: {
        HDC screen = GetDC(nullptr);
        // Turns 15 points into pixels: at 96 dpi this is 15 * 96 / 72 = 20. The minus sign asks
        // for character height rather than cell height.
        const int height = -MulDiv(15, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        // The font is kept in the editor and made only once, so a page that is created again uses
        // the same one.
        if (!self->playFont)
            self->playFont = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                         VARIABLE_PITCH, L"Arial");
        for (int id : {IDC_PHYS_COLL_PLAY, IDC_PHYS_DRAG_PLAY}) {
            SendDlgItemMessageW(page, id, WM_SETFONT, reinterpret_cast<WPARAM>(self->playFont), FALSE);
            SetDlgItemTextW(page, id, L"\x25BA");
        }
        // The sliders are attached before refreshPhysicsPage, which refreshes them too.
        self->frictionSlider.attach(page);
        self->restitutionSlider.attach(page);
        self->linearSlider.attach(page);
        self->angularSlider.attach(page);
        self->massSlider.attach(page);
        self->refreshPhysicsPage(page);
        labelPage(page);
        return TRUE;
    }
    case languageChanged:
        labelPage(page);
        return TRUE;
    case WM_TIMER:
        if (wParam == testTimer) {
            self->stopSimulation();
            // A window timer repeats until it is killed; without this line it would fire again
            // every three seconds.
            KillTimer(page, testTimer);
        }
        return TRUE;
    case WM_COMMAND: {
        // Looked up anew for each command, since the selection may have changed in between. Either
        // pointer may be null, and the cases below check for that.
        SCList<DecoManager::Mesh>::Node* node = self->getSelectedMesh();
        DecoManager::Mesh* mesh = node ? node->element : nullptr;
        DecoManager::Geometry* shape = mesh ? mesh->getSelectedGeometry() : nullptr;
        switch (LOWORD(wParam)) {
        case IDC_PHYS_DEFAULT:
        case IDC_PHYS_BALL:
        case IDC_PHYS_USER:
            // The three buttons share one case, so the choice is read from their check marks and
            // not from the command id.
            if (itemChecked(page, IDC_PHYS_DEFAULT))
                physics.setMaterial(1);
            else if (itemChecked(page, IDC_PHYS_BALL))
                physics.setMaterial(2);
            else if (itemChecked(page, IDC_PHYS_USER))
                physics.setMaterial(3);
            self->refreshPhysicsPage(page);
            return TRUE;
        case IDC_PHYS_COLL_DEFAULT:
        case IDC_PHYS_COLL_OWN:
            if (itemChecked(page, IDC_PHYS_COLL_DEFAULT)) {
                physics.defaultBodySound = 1;
            } else if (itemChecked(page, IDC_PHYS_COLL_OWN) && !self->openCollisionSound(page)) {
                // The click has already checked the own-sound button. When no sound was opened,
                // the pair is set back by hand.
                setChecked(page, IDC_PHYS_COLL_DEFAULT, true);
                setChecked(page, IDC_PHYS_COLL_OWN, false);
            }
            return TRUE;
        case IDC_PHYS_COLL_OPEN:
            self->openCollisionSound(page);
            return TRUE;
        case IDC_PHYS_DRAG_DEFAULT:
        case IDC_PHYS_DRAG_OWN:
            if (itemChecked(page, IDC_PHYS_DRAG_DEFAULT)) {
                physics.defaultTerrainSound = 1;
            } else if (itemChecked(page, IDC_PHYS_DRAG_OWN) && !self->openDragSound(page)) {
                setChecked(page, IDC_PHYS_DRAG_DEFAULT, true);
                setChecked(page, IDC_PHYS_DRAG_OWN, false);
            }
            return TRUE;
        case IDC_PHYS_DRAG_OPEN:
            self->openDragSound(page);
            return TRUE;
        case IDC_PHYS_COLL_PLAY:
            play(physics.getBodySound());
            return TRUE;
        case IDC_PHYS_DRAG_PLAY:
            play(physics.getTerrainSound());
            return TRUE;
        case IDC_PHYS_START:
            self->startSimulation();
            // Setting a timer with an id in use replaces the old one, so a second press starts the
            // wait afresh: pressed again after 2 seconds, the test ends 5 seconds after the first
            // press.
            SetTimer(page, testTimer, testMilliseconds, nullptr);
            return TRUE;
        case IDC_PHYS_CUBE:
        case IDC_PHYS_SPHERE:
            if (shape) {
                if (itemChecked(page, IDC_PHYS_CUBE))
                    shape->setKind(0);
                else if (itemChecked(page, IDC_PHYS_SPHERE))
                    shape->setKind(1);
                mesh->updateTransform();
            }
            return TRUE;
        case IDC_PHYS_RESET:
            if (shape) {
                shape->reset();
                mesh->updateTransform();
            }
            return TRUE;
        case IDC_PHYS_ADD:
            // The mesh gets simulationBody along with the request, because that is the body the
            // drop test applies and the preview outlines.
            if (mesh)
                mesh->addGeometry(&self->simulationBody);
            self->updateManipulators();
            self->refreshPhysicsPage(page);
            return TRUE;
        case IDC_PHYS_REMOVE:
            if (Editor* tools = self->editor) {
                // The handles may point at the shape about to be deleted. They are cleared first,
                // and updateManipulators then gives them whatever shape is selected afterwards.
                tools->getMoveHandle().setTarget(nullptr);
                tools->getScaleHandle().setTarget(nullptr);
                tools->getRotationHandle().setTarget(nullptr);
            }
            if (mesh)
                mesh->deleteSelectedGeometry();
            self->updateManipulators();
            self->refreshPhysicsPage(page);
            return TRUE;
        case IDC_PHYS_NEXT:
            if (mesh)
                mesh->selectNextGeometry();
            self->updateManipulators();
            self->refreshPhysicsPage(page);
            return TRUE;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    // The first slider that handles the message ends the chain. The new values are then applied at
    // once, so a running test feels the change; without a test simulationEntity is null here.
    if (self->frictionSlider.handleMessage(page, wParam, message, lParam) ||
        self->restitutionSlider.handleMessage(page, wParam, message, lParam) ||
        self->linearSlider.handleMessage(page, wParam, message, lParam) ||
        self->angularSlider.handleMessage(page, wParam, message, lParam) ||
        self->massSlider.handleMessage(page, wParam, message, lParam)) {
        D3D::Device::SwapChain* view = self->getPreviewView();
        physics.applyMaterial(view ? view->entities : nullptr);
        physics.applyDamping(self->simulationEntity);
    }
    return FALSE;
}

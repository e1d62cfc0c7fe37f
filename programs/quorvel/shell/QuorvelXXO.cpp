// The tic-tac-toe boards in the program: the host they call, their creation and commands.
#include "shell/QuorvelXXO.h"

#include "shell/Quorvel.h"

#include "deskobjects/XXO.h"
#include "workspace/QVCamera.h"
#include "workspace/TakenInPoint.h"
#include "workspace/WorkspaceSelection.h"

#include "platform/Sound2D.h"
#include "render/Device.h"
#include "scene/Physics.h"
#include "render/SwapChain.h"

#include <math.h>
#include <mmsystem.h>

namespace {

// Connects the tic-tac-toe boards to the program's selection, camera, menu and loop, and handles
// their creation, deletion and release. setUp has to run before boards are loaded or made, since
// it supplies the host, the scene and the maker for their records. Commands go to XXO first and
// only then to the create and delete cases here. While boards exist, busy reports whether a
// visible one is still active; free releases what they share only if none is left.
class BoardHost final : public XXO::Host
{
public:
    void selectOnly(XXO* board) override
    {
        if (quorvel)
            quorvel->workspace.selection.selectOnly(board);
    }
    void pressed(XXO* board) override
    {
        if (quorvel)
            quorvel->workspace.selection.pressedObject = board;
    }
    bool controlAtPress() override { return quorvel && quorvel->workspace.controlDown != 0; }
    bool shiftAtPress() override { return quorvel && quorvel->workspace.shiftDown != 0; }
    void setCursor(int kind) override
    {
        if (quorvel)
            quorvel->setCursor(kind);
    }
    QVCamera* camera() override { return quorvel ? quorvel->workspace.camera : nullptr; }
    void beforeMenu() override
    {
        if (!quorvel)
            return;
        quorvel->workspace.updateFrame(1, Quorvel::clock());
        quorvel->renderFrame();
        Audio::SoundInterface::pauseAll();
    }
    HWND menuOwner() override { return quorvel ? quorvel->getWindow() : nullptr; }
    String text(const wchar_t* key) override { return Quorvel::getText(key); }
    void wakeLoop() override
    {
        if (quorvel) {
            quorvel->wake();
            quorvel->requestRedraw();
        }
    }
    bool rayHitsInner(const XXO& board) override
    {
        // Without a program there is no ray to test, and the answer is yes.
        if (!quorvel)
            return true;
        vec3d origin, direction;
        quorvel->workspace.mouseRay(origin, direction);
        OrientedBox box;
        board.getInnerBox(box);
        // A flat box: the ray's crossing of the face plane inside the inner area.
        const float along = vec3d::dot(direction, box.axis3);
        // A ray parallel to the face has no single crossing point, and the division below would be
        // by zero.
        if (along == 0.0f)
            return false;
        const vec3d toCentre(box.center.x - origin.x, box.center.y - origin.y, box.center.z - origin.z);
        // Measured in lengths of direction, which need not be 1. With the origin at 0, direction
        // (0,0,2), centre (1,0,10), axis1 (1,0,0) and axis3 (0,0,1), along is 2, t is 10 / 2 = 5
        // and p becomes (-1,0,0), which is inside when half1 is at least 1.
        const float t = vec3d::dot(toCentre, box.axis3) / along;
        const vec3d p(origin.x + direction.x * t - box.center.x, origin.y + direction.y * t - box.center.y,
                      origin.z + direction.z * t - box.center.z);
        // A plane behind the origin gives a negative t and is no hit; a point exactly on the edge
        // is one.
        return t > 0.0f && fabsf(vec3d::dot(p, box.axis1)) <= box.half1 && fabsf(vec3d::dot(p, box.axis2)) <= box.half2;
    }
    void gone(XXO* board) override
    {
        if (!quorvel)
            return;
        quorvel->workspace.selection.forget(board);
    }
};

BoardHost boardHost;

bool boardView(matrix3d& out)
{
    // The pointer is looked up in the list before it is used, in case its board has gone; without
    // a match out stays unchanged.
    XXO* board = XXO::viewedBoard;
    if (!board)
        return false;
    for (Decoration* object : Decoration::list)
        if (object == board) {
            out = board->getViewMatrix();
            return true;
        }
    return false;
}

EntityManager* scene()
{
    D3D::Device* device = D3D::getDevice();
    D3D::Device::SwapChain* view = device ? device->getMainSwapChain() : nullptr;
    return view ? view->entities : nullptr;
}

} // namespace

void QuorvelBoards::setUp(Quorvel& program)
{
    // A key that is already set is kept.
    if (!Decoration::key)
        Decoration::key = program.workspace.getKey();
    XXO::host = &boardHost;
    XXO::sceneForNew = scene();
    Decoration::makers[Decoration::kindXXO] = XXO::fromRecord;
    QVCamera::modeTargets[QVCamera::modeBoard] = boardView;
}

bool QuorvelBoards::onCommand(UINT id)
{
    if (XXO::onCommand(id))
        return true;
    if (id == XXO::createCommand) {
        EntityManager* entities = scene();
        if (!entities)
            return true;
        TakenInPoint::instance().restartStack();
        TakenInPoint::instance().requestDrop();
        XXO* board = new XXO(entities, 2, String());
        Decoration::save(*board);
        return true;
    }
    if (id == XXO::deleteCommand) {
        Decoration::deleteContextObject();
        return true;
    }
    return false;
}

bool QuorvelBoards::busy()
{
    for (Decoration* object : Decoration::list) {
        if (!object->isXXO() || object->hidden)
            continue;
        // A board without physics counts as resting, but a held one is busy even if it does not
        // move.
        if (object->isBusy() || (object->physics && !object->physics->atRest) ||
            GrabEntity::heldObject() == object)
            return true;
    }
    return false;
}

void QuorvelBoards::free()
{
    // Boards still in the room keep the shared mesh, pictures and sounds (their collisions play
    // them) until they go; the difficulty is written in any case.
    XXO::writeDifficulty();
    bool boardLeft = false;
    for (Decoration* object : Decoration::list)
        boardLeft = boardLeft || object->isXXO();
    if (!boardLeft)
        XXO::freeShared();
    // Cleared even if boards remain; XXO::host stays set, so they can still call it.
    QVCamera::modeTargets[QVCamera::modeBoard] = nullptr;
}

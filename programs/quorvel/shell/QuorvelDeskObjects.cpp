// The desk objects in the program: their host (cursor, press, menus), the records restored
// after the room, the menu commands that make and delete them, and the shut-down.
#include "shell/Quorvel.h"

#include "deskobjects/Autumn.h"
#include "deskobjects/Ball.h"
#include "deskobjects/DeskHost.h"
#include "deskobjects/Game.h"
#include "deskobjects/Plant.h"
#include "deskobjects/StickyNote.h"
#include "deskobjects/URL.h"
#include "deskobjects/UserBoard.h"
#include "shell/StickyNoteDialog.h"
#include "shell/SubmitPicture.h"
#include "workspace/QVCamera.h"
#include "workspace/TakenInPoint.h"
#include "workspace/WorkspaceSelection.h"

#include "platform/SoundInterface.h"
#include "render/SwapChain.h"

#include <map>
#include <memory>

namespace {

// Connects the desk objects to the program and covers their life from set-up to release.
// setUpDeskObjects publishes the host and the scene and fills the tables that turn records and
// presets into objects; this has to precede the loading of the records. After that onDeskCommand
// creates objects or acts on the one whose menu was open, while the objects call back through the
// host for selection, dialogs and redraws. DeskHost::scene also marks the set-up as done:
// commands, presets and the release return early while it is null.
class QuorvelDeskHost final : public DeskHost
{
public:
    void setCursor(int kind) override
    {
        if (quorvel)
            quorvel->setCursor(kind);
    }

    // The workspace's release lets go of it.
    void pressed(Decoration* object) override
    {
        if (quorvel)
            quorvel->workspace.selection.pressedObject = object;
    }

    String text(const wchar_t* key) override { return Quorvel::getText(key); }
    bool isGameBall(Decoration* object) override { return Game::isGameBall(object); }

    void showMenu(DialogMenu& menu) override
    {
        if (!quorvel)
            return;
        quorvel->workspace.updateFrame(1, GetTickCount());
        quorvel->renderFrame();
        Audio::SoundInterface::pauseAll();
        if (QVEntity::dynamicPointer)
            quorvel->setCursor(1);
        // The chosen entry reaches the window as WM_COMMAND.
        menu.track(quorvel->getWindow(), nullptr, nullptr);
    }

    void wakeLoop() override
    {
        if (quorvel)
            quorvel->wake();
    }

    void editNote(Decoration* object) override
    {
        // The kind is checked first because the cast below does no check of its own; null and
        // other kinds are ignored.
        if (!object || !object->isStickyNote())
            return;
        // The lookup adds an empty slot for a note seen for the first time, and the reference lets
        // the next lines fill it in place. A later edit of the same note finds its dialog and only
        // opens it again.
        std::unique_ptr<StickyNoteDialog>& dialog = dialogs[object];
        if (!dialog)
            dialog.reset(new StickyNoteDialog(static_cast<StickyNote*>(object)));
        dialog->open(quorvel ? quorvel->getWindow() : nullptr);
    }

    // The address serves only as a key and is not followed. Without this erase, a later note at
    // the same address would be given the old note's dialog.
    void noteClosed(Decoration* object) override { dialogs.erase(object); }

    void submitPicture(Decoration* board) override
    {
        if (!board || !board->isUserBoard() || !quorvel)
            return;
        std::unique_ptr<SubmitPicture>& dialog = submissions[board];
        if (!dialog)
            dialog.reset(new SubmitPicture(quorvel->getRegistryKey()));
        dialog->open(quorvel->getWindow());
    }

    // The dialog's upload is aborted and joined as it goes.
    void boardClosed(Decoration* board) override { submissions.erase(board); }

    void redraw() override
    {
        if (quorvel)
            quorvel->requestRedraw();
    }

    QVCamera* camera() override { return quorvel ? quorvel->workspace.camera : nullptr; }
    bool controlDown() override { return quorvel && quorvel->workspace.controlDown != 0; }
    bool shiftDown() override { return quorvel && quorvel->workspace.shiftDown != 0; }

    void selectOnly(Decoration* object) override
    {
        if (quorvel)
            quorvel->workspace.selection.selectOnly(object);
    }

    void gone(Decoration* object) override
    {
        if (!quorvel)
            return;
        // Both the selection and the press are dropped, so neither keeps a pointer to a deleted
        // object; a press on another object stays.
        quorvel->workspace.selection.forget(object);
        if (quorvel->workspace.selection.pressedObject == object)
            quorvel->workspace.selection.pressedObject = nullptr;
    }

    // Each note's dialog, made at its first opening.
    std::map<Decoration*, std::unique_ptr<StickyNoteDialog>> dialogs;
    // Each picture board's submission dialog, made at its first opening.
    std::map<Decoration*, std::unique_ptr<SubmitPicture>> submissions;
};

QuorvelDeskHost deskHost;

// The next object falls onto the floor under the point where the menu was opened.
void dropAtMenuPoint()
{
    TakenInPoint::instance().restartStack();
    TakenInPoint::instance().requestDrop();
}

// The user board and the two web-link panels a newer version adds.
Decoration* makePreset(int kind, int mode, int variant)
{
    // Null tells the caller that nothing was made: there is no scene, the check for the kind
    // refused, or the kind is neither of these two.
    if (!DeskHost::scene)
        return nullptr;
    if (kind == Decoration::kindUserBoard)
        return UserBoard::canCreate() ? new UserBoard(DeskHost::scene, mode, String()) : nullptr;
    if (kind == Decoration::kindURL)
        return URL::noneOfVariant(variant) ? new URL(DeskHost::scene, mode, variant, String()) : nullptr;
    return nullptr;
}

} // namespace

DeskHost* Quorvel::deskObjectsHost()
{
    return &deskHost;
}

void Quorvel::setUpDeskObjects()
{
    D3D::Device::SwapChain* chain = view();
    if (!chain || !chain->entities)
        return;
    DeskHost::instance = &deskHost;
    DeskHost::scene = chain->entities;
    Decoration::makers[Decoration::kindPlant] = Plant::fromRecord;
    Decoration::makers[Decoration::kindBall] = Ball::fromRecord;
    Decoration::makers[Decoration::kindStickyNote] = StickyNote::fromRecord;
    Decoration::makers[Decoration::kindAutumn] = Autumn::fromRecord;
    QVCamera::modeTargets[QVCamera::modeStickyNote] = StickyNote::closeUpView;
    Decoration::makers[Decoration::kindURL] = URL::fromRecord;
    Decoration::makers[Decoration::kindUserBoard] = UserBoard::fromRecord;
    Decoration::presetMaker = makePreset;
    URL::tip.create(chain);
    UserBoard::tip.create(chain);
    // The records come back in the wastebasket's set-up (Decoration::startUp).
}

// True means the command was recognised, even if nothing came of it, as with a ball that canCreate
// refuses. New objects go through made to the shared save and redraw at the end; commands on
// existing objects return from their case.
bool Quorvel::onDeskCommand(UINT id)
{
    if (!DeskHost::scene)
        return false;
    Decoration* made = nullptr;
    switch (id) {
    case 30036:
        if (workspace.selection.pressedObject == Decoration::contextObject)
            workspace.selection.pressedObject = nullptr;
        Decoration::deleteContextObject();
        requestRedraw();
        return true;
    case Ball::newCommand:
        if (Ball::canCreate()) {
            // Requested only once the ball is certain to be made, so no drop is left waiting for
            // some later object.
            dropAtMenuPoint();
            made = new Ball(DeskHost::scene, 2, 1, String());
        }
        break;
    case StickyNote::newCommand:
        dropAtMenuPoint();
        made = new StickyNote(DeskHost::scene, 2, StickyNote::newColour, String());
        deskHost.editNote(made);
        break;
    case StickyNote::editCommand:
        if (StickyNote* note = StickyNote::contextNote())
            deskHost.editNote(note);
        return true;
    case URL::openCommand:
        // Panels and boards share this command: the board is tried only when no panel took it.
        if (!URL::openContextObject())
            UserBoard::submitContextObject();
        return true;
    case UserBoard::nextCommand:
        UserBoard::nextContextObject();
        return true;
    case UserBoard::newCommand:
        // Unlike the other new objects here, a board asks for no drop at the menu point.
        if (UserBoard::canCreate())
            made = new UserBoard(DeskHost::scene, 8, String());
        break;
    case Plant::newCommand:
        dropAtMenuPoint();
        made = new Plant(DeskHost::scene, 2, 3, 2, String());
        break;
    case Plant::potCommand:
    case Plant::potCommand + 1:
    case Plant::potCommand + 2:
        // The three ids are consecutive, so the difference is the pot's index: potCommand + 2
        // gives 2.
        Plant::changeContextPot(int(id - Plant::potCommand));
        requestRedraw();
        return true;
    case Autumn::newCommand:
    case Autumn::newCommand + 1:
    case Autumn::newCommand + 2:
        dropAtMenuPoint();
        made = new Autumn(DeskHost::scene, 2, int(id - Autumn::newCommand), String());
        break;
    default:
        return false;
    }
    if (made) {
        Decoration::save(*made);
        wake();
        requestRedraw();
    }
    return true;
}

bool Quorvel::deskObjectsBusy()
{
    // Hidden objects are skipped before isBusy is called, so they neither count nor get its side
    // effects.
    bool busy = false;
    // Every object is asked: a board's question also starts its next picture when it is due.
    for (Decoration* object : Decoration::list)
        if (!object->hidden && object->isBusy())
            busy = true;
    return busy;
}

void Quorvel::freeDeskObjects()
{
    if (!DeskHost::scene)
        return;
    // Saved and deleted by the wastebasket's end already; left over only without a basket.
    if (workspace.selection.pressedObject && workspace.selection.pressedObject->isDecoration())
        workspace.selection.pressedObject = nullptr;
    // The objects go before the resources they share, and the host is cleared later so that it can
    // still answer them while they are deleted. The pressed object was tested above because that
    // reads the object itself.
    Decoration::shutDown();
    Plant::freeSharedResources();
    Ball::freeSharedResources();
    Autumn::freeSharedResources();
    StickyNote::freeSharedResources();
    URL::tip.free();
    UserBoard::freeSharedResources();
    WallPanel::freeSharedResources();
    Decoration::presetMaker = nullptr;
    // By reference, so the table's own entries are cleared, including the tic-tac-toe boards'
    // maker.
    for (Decoration::Maker& maker : Decoration::makers)
        maker = nullptr;
    QVCamera::modeTargets[QVCamera::modeStickyNote] = nullptr;
    DeskHost::instance = nullptr;
    DeskHost::scene = nullptr;
}

// The room's desk objects and recycle bin in the program: their records loaded and the basket
// set up after the room, the basket polled and kept in the room every frame, both saved with
// the layout and at the shut-down.
#include "shell/Quorvel.h"

#include "deskobjects/Decoration.h"
#include "deskobjects/DeskObjectsLayout.h"
#include "deskobjects/Wastebasket.h"
#include "shell/Settings.h"
#include "workspace/Icon.h"
#include "workspace/Surface.h"

#include "render/SwapChain.h"

namespace {

class QuorvelWastebasketHost final : public Wastebasket::Host
{
public:
    bool recycleBinShown() override
    {
        return !settings || settings->systemIcons.shown[1] != 0;
    }

    // The workspace's frame deletes the thrown selection into the recycle bin.
    void dropIntoWastebasket() override
    {
        if (quorvel)
            quorvel->workspace.deletePending = 1;
    }

    void requestFrame() override
    {
        if (quorvel)
            quorvel->requestRedraw();
    }

    // The release lets go of it through the selection, which never selects it.
    void pressed(Wastebasket* basket, bool shift) override
    {
        if (!quorvel)
            return;
        if (shift)
            quorvel->workspace.selection.clear();
        quorvel->workspace.selection.pressedObject = basket;
    }

    void setCursor(int kind) override
    {
        if (quorvel)
            quorvel->setCursor(kind);
    }

    void showMenu(Wastebasket* basket) override
    {
        if (!quorvel)
            return;
        HWND owner = quorvel->getWindow();
        Workspace& workspace = quorvel->workspace;
        workspace.openDesktop();
        DialogMenu menu, styles;
        basket->fillMenu(menu, styles, owner, workspace.getDesktopFolder(), Icon::getSpecialItemList(8),
                         Quorvel::getText);
        // Style commands reach the window as WM_COMMAND; "empty" is handled by the basket. The
        // basket tells the tutorial around this call.
        menu.track(owner, nullptr, nullptr);
    }

    void drawRoom() override
    {
        if (quorvel)
            quorvel->workspace.renderEnvMap();
    }
};

QuorvelWastebasketHost wastebasketHost;
DeskObjectsLayout deskObjectsLayout;

} // namespace

void Quorvel::setUpWastebasket()
{
    D3D::Device::SwapChain* chain = view();
    if (wastebasket || !chain || !chain->entities)
        return;
    wastebasket = new Wastebasket(chain->entities, &wastebasketHost, workspace.getKey());
    wastebasket->readStyle();
    // The desk objects come back before the basket takes its place; "Version" still holds the
    // previous run's version here.
    Decoration::startUp(workspace.getKey(), readStoredVersion(), float(_wtof(version.getText())));
    deskObjectsLayout.recordsLoaded = true;
    wastebasket->readLayout();
    wastebasket->setUp(workspace.surface.getInnerBox().max.z);
    workspace.wastebasket = wastebasket;
    deskObjectsLayout.wastebasket = wastebasket;
    workspace.deskLayout = &deskObjectsLayout;
}

void Quorvel::wastebasketFrame()
{
    if (!wastebasket)
        return;
    // The Recycle Bin's desktop-icon flag (the settings re-read it periodically).
    const bool shown = wastebasketHost.recycleBinShown();
    if (shown != wastebasket->isShown())
        wastebasket->setShown(shown);
    wastebasket->pollFill(clock());
    wastebasket->frame();
    wastebasket->preRender();
    // Moved, it reflects its new surroundings once it rests.
    static bool wasResting = true;
    const bool resting = wastebasket->isResting();
    if (resting && !wasResting)
        wastebasket->updateEnvMap(0);
    wasResting = resting;
}

void Quorvel::freeWastebasket()
{
    if (!wastebasket)
        return;
    // The last save, also when a drag suspended the workspace's saving.
    deskObjectsLayout.save();
    workspace.deskLayout = nullptr;
    deskObjectsLayout.wastebasket = nullptr;
    deskObjectsLayout.recordsLoaded = false;
    Decoration::shutDown();
    if (workspace.wastebasket == wastebasket)
        workspace.wastebasket = nullptr;
    if (workspace.selection.pressedObject == wastebasket)
        workspace.selection.pressedObject = nullptr;
    delete wastebasket;
    wastebasket = nullptr;
}

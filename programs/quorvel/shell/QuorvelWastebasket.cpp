// The room's recycle bin in the program: set up after the room, polled and kept in the room
// every frame, its place saved at the shut-down.
#include "shell/Quorvel.h"

#include "deskobjects/Wastebasket.h"
#include "shell/Settings.h"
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
};

QuorvelWastebasketHost wastebasketHost;

} // namespace

void Quorvel::setUpWastebasket()
{
    D3D::Device::SwapChain* chain = view();
    if (wastebasket || !chain || !chain->entities)
        return;
    wastebasket = new Wastebasket(chain->entities, &wastebasketHost, workspace.getKey());
    wastebasket->readStyle();
    wastebasket->readLayout();
    wastebasket->build(workspace.surface.getInnerBox().max.z);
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
}

void Quorvel::freeWastebasket()
{
    if (!wastebasket)
        return;
    wastebasket->writeLayout();
    delete wastebasket;
    wastebasket = nullptr;
}

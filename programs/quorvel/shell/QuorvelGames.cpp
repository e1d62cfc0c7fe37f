// The mini games in the program: what they ask of it, their command and the camera's view.
#include "shell/QuorvelGames.h"

#include "shell/Quorvel.h"

#include "deskobjects/Game.h"
#include "workspace/QVCamera.h"

#include "render/Device.h"
#include "render/SwapChain.h"

namespace {

// Gives the mini games the camera, mouse ray, icons and render target of the program, and starts a
// game from its menu command. setUp publishes the host and registers the game's camera function;
// onCommand then starts the game and wakes the loop so that it gets drawn. The view size and scene
// come through view(), and both fall back to zero or null while the program, its device or the
// swap chain is missing.
class GameHost final : public Game::Host
{
public:
    QVCamera* camera() override { return quorvel ? quorvel->workspace.camera : nullptr; }
    bool mouseRay(vec3d& origin, vec3d& direction) override
    {
        if (!quorvel)
            return false;
        quorvel->workspace.mouseRay(origin, direction);
        return true;
    }
    const std::vector<QVEntity*>* icons() override { return quorvel ? &quorvel->workspace.getIcons() : nullptr; }
    void resetIdle() override
    {
        if (quorvel)
            quorvel->workspace.resetIdleTimer();
    }
    void redraw() override
    {
        if (quorvel) {
            quorvel->wake();
            quorvel->requestRedraw();
        }
    }
    String text(const wchar_t* key) override { return Quorvel::getText(key); }
    int viewWidth() override { return view() ? view()->currentTarget().width : 0; }
    int viewHeight() override { return view() ? view()->currentTarget().height : 0; }
    D3D::Device::SwapChain* view() override
    {
        D3D::Device* device = quorvel ? D3D::getDevice() : nullptr;
        return device ? device->getMainSwapChain() : nullptr;
    }
    EntityManager* scene() override
    {
        D3D::Device::SwapChain* main = view();
        return main ? main->entities : nullptr;
    }
};

GameHost gameHost;

} // namespace

void QuorvelGames::setUp(Quorvel&)
{
    // The host finds the program through the global, so the parameter is unused.
    Game::host = &gameHost;
    QVCamera::modeTargets[QVCamera::modeGame] = Game::getCameraMatrix;
}

bool QuorvelGames::onCommand(UINT id)
{
    if (id != Game::goalWallCommand)
        return false;
    // Started even without a program; only the wake and the redraw need it.
    Game::start(1);
    if (quorvel) {
        quorvel->wake();
        quorvel->requestRedraw();
    }
    return true;
}

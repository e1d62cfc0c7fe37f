// The window's part of a design: selection texture, lettering and design changes.
#include "shell/Window.h"

#include "rooms/Room.h"

WindowDesignLook::~WindowDesignLook()
{
    if (font)
        UserInterface::UIFont::getShared().release(font);
}

void Window::applyDesign(const Design::Package& design)
{
    applyDesignTextures(design);
    applyDesignTextStyle(design.lettering);
}

void Window::applyDesignTextures(const Design::Package& design)
{
    StructTexture& texture = designLook.selectTexture;
    texture.create(String(L"SelectTexture"), 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    texture.fill(design.selectionFill, 0, true);
}

void Window::applyDesignTextStyle(const Design::Package::Font& lettering)
{
    UserInterface::UIFont& fonts = UserInterface::UIFont::getShared();
    if (designLook.font)
        fonts.release(designLook.font);
    designLook.font = fonts.create(lettering.face, lettering.size, 400, uint32_t(lettering.style) & ~4u, -1.0f,
                                   vec2d(), 0.3f, Color());
}

bool Window::changeDesign(BasePackage* newDesign)
{
    if (!room || !Design::loadForSwitch(newDesign))
        return false;
    Design::applyToWindow(this, newDesign);
    return true;
}

// The window's part of a design: selection texture and lettering.
#include "shell/Window.h"

void Window::applyDesign(const Design::Package& design)
{
    applyDesignTextures(design);
    applyDesignTextStyle(design.lettering);
}

void Window::applyDesignTextures(const Design::Package& design)
{
    createSelectionTexture(design.selectionFill);
}

void Window::applyDesignTextStyle(const Design::Package::Font& lettering)
{
    setDesignFont(lettering.face, lettering.size, uint32_t(lettering.style));
}

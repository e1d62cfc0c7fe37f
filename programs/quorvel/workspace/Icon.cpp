// The icons' shared look.
#include "workspace/Icon.h"

int Icon::fadeInFilenames = 1;
float Icon::fadeInDistance = 150.0f;
int Icon::dynamicPointer = 1;
int Icon::shortcutArrows = 1;
uint32_t Icon::highlightColour = 0x68316AC5u;
uint32_t Icon::textHighlightColour = 0xD7316AC5u;
uint32_t Icon::captionColour = 0xC8FFFFFFu;
int Icon::captionWidth = 95;

int Icon::Style::number = 4;
String Icon::Style::picture;
int Icon::Style::transparency = 90;
int Icon::Style::refreshes = 0;

void Icon::Style::set(int n, bool force)
{
    if (n == number && !force)
        return;
    number = n;
    refreshIcons(false);
}

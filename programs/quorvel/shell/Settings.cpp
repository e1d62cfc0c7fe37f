// The default options.
#include "shell/Settings.h"

#include <wchar.h>

Settings* settings = nullptr;

Settings::Settings()
    : antialiasing(0), bloom(0), sound(1), fadeInFilenames(0), dynMousePointer(0), wallpaperKeystroke(1), font(),
      dialog(nullptr)
{
    wcscpy(font.faceName, L"Arial");
    font.height = 16;
    font.flags = 0;
}

void Settings::load(const wchar_t*)
{
}

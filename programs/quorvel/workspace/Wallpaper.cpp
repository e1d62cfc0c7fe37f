// The wallpaper objects' shared limits.
#include "workspace/Wallpaper.h"

int Wallpaper::currentMaxResolution = 256;
int Wallpaper::sizeExtend = 0;
int Wallpaper::reloads = 0;

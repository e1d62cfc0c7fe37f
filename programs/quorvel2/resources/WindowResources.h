// Resource ids of the window manager's shared resources: default sounds, light spot, interface
// font, butterflies' picture row.
#pragma once

#define IDR_SOUND_DRAG 167
#define IDR_SOUND_COLLISION 168
#define IDR_DEFAULT_LIGHT 169
#define IDR_INTERFACE_FONT 171
#define IDR_SOUND_ALARM 172
#define IDR_BUTTERFLIES 191

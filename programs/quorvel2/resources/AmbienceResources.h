// Resource ids of the ambience kinds: the snow flake and the fire particle textures.
#pragma once

// RCDATA 176 holds the clock's digits font, so the flake takes the next free id.
#define IDR_SNOW_FLAKE 179
#define IDR_FIRE_PARTICLE 248

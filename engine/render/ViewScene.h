// The scene and landscape classes a render view owns and drives. A view owns objects of the
// layers above the renderer; this header is the one place where the renderer includes them
// (only SwapChain.cpp and SwapChainFrame.cpp include it).
#pragma once

#include "nature/AnimatedSky.h"
#include "nature/HorizonBand.h"
#include "nature/HorizonLod.h"
#include "nature/InsectSystem.h"
#include "nature/Meadow.h"
#include "nature/ParticleSystem.h"
#include "nature/Sky.h"
#include "nature/SkyBox.h"
#include "nature/Terrain.h"
#include "nature/WaterManager.h"
#include "nature/Way.h"
#include "scene/EntityManager.h"
#include "scene/SpriteManager.h"
#include "scene/StaticEntityManager.h"

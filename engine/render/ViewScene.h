// The scene and landscape classes a render view owns and drives. A view owns objects of the
// layers above the renderer; this header is the one place where the renderer includes them
// (the render view's sources, the texture projections, the sprite effects that are scene sprites
// and the device's shut-down of the scene's shared device objects).
#pragma once

#include "nature/AnimatedSky.h"
#include "nature/HorizonLod.h"
#include "nature/InsectSystem.h"
#include "nature/Meadow.h"
#include "nature/ParticleSystem.h"
#include "nature/Sky.h"
#include "nature/SkyBox.h"
#include "nature/SkyCloudLayer.h"
#include "nature/SkyStars.h"
#include "nature/Terrain.h"
#include "nature/WaterManager.h"
#include "nature/Way.h"
#include "scene/EntityManager.h"
#include "scene/Entity.h"
#include "scene/SpriteManager.h"
#include "scene/StaticEntityManager.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

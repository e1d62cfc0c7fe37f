// The desk objects' host and scene.
#include "deskobjects/DeskHost.h"

DeskHost* DeskHost::instance = nullptr;
EntityManager* DeskHost::scene = nullptr;

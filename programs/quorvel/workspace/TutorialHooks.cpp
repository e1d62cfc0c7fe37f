// The tutorial the hooks reach.
#include "workspace/TutorialHooks.h"

TutorialHooks* TutorialHooks::current = nullptr;

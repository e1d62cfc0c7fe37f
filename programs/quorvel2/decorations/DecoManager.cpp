// The design and decoration managers' program-wide pointers.
#include "decorations/DecoManager.h"
#include "decorations/Design.h"

Design* design = nullptr;
DecoManager* decoManager = nullptr;

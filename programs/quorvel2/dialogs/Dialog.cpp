// The dialog registry's program-wide pointer.
#include "dialogs/Dialog.h"

Dialog* dialog = nullptr;

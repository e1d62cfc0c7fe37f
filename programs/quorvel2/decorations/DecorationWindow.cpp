// The decorations' side of the program windows.
#include "decorations/DecorationWindow.h"

DecorationWindow* (*DecorationWindow::of)(Window* window) = nullptr;

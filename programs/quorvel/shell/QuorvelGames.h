// The mini games in the program: their host, the desktop menu's goal-wall entry and the
// camera's game view.
#pragma once

#include <windows.h>

class Quorvel;

namespace QuorvelGames {

void setUp(Quorvel& program);
// 30049 starts the goal-wall game. False for other commands.
bool onCommand(UINT id);

} // namespace QuorvelGames

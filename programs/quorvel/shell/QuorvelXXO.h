// The tic-tac-toe boards in the program: their host, the menu commands that make a board and
// set its difficulty, and the shut-down of what the boards share.
#pragma once

#include <windows.h>

class Quorvel;

namespace QuorvelBoards {

// After the room and the camera: the boards' host, their record maker and the camera's board
// view.
void setUp(Quorvel& program);
// 30068 a new board at the taken-in point, 30069 to 30073 the difficulty, 30036 the context
// object deleted. False for other commands.
bool onCommand(UINT id);
// A board animates, moves or is held: the main loop stays active.
bool busy();
// Before the room goes: "DifficultyXXO" written; the shared resources released when no board is
// left.
void free();

} // namespace QuorvelBoards

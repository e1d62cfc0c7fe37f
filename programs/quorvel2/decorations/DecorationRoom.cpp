// The decorations' side of the rooms.
#include "decorations/DecorationRoom.h"

DecorationRoom* (*DecorationRoom::of)(Room* room) = nullptr;
SCList<Room>* (*DecorationRoom::allRooms)() = nullptr;
int DecorationRoom::mirrorPass = 0;

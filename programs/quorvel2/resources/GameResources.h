// Resource ids of the games: TicTacToe's pictures and applause, the Basketball spot, the
// scoreboard's pictures and whistle, the missing-ball pictures.
#pragma once

#define IDR_TICTACTOE_BOARD 227
#define IDR_TICTACTOE_LINE 228
#define IDR_TICTACTOE_O 229
#define IDR_TICTACTOE_X 230
#define IDR_SOUND_APPLAUSE 231
#define IDR_BASKETBALL_CATAPULT 232
#define IDB_SCORE_BASKETBALL 233
#define IDB_SCORE_DAZEZODA 234
#define IDR_SOUND_WHISTLE 235
#define IDB_NEED_BASKETBALL 237
#define IDB_NEED_SOCCERBALL 238

// Morris: the missing-stones picture and the stones' sounds.
#define IDB_NEED_MORRIS 240
#define IDR_SOUND_STONE_PLACE 245
#define IDR_SOUND_STONE_TAKE 246

// DazeZoda: the shot.
#define IDR_SOUND_BALL_SHOOT 239

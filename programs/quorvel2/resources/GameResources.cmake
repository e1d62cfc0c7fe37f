# The games' pictures and sounds are made at build time by make_game_resources.py into the
# build folder; game.rc finds them through its include path.
# quorvel_game_resources(target [rc_sources...]) gives a target the folder and the build order.
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(QUORVEL_GAME_RESOURCES_DIR "${CMAKE_BINARY_DIR}/game-resources" CACHE INTERNAL "")
set(game_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_game_resources.py")
set(game_resource_files "")
foreach(name TicTacToe.dds TicTacToeLine.dds O.dds X.dds BasketballCatapult.dds ScoreBasketball.bmp
        ScoreDazeZoda.bmp NeedBasketball.bmp NeedSoccerball.bmp Applause01.ogg Whistle.ogg
        # Morris.
        NeedMorris.bmp StonePlace.wav StoneTake.wav
        # DazeZoda.
        BallShoot01.ogg)
  list(APPEND game_resource_files "${QUORVEL_GAME_RESOURCES_DIR}/${name}")
endforeach()
add_custom_command(OUTPUT ${game_resource_files}
                   COMMAND "${QUORVEL_PYTHON3}" "${game_resource_script}" "${QUORVEL_GAME_RESOURCES_DIR}"
                   DEPENDS "${game_resource_script}" "${QUORVEL_PICTURE_WRITERS}" "${CMAKE_CURRENT_LIST_DIR}/make_window_resources.py"
                   COMMENT "Making the game resources")
add_custom_target(game_resources DEPENDS ${game_resource_files})
set(QUORVEL_GAME_RC "${CMAKE_CURRENT_LIST_DIR}/game.rc" CACHE INTERNAL "")
set(QUORVEL_GAME_RESOURCE_FILES "${game_resource_files}" CACHE INTERNAL "")

function(quorvel_game_resources target)
  target_include_directories(${target} PRIVATE "${QUORVEL_GAME_RESOURCES_DIR}")
  set_property(SOURCE "${QUORVEL_GAME_RC}" ${ARGN} APPEND PROPERTY OBJECT_DEPENDS "${QUORVEL_GAME_RESOURCE_FILES}")
  add_dependencies(${target} game_resources)
endfunction()

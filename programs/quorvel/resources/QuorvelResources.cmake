# The previous desktop's generated resources (icon 184 and the language packs), made at build
# time by make_quorvel_resources.py into the build folder; quorvel.rc finds them through its
# include path. quorvel_resources(target) gives a target that compiles quorvel.rc the folder
# and the build order; quorvel_marked_resources(target) the same with the test build's marked
# German pack (never shipped).
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(quorvel_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_quorvel_resources.py")
set(quorvel_resource_inputs "${quorvel_resource_script}" "${CMAKE_CURRENT_LIST_DIR}/ProgramEnglish.txt"
    "${CMAKE_CURRENT_LIST_DIR}/CommonEnglish.txt")
set(QUORVEL_DIALOGS_RC "${CMAKE_CURRENT_LIST_DIR}/dialogs.rc" CACHE INTERNAL "")
set(QUORVEL_PROGRAM_DIALOGS_RC "${CMAKE_CURRENT_LIST_DIR}/programDialogs.rc" CACHE INTERNAL "")
set(QUORVEL_RC "${CMAKE_CURRENT_LIST_DIR}/quorvel.rc" CACHE INTERNAL "")

foreach(kind shipped marked)
  set(folder "${CMAKE_BINARY_DIR}/quorvel-resources-${kind}")
  set(option "")
  if(kind STREQUAL marked)
    set(option "--marked")
  endif()
  set(cursors "")
  foreach(cursor 215 212 213 214 248)
    list(APPEND cursors "${folder}/Cursor${cursor}.cur")
  endforeach()
  add_custom_command(OUTPUT "${folder}/languages.rc" "${folder}/Quorvel184.ico" "${folder}/pictures.rc"
                            "${folder}/UpdateInfo302.tga" ${cursors}
                     COMMAND "${QUORVEL_PYTHON3}" "${quorvel_resource_script}" "${folder}" ${option}
                     DEPENDS ${quorvel_resource_inputs}
                     COMMENT "Making the previous desktop's resources (${kind})")
  add_custom_target(quorvel_resources_${kind} DEPENDS "${folder}/languages.rc" "${folder}/Quorvel184.ico"
                    "${folder}/pictures.rc" "${folder}/UpdateInfo302.tga")
  set(QUORVEL_RESOURCES_${kind} "${folder}" CACHE INTERNAL "")
endforeach()

# The room's pictures and their script "room.rc", made by make_room_resources.py into each
# folder beside the language packs.
set(quorvel_room_script "${CMAKE_CURRENT_LIST_DIR}/make_room_resources.py")
foreach(kind shipped marked)
  set(folder "${CMAKE_BINARY_DIR}/quorvel-resources-${kind}")
  add_custom_command(OUTPUT "${folder}/room.rc"
                     COMMAND "${QUORVEL_PYTHON3}" "${quorvel_room_script}" "${folder}"
                     DEPENDS "${quorvel_room_script}" "${CMAKE_CURRENT_LIST_DIR}/tree_files.py" "${QUORVEL_PICTURE_WRITERS}"
                             "${CMAKE_CURRENT_LIST_DIR}/BallShoot338.ogg"
                     COMMENT "Making the room's pictures (${kind})")
  add_custom_target(quorvel_room_resources_${kind} DEPENDS "${folder}/room.rc")
endforeach()

function(quorvel_resources_of target kind)
  target_include_directories(${target} PRIVATE "${QUORVEL_RESOURCES_${kind}}")
  add_dependencies(${target} quorvel_resources_${kind} quorvel_room_resources_${kind})
endfunction()

# Runs in the caller's folder, so the rebuild rule of quorvel.rc holds there.
function(quorvel_resources target)
  quorvel_resources_of(${target} shipped)
  set_source_files_properties("${QUORVEL_RC}" PROPERTIES OBJECT_DEPENDS
                              "${QUORVEL_RESOURCES_shipped}/languages.rc;${QUORVEL_DIALOGS_RC};${QUORVEL_PROGRAM_DIALOGS_RC};${QUORVEL_RESOURCES_shipped}/pictures.rc;${QUORVEL_RESOURCES_shipped}/room.rc")
endfunction()

# The snow flake and fire particle textures are made at build time by
# make_ambience_resources.py into the build folder; ambience.rc finds them through its include
# path. quorvel_ambience_resources(target) gives a target the folder and the build order.
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(QUORVEL_AMBIENCE_RESOURCES_DIR "${CMAKE_BINARY_DIR}/ambience-resources" CACHE INTERNAL "")
set(ambience_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_ambience_resources.py")
set(ambience_resource_files "${QUORVEL_AMBIENCE_RESOURCES_DIR}/Snow01.bmp"
    "${QUORVEL_AMBIENCE_RESOURCES_DIR}/Fire01.dds")
add_custom_command(OUTPUT ${ambience_resource_files}
                   COMMAND "${QUORVEL_PYTHON3}" "${ambience_resource_script}" "${QUORVEL_AMBIENCE_RESOURCES_DIR}"
                   DEPENDS "${ambience_resource_script}" "${QUORVEL_PICTURE_WRITERS}"
                   COMMENT "Making the ambience resources")
add_custom_target(ambience_resources DEPENDS ${ambience_resource_files})
set(QUORVEL_AMBIENCE_RC "${CMAKE_CURRENT_LIST_DIR}/ambience.rc" CACHE INTERNAL "")
set(QUORVEL_AMBIENCE_RESOURCE_FILES "${ambience_resource_files}" CACHE INTERNAL "")

# rc_sources: the target's resource scripts that include ambience.rc.
function(quorvel_ambience_resources target)
  target_include_directories(${target} PRIVATE "${QUORVEL_AMBIENCE_RESOURCES_DIR}")
  set_property(SOURCE "${QUORVEL_AMBIENCE_RC}" ${ARGN} APPEND PROPERTY OBJECT_DEPENDS "${QUORVEL_AMBIENCE_RESOURCE_FILES}")
  add_dependencies(${target} ambience_resources)
endfunction()

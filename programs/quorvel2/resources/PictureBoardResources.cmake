# The picture board's preview picture is made at build time by make_pictureboard_resources.py
# into the build folder; pictureboard.rc finds it through its include path.
# quorvel_pictureboard_resources(target [rc sources]) gives a target the folder and the build order.
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(QUORVEL_PICTUREBOARD_RESOURCES_DIR "${CMAKE_BINARY_DIR}/pictureboard-resources" CACHE INTERNAL "")
set(pictureboard_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_pictureboard_resources.py")
set(pictureboard_resource_files "${QUORVEL_PICTUREBOARD_RESOURCES_DIR}/ZozazodorPreview.dds")
add_custom_command(OUTPUT ${pictureboard_resource_files}
                   COMMAND "${QUORVEL_PYTHON3}" "${pictureboard_resource_script}" "${QUORVEL_PICTUREBOARD_RESOURCES_DIR}"
                   DEPENDS "${pictureboard_resource_script}" "${QUORVEL_PICTURE_WRITERS}"
                   COMMENT "Making the picture board's preview picture")
add_custom_target(pictureboard_resources DEPENDS ${pictureboard_resource_files})
set(QUORVEL_PICTUREBOARD_RC "${CMAKE_CURRENT_LIST_DIR}/pictureboard.rc" CACHE INTERNAL "")
set(QUORVEL_PICTUREBOARD_RESOURCE_FILES "${pictureboard_resource_files}" CACHE INTERNAL "")

function(quorvel_pictureboard_resources target)
  target_include_directories(${target} PRIVATE "${QUORVEL_PICTUREBOARD_RESOURCES_DIR}")
  set_property(SOURCE "${QUORVEL_PICTUREBOARD_RC}" ${ARGN} APPEND PROPERTY OBJECT_DEPENDS "${QUORVEL_PICTUREBOARD_RESOURCE_FILES}")
  add_dependencies(${target} pictureboard_resources)
endfunction()

# The web link's frame pictures are made at build time by make_link_resources.py into the
# build folder; link.rc finds them through its include path.
# quorvel_link_resources(target [rc sources]) gives a target the folder and the build order.
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(QUORVEL_LINK_RESOURCES_DIR "${CMAKE_BINARY_DIR}/link-resources" CACHE INTERNAL "")
set(link_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_link_resources.py")
set(link_resource_files "${QUORVEL_LINK_RESOURCES_DIR}/PictureWait.dds" "${QUORVEL_LINK_RESOURCES_DIR}/URLPreview.dds")
add_custom_command(OUTPUT ${link_resource_files}
                   COMMAND "${QUORVEL_PYTHON3}" "${link_resource_script}" "${QUORVEL_LINK_RESOURCES_DIR}"
                   DEPENDS "${link_resource_script}" "${QUORVEL_PICTURE_WRITERS}"
                   COMMENT "Making the web link resources")
add_custom_target(link_resources DEPENDS ${link_resource_files})
set(QUORVEL_LINK_RC "${CMAKE_CURRENT_LIST_DIR}/link.rc" CACHE INTERNAL "")
set(QUORVEL_LINK_RESOURCE_FILES "${link_resource_files}" CACHE INTERNAL "")

function(quorvel_link_resources target)
  target_include_directories(${target} PRIVATE "${QUORVEL_LINK_RESOURCES_DIR}")
  set_property(SOURCE "${QUORVEL_LINK_RC}" ${ARGN} APPEND PROPERTY OBJECT_DEPENDS "${QUORVEL_LINK_RESOURCE_FILES}")
  add_dependencies(${target} link_resources)
endfunction()

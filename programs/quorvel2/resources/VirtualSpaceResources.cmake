# The virtual spaces' button pictures are made at build time by make_vspace_resources.py into
# the build folder; vspace.rc finds them through its include path.
# quorvel_vspace_resources(target) gives a target the folder and the build order.
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(QUORVEL_VSPACE_RESOURCES_DIR "${CMAKE_BINARY_DIR}/vspace-resources" CACHE INTERNAL "")
set(vspace_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_vspace_resources.py")
set(vspace_resource_files "")
foreach(name Close CloseHover OrderBy OrderByHover Prev PrevHover PrevGray Next NextHover NextGray)
  list(APPEND vspace_resource_files "${QUORVEL_VSPACE_RESOURCES_DIR}/VirtualSpace${name}.dds")
endforeach()
add_custom_command(OUTPUT ${vspace_resource_files}
                   COMMAND "${QUORVEL_PYTHON3}" "${vspace_resource_script}" "${QUORVEL_VSPACE_RESOURCES_DIR}"
                   DEPENDS "${vspace_resource_script}" "${QUORVEL_PICTURE_WRITERS}"
                   COMMENT "Making the virtual space resources")
add_custom_target(vspace_resources DEPENDS ${vspace_resource_files})
set(QUORVEL_VSPACE_RC "${CMAKE_CURRENT_LIST_DIR}/vspace.rc" CACHE INTERNAL "")
set(QUORVEL_VSPACE_RESOURCE_FILES "${vspace_resource_files}" CACHE INTERNAL "")

function(quorvel_vspace_resources target)
  target_include_directories(${target} PRIVATE "${QUORVEL_VSPACE_RESOURCES_DIR}")
  set_source_files_properties("${QUORVEL_VSPACE_RC}" PROPERTIES OBJECT_DEPENDS "${QUORVEL_VSPACE_RESOURCE_FILES}")
  add_dependencies(${target} vspace_resources)
endfunction()

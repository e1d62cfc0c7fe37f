# The design resources are made at build time by make_design_resources.py into the build
# folder; designs.rc finds them through its include path. quorvel_design_resources(target)
# gives a target that compiles designs.rc the folder and the build order.
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(QUORVEL_DESIGN_RESOURCES_DIR "${CMAKE_BINARY_DIR}/design-resources" CACHE INTERNAL "")
set(design_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_design_resources.py")
set(design_resource_files "${QUORVEL_DESIGN_RESOURCES_DIR}/DesignPattern.bmp"
    "${QUORVEL_DESIGN_RESOURCES_DIR}/BlueSilence.tme" "${QUORVEL_DESIGN_RESOURCES_DIR}/DesignCubemap.dds")
add_custom_command(OUTPUT ${design_resource_files}
                   COMMAND "${QUORVEL_PYTHON3}" "${design_resource_script}" "${QUORVEL_DESIGN_RESOURCES_DIR}"
                   DEPENDS "${design_resource_script}" "${QUORVEL_PICTURE_WRITERS}"
                   COMMENT "Making the design resources")
add_custom_target(design_resources DEPENDS ${design_resource_files})
set(QUORVEL_DESIGN_RC "${CMAKE_CURRENT_LIST_DIR}/designs.rc" CACHE INTERNAL "")
set(QUORVEL_DESIGN_RESOURCE_FILES "${design_resource_files}" CACHE INTERNAL "")

# Runs in the caller's folder, so the rebuild rule of designs.rc holds there.
function(quorvel_design_resources target)
  target_include_directories(${target} PRIVATE "${QUORVEL_DESIGN_RESOURCES_DIR}")
  set_source_files_properties("${QUORVEL_DESIGN_RC}" PROPERTIES OBJECT_DEPENDS "${QUORVEL_DESIGN_RESOURCE_FILES}")
  add_dependencies(${target} design_resources)
endfunction()

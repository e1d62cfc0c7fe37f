# The clock's alarm light and digital face are made at build time by make_clock_resources.py
# into the build folder; clock.rc finds them through its include path.
# quorvel_clock_resources(target) gives a target the folder and the build order.
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(QUORVEL_CLOCK_RESOURCES_DIR "${CMAKE_BINARY_DIR}/clock-resources" CACHE INTERNAL "")
set(clock_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_clock_resources.py")
set(clock_resource_files "${QUORVEL_CLOCK_RESOURCES_DIR}/ClockAlarmDot.dds"
    "${QUORVEL_CLOCK_RESOURCES_DIR}/QuorvelDigits.ttf")
add_custom_command(OUTPUT ${clock_resource_files}
                   COMMAND "${QUORVEL_PYTHON3}" "${clock_resource_script}" "${QUORVEL_CLOCK_RESOURCES_DIR}"
                   DEPENDS "${clock_resource_script}" "${QUORVEL_PICTURE_WRITERS}"
                   COMMENT "Making the clock resources")
add_custom_target(clock_resources DEPENDS ${clock_resource_files})
set(QUORVEL_CLOCK_RC "${CMAKE_CURRENT_LIST_DIR}/clock.rc" CACHE INTERNAL "")
set(QUORVEL_CLOCK_RESOURCE_FILES "${clock_resource_files}" CACHE INTERNAL "")

# rc_sources: the target's resource scripts that include clock.rc.
function(quorvel_clock_resources target)
  target_include_directories(${target} PRIVATE "${QUORVEL_CLOCK_RESOURCES_DIR}")
  set_property(SOURCE "${QUORVEL_CLOCK_RC}" ${ARGN} APPEND PROPERTY OBJECT_DEPENDS "${QUORVEL_CLOCK_RESOURCE_FILES}")
  add_dependencies(${target} clock_resources)
endfunction()

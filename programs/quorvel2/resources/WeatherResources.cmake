# The weather resources (forecast icons, animation textures) are made at build time by
# make_weather_resources.py into the build folder; weather.rc finds them through its include
# path. quorvel_weather_resources(target) gives a target the folder and the build order.
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(QUORVEL_WEATHER_RESOURCES_DIR "${CMAKE_BINARY_DIR}/weather-resources" CACHE INTERNAL "")
set(weather_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_weather_resources.py")
set(weather_resource_files "")
foreach(name 01d 01n 02d 02n 03d 04d 09d 10d 11d 13d 50d Other)
  list(APPEND weather_resource_files "${QUORVEL_WEATHER_RESOURCES_DIR}/Weather${name}.bmp")
endforeach()
foreach(name Sun Moon Clouds Rain Snow)
  list(APPEND weather_resource_files "${QUORVEL_WEATHER_RESOURCES_DIR}/Weather${name}.dds")
endforeach()
add_custom_command(OUTPUT ${weather_resource_files}
                   COMMAND "${QUORVEL_PYTHON3}" "${weather_resource_script}" "${QUORVEL_WEATHER_RESOURCES_DIR}"
                   DEPENDS "${weather_resource_script}" "${QUORVEL_PICTURE_WRITERS}"
                   COMMENT "Making the weather resources")
add_custom_target(weather_resources DEPENDS ${weather_resource_files})
set(QUORVEL_WEATHER_RC "${CMAKE_CURRENT_LIST_DIR}/weather.rc" CACHE INTERNAL "")
set(QUORVEL_WEATHER_RESOURCE_FILES "${weather_resource_files}" CACHE INTERNAL "")

function(quorvel_weather_resources target)
  target_include_directories(${target} PRIVATE "${QUORVEL_WEATHER_RESOURCES_DIR}")
  set_source_files_properties("${QUORVEL_WEATHER_RC}" PROPERTIES OBJECT_DEPENDS "${QUORVEL_WEATHER_RESOURCE_FILES}")
  add_dependencies(${target} weather_resources)
endfunction()

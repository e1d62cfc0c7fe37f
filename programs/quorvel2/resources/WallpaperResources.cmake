# The wallpaper frame's preview picture is made at build time by make_wallpaper_resources.py
# into the build folder; wallpaper.rc finds it through its include path.
# quorvel_wallpaper_resources(target) gives a target the folder and the build order.
find_program(QUORVEL_PYTHON3 python3 REQUIRED)
set(QUORVEL_WALLPAPER_RESOURCES_DIR "${CMAKE_BINARY_DIR}/wallpaper-resources" CACHE INTERNAL "")
set(wallpaper_resource_script "${CMAKE_CURRENT_LIST_DIR}/make_wallpaper_resources.py")
set(wallpaper_resource_files "${QUORVEL_WALLPAPER_RESOURCES_DIR}/WallpaperPreview.dds")
add_custom_command(OUTPUT ${wallpaper_resource_files}
                   COMMAND "${QUORVEL_PYTHON3}" "${wallpaper_resource_script}" "${QUORVEL_WALLPAPER_RESOURCES_DIR}"
                   DEPENDS "${wallpaper_resource_script}" "${QUORVEL_PICTURE_WRITERS}"
                   COMMENT "Making the wallpaper frame's preview picture")
add_custom_target(wallpaper_resources DEPENDS ${wallpaper_resource_files})
set(QUORVEL_WALLPAPER_RC "${CMAKE_CURRENT_LIST_DIR}/wallpaper.rc" CACHE INTERNAL "")
set(QUORVEL_WALLPAPER_RESOURCE_FILES "${wallpaper_resource_files}" CACHE INTERNAL "")

function(quorvel_wallpaper_resources target)
  target_include_directories(${target} PRIVATE "${QUORVEL_WALLPAPER_RESOURCES_DIR}")
  set_source_files_properties("${QUORVEL_WALLPAPER_RC}" PROPERTIES OBJECT_DEPENDS "${QUORVEL_WALLPAPER_RESOURCE_FILES}")
  add_dependencies(${target} wallpaper_resources)
endfunction()

# The third-party libraries cross-built by tools/setup, as imported targets.
if(NOT EXISTS "${QUORVEL_CACHE}/prefixes-${QUORVEL_ARCH}.cmake")
  message(FATAL_ERROR "Dependencies not found in ${QUORVEL_CACHE}: run tools/setup first")
endif()
include("${QUORVEL_CACHE}/prefixes-${QUORVEL_ARCH}.cmake")

function(quorvel_import name prefix)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set(libs ${ARGN})
  list(GET libs 0 first)
  list(REMOVE_AT libs 0)
  set(paths "")
  foreach(lib IN LISTS libs)
    list(APPEND paths "${prefix}/lib/lib${lib}.a")
  endforeach()
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${prefix}/lib/lib${first}.a"
    INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include"
    INTERFACE_LINK_LIBRARIES "${paths}")
endfunction()

quorvel_import(dep_ogg "${QUORVEL_OGG_PREFIX}" ogg)
quorvel_import(dep_vorbis "${QUORVEL_VORBIS_PREFIX}" vorbisfile vorbis)
target_link_libraries(dep_vorbis INTERFACE dep_ogg)
quorvel_import(dep_bullet "${QUORVEL_BULLET_PREFIX}" BulletDynamics BulletCollision LinearMath)
set_property(TARGET dep_bullet APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${QUORVEL_BULLET_PREFIX}/include/bullet")
if(QUORVEL_BENCHMARK_PREFIX)
  quorvel_import(dep_benchmark "${QUORVEL_BENCHMARK_PREFIX}" benchmark)
  target_compile_definitions(dep_benchmark INTERFACE BENCHMARK_STATIC_DEFINE)
  target_link_libraries(dep_benchmark INTERFACE shlwapi)
  # A prefixes file written by an older set-up lacks cJSON; its built prefix serves then.
  if(NOT QUORVEL_CJSON_PREFIX)
    file(GLOB cjson_built "${QUORVEL_CACHE}/prefix/${QUORVEL_ARCH}/cjson-*/.built")
    if(cjson_built)
      list(GET cjson_built 0 cjson_built)
      get_filename_component(QUORVEL_CJSON_PREFIX "${cjson_built}" DIRECTORY)
    endif()
  endif()
  if(QUORVEL_CJSON_PREFIX)
    quorvel_import(dep_cjson "${QUORVEL_CJSON_PREFIX}" cjson)
    # A static library: no import or export declarations.
    target_compile_definitions(dep_cjson INTERFACE CJSON_HIDE_SYMBOLS)
  endif()
else()
  # Google Benchmark is built only for the processor the tests run on.
  set(QUORVEL_BENCHMARKS OFF)
endif()

# Compiler flags and helpers shared by every target of the project.
add_compile_definitions(UNICODE _UNICODE WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0800
                        NOMINMAX D3DX_SDK_VERSION=42)
# A compiler cache shared by every clone on the machine: kept beside the dependencies,
# paths taken relative to the clone's top and the working folder not hashed, so a fresh
# clone elsewhere reuses what another clone compiled. Without ccache the build is the same.
find_program(QUORVEL_CCACHE ccache)
if(QUORVEL_CCACHE AND NOT QUORVEL_NO_CCACHE)
  set(quorvel_launcher /usr/bin/env "CCACHE_DIR=${QUORVEL_CACHE}/ccache"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=20G
      ${QUORVEL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${quorvel_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${quorvel_launcher})
endif()
# Static runtime: the programs need no DLL of ours beside them.
set(QUORVEL_LINK_FLAGS -static -static-libgcc -static-libstdc++)
# 32-bit code computes floats with SSE2 like the 64-bit build, not on the x87 unit with
# excess precision, so the shipped programs compute what the tests check.
if(QUORVEL_ARCH STREQUAL "i686")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# Warnings for the project's own code only.
function(quorvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A Windows GUI program of the project.
function(quorvel_program name)
  add_executable(${name} WIN32 ${ARGN})
  quorvel_warnings(${name})
  target_link_options(${name} PRIVATE ${QUORVEL_LINK_FLAGS})
endfunction()

# The picture writers every resource generator imports: listed among each generator's
# inputs, so a change to them makes the pictures again.
set(QUORVEL_PICTURE_WRITERS "${CMAKE_SOURCE_DIR}/tools/lib/picture_files.py")

# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads), tests run under Wine.
# PELMATIC_WIN_PREFIX: the folder holding the cross-built libraries; PELMATIC_WIN_QT: Qt's, when built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(DEFINED ENV{PELMATIC_WIN_PREFIX} AND NOT PELMATIC_WIN_PREFIX)
  set(PELMATIC_WIN_PREFIX $ENV{PELMATIC_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${PELMATIC_WIN_PREFIX} ${PELMATIC_WIN_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELMATIC_WIN_PREFIX PELMATIC_WIN_QT)

# pkg-config looks only into the cross prefix
set(ENV{PKG_CONFIG_LIBDIR} "${PELMATIC_WIN_PREFIX}/lib/pkgconfig:/usr/${triple}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# The 64-bit loader itself where Debian keeps it: with 32-bit Wine installed, the "wine" wrapper goes
# through the 32-bit loader first (three times slower to start a program, and not what a machine
# without it runs).
find_program(PELMATIC_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(PELMATIC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMATIC_WINE})
endif()

# Tests are listed when CTest runs, not while building: each listing is a Wine start.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Cross build for 32-bit Windows with the i686 MinGW-w64 compiler (Debian
# package g++-mingw-w64-i686). It yields ai_interface.dll, the form in which
# the game loads the plug-in.
#
#   cmake --preset windows && cmake --build --preset windows

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(LANDER_MINGW_TRIPLE i686-w64-mingw32)

# The win32 thread model needs no winpthread runtime; fall back to the plain
# names when the variant links are missing.
find_program(LANDER_MINGW_GCC NAMES ${LANDER_MINGW_TRIPLE}-gcc-win32 ${LANDER_MINGW_TRIPLE}-gcc)
find_program(LANDER_MINGW_GXX NAMES ${LANDER_MINGW_TRIPLE}-g++-win32 ${LANDER_MINGW_TRIPLE}-g++)
if(NOT LANDER_MINGW_GCC OR NOT LANDER_MINGW_GXX)
  message(FATAL_ERROR "mingw-i686 toolchain: ${LANDER_MINGW_TRIPLE}-gcc/g++ not found; "
                      "install g++-mingw-w64-i686 (scripts/install-deps.sh --windows)")
endif()
set(CMAKE_C_COMPILER ${LANDER_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${LANDER_MINGW_GXX})
set(CMAKE_RC_COMPILER ${LANDER_MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP NAMES ${LANDER_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${LANDER_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The same arithmetic as every other build: SSE2 doubles instead of x87
# extended precision, no fused multiply-adds. The top-level list adds the same
# flags again; here they also reach the compiler checks and any C code.
# MinGW's own C99 printf family (not the older msvcrt one) formats the
# overlay texts, so "%6.2f" rounds exactly as the C library on Linux does.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off -D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off -D__USE_MINGW_ANSI_STDIO=1")

# Everything the compiler brings (libgcc, libstdc++) goes inside the binaries,
# so they import only DLLs every Windows system has.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Target programs (the load check) run under Wine when it is installed.
find_program(LANDER_WINE NAMES wine)
if(LANDER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LANDER_WINE})
endif()

# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 (gcc-mingw-w64-i686,
# g++-mingw-w64-i686, binutils-mingw-w64-i686): the i686 program runs on every 32-bit and 64-bit
# Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVERIN_MINGW i686-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${TOLVERIN_MINGW}-g++-posix ${TOLVERIN_MINGW}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TOLVERIN_MINGW}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVERIN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Cross-compiles for 64-bit Windows with mingw-w64 (the posix-threads
# variants, whose libstdc++ has std::thread and friends).
#
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF
#
# or `cmake --preset mingw`. The programs run under Wine or on Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOKT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOKT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOKT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VOKT_MINGW_TRIPLE}-windres)

# Headers and libraries come from the cross tree only; programs run during
# the build are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${VOKT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-times (libgcc, libstdc++, winpthread) are linked in, so
# the tester and the engine DLL need nothing beyond the system's own DLLs on
# a machine that has never seen mingw-w64.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The shipped panel.exe: the same cross-compiler in its win32 thread model. Its C++ runtime takes
# its locks and thread-local data from Windows itself, so the static exe carries no winpthread
# (the posix model's runtime brings it in for its exception machinery alone). GCC 12's win32
# model has no std::mutex, which GoogleTest needs: the tests keep the posix tree.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)

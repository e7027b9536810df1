# One interface target carries the language level, warnings and platform defines.
add_library(vorlenta_options INTERFACE)
target_compile_features(vorlenta_options INTERFACE cxx_std_20)
# Qt keeps file and line of its messages in release builds too (the session log shows them).
target_compile_definitions(vorlenta_options INTERFACE QT_MESSAGELOGCONTEXT)
if(MSVC)
  target_compile_options(vorlenta_options INTERFACE /W4 /utf-8)
else()
  target_compile_options(vorlenta_options INTERFACE -Wall -Wextra)
endif()
# Debug information stays in a .dwo file beside each object instead of being copied into every
# program that links it, and what does go into objects and programs (line tables, the skeleton) is
# compressed: with a few hundred test programs over the same static libraries this keeps the build
# tree small and the links short, and gdb still finds every line.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf> $<$<CONFIG:RelWithDebInfo,Debug>:-gz>)
  add_link_options($<$<CONFIG:RelWithDebInfo,Debug>:-gz>)
endif()
if(VORLENTA_WARNINGS_AS_ERRORS)
  target_compile_options(vorlenta_options INTERFACE $<IF:$<BOOL:${MSVC}>,/WX,-Werror>)
endif()
if(WIN32)
  target_compile_definitions(vorlenta_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0A00)
  if(MINGW)
    # Self-contained executables: wine and end users need no MinGW runtime DLLs.
    target_link_options(vorlenta_options INTERFACE -static -static-libgcc -static-libstdc++ -municode)
  endif()
endif()

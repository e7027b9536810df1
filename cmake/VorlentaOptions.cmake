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
  set(VORLENTA_SPLIT_DEBUG ON)
endif()

# With split debug information GCC also writes a name index (.debug_gnu_pubnames/pubtypes) meant
# for a linker that builds a .gdb_index from it; ours does not, so every program would carry an
# index as large as its code that gdb can do without. The test and benchmark programs drop it.
function(vorlenta_drop_debug_name_index target)
  if(VORLENTA_SPLIT_DEBUG AND CMAKE_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.debug_gnu_pubnames --remove-section=.debug_gnu_pubtypes $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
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

# The three small programs under wine: the test installer carries a payload of the launcher, the
# maintenance program, a fake runtime and the locale tables and assets of resources/.
vorlenta_add_helper_programs(wine_helpers vorlenta_installer_kit)

set(stage ${CMAKE_CURRENT_BINARY_DIR}/test-payload)
set(stamp ${CMAKE_CURRENT_BINARY_DIR}/test-payload.stamp)
file(GLOB locale_tables ${CMAKE_SOURCE_DIR}/resources/locales/*.json)
file(GLOB flag_images ${CMAKE_SOURCE_DIR}/resources/assets/flags/*.svg)
add_custom_command(
  OUTPUT ${stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/runtime/app/locales ${stage}/runtime/app/assets/flags
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VorlentaLocalizer> $<TARGET_FILE:VorlentaLocalizerMaintenance> ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fake_runtime> ${stage}/runtime/VorlentaLocalizerRuntime.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${locale_tables} ${stage}/runtime/app/locales
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/assets/vorlenta_localizer.ico ${stage}/runtime/app/assets
  COMMAND ${CMAKE_COMMAND} -E copy ${flag_images} ${stage}/runtime/app/assets/flags
  COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
  DEPENDS VorlentaLocalizer VorlentaLocalizerMaintenance fake_runtime ${locale_tables} ${flag_images}
  COMMENT "Staging the test payload")
set(VORLENTA_TEST_SETUP ${CMAKE_CURRENT_BINARY_DIR}/VorlentaLocalizerSetup.exe)
vorlenta_attach_payload(vorlenta_test_setup ${VORLENTA_TEST_SETUP} ${stage} ${stamp})

file(GLOB wine_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wine/test_*.cpp)
foreach(source IN LISTS wine_tests)
  get_filename_component(name ${source} NAME_WE)
  set(target tests_wine_${name})
  add_executable(${target} ${source} ${CMAKE_CURRENT_SOURCE_DIR}/wine/wine_driver.cpp)
  target_link_libraries(${target} PRIVATE vorlenta_installer_core vorlenta_maintenance_core ${VORLENTA_GTEST_MAIN})
  target_compile_definitions(${target} PRIVATE
    VORLENTA_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VORLENTA_TESTS_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_dependencies(${target} vorlenta_test_setup fake_runtime)
  add_test(NAME ${target} COMMAND ${target})
  # They share the prefix's registry, desktop and Start menu: one at a time.
  set_tests_properties(${target} PROPERTIES LABELS wine TIMEOUT 600 RESOURCE_LOCK wineprefix_user)
endforeach()

find_program(VORLENTA_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
add_test(NAME wine_program_imports
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${VORLENTA_MINGW_OBJDUMP}
                 "-DPROGRAMS=$<TARGET_FILE:VorlentaLocalizer>;$<TARGET_FILE:VorlentaLocalizerMaintenance>;$<TARGET_FILE:VorlentaLocalizerSetupBare>"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/wine/check_imports.cmake)
set_tests_properties(wine_program_imports PROPERTIES LABELS wine)

# The installer program (Win32). The bare program carries its icon and flags; a payload step
# appends the ZIP of an install folder to it.
set(VORLENTA_EMBEDDED_ASSETS ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp)
set(VORLENTA_ASSETS_DIR ${CMAKE_SOURCE_DIR}/resources/assets)
add_custom_command(
  OUTPUT ${VORLENTA_EMBEDDED_ASSETS}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${VORLENTA_EMBEDDED_ASSETS} -DICON=${VORLENTA_ASSETS_DIR}/vorlenta_localizer.ico
          -DFLAGS_DIR=${VORLENTA_ASSETS_DIR}/flags -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_assets.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/embed_assets.cmake ${VORLENTA_ASSETS_DIR}/vorlenta_localizer.ico
          ${VORLENTA_ASSETS_DIR}/flags/gb.bmp ${VORLENTA_ASSETS_DIR}/flags/ru.bmp ${VORLENTA_ASSETS_DIR}/flags/es.bmp
          ${VORLENTA_ASSETS_DIR}/flags/br.bmp ${VORLENTA_ASSETS_DIR}/flags/de.bmp ${VORLENTA_ASSETS_DIR}/flags/jp.bmp
  COMMENT "Embedding the installer's icon and flags")

add_executable(VorlentaLocalizerSetupBare WIN32
  setup_main.cpp setup_ui.cpp setup_ui.h setup_chooser.cpp setup_window.cpp embedded_assets.h
  ${VORLENTA_EMBEDDED_ASSETS})
target_link_libraries(VorlentaLocalizerSetupBare PRIVATE vorlenta_installer_core)

# vorlenta_attach_payload(<target> <output exe> <stage folder> <depends...>): a target that packs the
# stage folder and writes the installer with its payload.
function(vorlenta_attach_payload target output stage)
  get_filename_component(zip "${output}" NAME_WE)
  set(zip "${CMAKE_CURRENT_BINARY_DIR}/${zip}-payload.zip")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DBARE=$<TARGET_FILE:VorlentaLocalizerSetupBare> -DSTAGE=${stage} -DZIP=${zip}
            -DOUTPUT=${output} -P ${CMAKE_SOURCE_DIR}/installer/attach_payload.cmake
    DEPENDS VorlentaLocalizerSetupBare ${ARGN} ${CMAKE_SOURCE_DIR}/installer/attach_payload.cmake
    COMMENT "Attaching the payload to ${output}")
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# The release installer carries the Windows build of the application: given its runtime folder
# (VORLENTA_RELEASE_RUNTIME_DIR, holding VorlentaLocalizerRuntime.exe with its libraries, app\ and
# playwright\), it is written as VorlentaLocalizerSetup.exe.
set(VORLENTA_RELEASE_RUNTIME_DIR "" CACHE PATH "Runtime folder of the Windows build of the application")
if(VORLENTA_RELEASE_RUNTIME_DIR)
  set(release_stage ${CMAKE_CURRENT_BINARY_DIR}/release-stage)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/release-stage.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${release_stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${release_stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VORLENTA_RELEASE_RUNTIME_DIR} ${release_stage}/runtime
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VorlentaLocalizer> $<TARGET_FILE:VorlentaLocalizerMaintenance> ${release_stage}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/release-stage.stamp
    DEPENDS VorlentaLocalizer VorlentaLocalizerMaintenance)
  vorlenta_attach_payload(vorlenta_release_setup ${CMAKE_BINARY_DIR}/VorlentaLocalizerSetup.exe ${release_stage}
                          ${CMAKE_CURRENT_BINARY_DIR}/release-stage.stamp)
endif()

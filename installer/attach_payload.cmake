# Packs a staged install folder into a ZIP payload and appends it, with its trailer, to the bare
# installer program.
#   cmake -DBARE=<exe> -DSTAGE=<folder> -DZIP=<payload.zip> -DOUTPUT=<exe> -P attach_payload.cmake
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT entries)
file(REMOVE "${ZIP}")
execute_process(COMMAND ${CMAKE_COMMAND} -E chdir "${STAGE}"
                        ${CMAKE_COMMAND} -DZIP=${ZIP} "-DENTRIES=${entries}" -P "${CMAKE_CURRENT_LIST_DIR}/pack_zip.cmake"
                RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "packing the payload failed")
endif()
file(SIZE "${ZIP}" zip_size)
string(LENGTH "${zip_size}" digits)
math(EXPR pad "14 - ${digits}")
string(REPEAT "0" ${pad} zeros)
execute_process(COMMAND ${CMAKE_COMMAND} -E cat "${BARE}" "${ZIP}" OUTPUT_FILE "${OUTPUT}.new" RESULT_VARIABLE joined)
if(NOT joined EQUAL 0)
  message(FATAL_ERROR "attaching the payload failed")
endif()
file(APPEND "${OUTPUT}.new" "VORLENTA-PAYLOAD ${zeros}${zip_size}\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")

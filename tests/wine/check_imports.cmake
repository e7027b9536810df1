cmake_minimum_required(VERSION 3.25)
# The three programs run alone (the clean-up copy from the temporary folder): they import only
# system libraries that Windows always takes from its own folder (ntdll is mapped by the system
# before any other library).
#   cmake -DOBJDUMP=<objdump> -DPROGRAMS=<exe;...> -P check_imports.cmake
set(allowed ntdll.dll KERNEL32.dll USER32.dll GDI32.dll ADVAPI32.dll SHELL32.dll ole32.dll msvcrt.dll)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
  string(REGEX MATCH "\nSubsystem[ \t][^\n]+" subsystem "${dump}")
  if(NOT subsystem MATCHES "Windows GUI")
    message(FATAL_ERROR "${program} is not a Windows GUI program: ${subsystem}")
  endif()
  foreach(line IN LISTS names)
    string(REPLACE "DLL Name: " "" name "${line}")
    if(NOT name IN_LIST allowed)
      message(FATAL_ERROR "${program} imports ${name}")
    endif()
  endforeach()
  message(STATUS "${program}: ${names}")
endforeach()

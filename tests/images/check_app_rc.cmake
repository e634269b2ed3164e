# cmake -DWINDRES=... -DRC=.../app.rc -DOUT=<dir> -P check_app_rc.cmake
# Compiles the resource script as the Windows build does (COFF object), then
# compiles it to a .res and reads it back to check the icon group.
# Without a MinGW compiler windres needs the system preprocessor.
set(pre --preprocessor=cpp --preprocessor-arg=-DRC_INVOKED)

execute_process(COMMAND ${WINDRES} ${pre} -O coff -i ${RC} -o ${OUT}/app_rc.o
  WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "windres -O coff failed: ${err}")
endif()

execute_process(COMMAND ${WINDRES} ${pre} -O res -i ${RC} -o ${OUT}/app.res
  WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "windres -O res failed: ${err}")
endif()
execute_process(COMMAND ${WINDRES} -J res -O rc -i ${OUT}/app.res
  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "windres could not read app.res back: ${err}")
endif()

# One group icon IDI_ICON1 of five 32-bit images, in English (US).
foreach(pattern
    "\"IDI_ICON1\" 14 /\\* RT_GROUP_ICON \\*/"
    "Has 5 elements"
    "LANGUAGE 9, 1"
    "\"\\\\000\\\\000\\\\000\\\\000\", 1, 32, "
    "\"\\\\060\\\\060\\\\000\\\\000\", 1, 32, 0x25a8L"
    "\"\\\\040\\\\040\\\\000\\\\000\", 1, 32, 0x10a8L"
    "\"\\\\030\\\\030\\\\000\\\\000\", 1, 32, 0x988L"
    "\"\\\\020\\\\020\\\\000\\\\000\", 1, 32, 0x468L")
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "app.res lacks '${pattern}':\n${text}")
  endif()
endforeach()
string(REGEX MATCHALL "RT_ICON \\*/" icons "${text}")
list(LENGTH icons n)
if(NOT n EQUAL 5)
  message(FATAL_ERROR "app.res holds ${n} icon images, not 5")
endif()
message(STATUS "app.rc compiles: IDI_ICON1 with five 32-bit images")

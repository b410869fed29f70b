# Writes what `PROGRAM completion WHAT` prints (the bash completion script, the manual page's
# list of commands) to OUTPUT, whole or not at all.
#
# cmake -DPROGRAM=<zephlo> -DWHAT=<bash|manual> -DOUTPUT=<file> -P WriteGenerated.cmake
get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${PROGRAM}" completion ${WHAT} OUTPUT_FILE "${OUTPUT}.new"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.new")
  message(FATAL_ERROR "${PROGRAM} completion ${WHAT} failed: ${status}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")

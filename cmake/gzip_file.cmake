# cmake -DGZIP=... -DINPUT=... -DOUTPUT=... -P gzip_file.cmake: INPUT
# compressed into OUTPUT, with no name or time stored in it (gzip -n).
execute_process(COMMAND ${GZIP} -9n -c ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${INPUT} failed")
endif()

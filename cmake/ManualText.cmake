# Renders the manual page as plain UTF-8 text: cmake -DGROFF=... -DPAGE=... -DTEXT=... -P this.
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou ${PAGE} OUTPUT_FILE ${TEXT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()

# Runs one fuzz target: replays the inputs of the INPUTS folders that exist,
# then fuzzes. New inputs go to a corpus under WORK, never to INPUTS. As a test
# it fuzzes SECONDS from a fresh corpus; with ORVANTA_FUZZ_SECONDS in the
# environment it fuzzes that long and keeps the corpus for the next run.
#   cmake -D FUZZER=<file> -D INPUTS=<folders> -D WORK=<folder> -D SECONDS=<n> -P run_fuzzer.cmake
set(corpus ${WORK}/corpus)
set(artifacts ${WORK}/artifacts)
set(log ${WORK}/fuzz.log)
if(DEFINED ENV{ORVANTA_FUZZ_SECONDS})
  set(SECONDS $ENV{ORVANTA_FUZZ_SECONDS})
else()
  file(REMOVE_RECURSE ${corpus})
endif()
file(MAKE_DIRECTORY ${corpus} ${artifacts})
set(folders ${corpus})
foreach(folder IN LISTS INPUTS)
  if(IS_DIRECTORY ${folder})
    list(APPEND folders ${folder})
  endif()
endforeach()

# One input that runs this long is a hang.
set(input_time_limit_s 10)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=${input_time_limit_s}
          -print_final_stats=1 -artifact_prefix=${artifacts}/ ${folders}
  OUTPUT_FILE ${log} ERROR_FILE ${log}
  RESULT_VARIABLE result)

# On failure the log without its progress lines: the report and the input
# that failed; otherwise the summary.
if(NOT result EQUAL 0)
  file(READ ${log} report)
  string(REGEX REPLACE "#[0-9]+\t[^\n]*\n" "" report "${report}")
  message(NOTICE "${report}")
  message(FATAL_ERROR "${FUZZER} failed (${result}); the failing input is in ${artifacts}")
endif()
file(STRINGS ${log} summary REGEX "DONE|^stat::")
list(JOIN summary "\n" summary)
message("${summary}\nlog: ${log}")

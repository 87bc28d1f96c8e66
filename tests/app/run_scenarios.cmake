# Runs scenario files in order through the brawler executable, all on one
# fresh data directory, and fails at the first that does not exit 0.
#
#   cmake -DBRAWLER=bin/brawler -DDATA_DIR=dir "-DFILES=a.scenario;b.scenario" -P run_scenarios.cmake
#
# A file's line "# brawler options: ..." adds options to its run (e.g.
# "--start-scene 2 --seed 5"). Web endpoints point at a closed port on
# 127.0.0.1, so nothing leaves the machine and requests fail at once.
file(REMOVE_RECURSE "${DATA_DIR}")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" option_lines REGEX "^# brawler options: ")
  set(extra "")
  foreach(line IN LISTS option_lines)
    string(REGEX REPLACE "^# brawler options: " "" line "${line}")
    separate_arguments(words UNIX_COMMAND "${line}")
    list(APPEND extra ${words})
  endforeach()
  execute_process(
    COMMAND "${BRAWLER}" --headless --scenario "${file}" --data-dir "${DATA_DIR}"
            --endpoint switch_file=http://127.0.0.1:9/switch --endpoint region_lookup=http://127.0.0.1:9/getIp ${extra}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${file}: exit status ${status}\n--- log ---\n${err}\n--- summary ---\n${out}")
  endif()
  message(STATUS "${file}: ran to its end\n${out}")
endforeach()
file(REMOVE_RECURSE "${DATA_DIR}")

# One CTest test per scenario group: the files named GROUP.*.scenario of
# scenarios/ (QA's examples, tests "scenario.example.GROUP") and of
# tests/app/scenarios/ (the end-to-end tests, "scenario.e2e.GROUP") run in
# name order on one fresh data directory ("oppo.1-first-run", then
# "oppo.2-later-run"), through the real brawler (run_scenarios.cmake).
set(scenario_groups "")
foreach(kind example e2e)
  if(kind STREQUAL "example")
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scenarios/*.scenario)
  else()
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/scenarios/*.scenario)
  endif()
  list(SORT files)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    string(REGEX REPLACE "\\..*$" "" group ${name})
    set(group "${kind}.${group}")
    list(APPEND scenario_groups ${group})
    list(APPEND scenario_files_${group} ${file})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES scenario_groups)
foreach(group IN LISTS scenario_groups)
  add_test(NAME scenario.${group}
           COMMAND ${CMAKE_COMMAND} -DBRAWLER=$<TARGET_FILE:brawler>
                   -DDATA_DIR=${CMAKE_CURRENT_BINARY_DIR}/scenario_data/${group}
                   "-DFILES=${scenario_files_${group}}" -P ${CMAKE_CURRENT_LIST_DIR}/run_scenarios.cmake)
  set_tests_properties(scenario.${group} PROPERTIES TIMEOUT 120)
endforeach()

# One CTest test per scenario group: the files of scenarios/ (QA's examples)
# and tests/app/scenarios/ (the end-to-end tests) named GROUP.*.scenario run
# in name order on one fresh data directory ("oppo.1-first-run", then
# "oppo.2-later-run"), through the real brawler (run_scenarios.cmake).
file(GLOB scenario_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scenarios/*.scenario
     ${CMAKE_CURRENT_LIST_DIR}/scenarios/*.scenario)
list(SORT scenario_files)
set(scenario_groups "")
foreach(file IN LISTS scenario_files)
  get_filename_component(name ${file} NAME)
  get_filename_component(folder ${file} DIRECTORY)
  string(REGEX REPLACE "\\..*$" "" group ${name})
  get_filename_component(folder_name ${folder} NAME)
  set(group "${folder_name}.${group}")
  list(APPEND scenario_groups ${group})
  list(APPEND scenario_files_${group} ${file})
endforeach()
list(REMOVE_DUPLICATES scenario_groups)
foreach(group IN LISTS scenario_groups)
  add_test(NAME scenario.${group}
           COMMAND ${CMAKE_COMMAND} -DBRAWLER=$<TARGET_FILE:brawler>
                   -DDATA_DIR=${CMAKE_CURRENT_BINARY_DIR}/scenario_data/${group}
                   "-DFILES=${scenario_files_${group}}" -P ${CMAKE_CURRENT_LIST_DIR}/run_scenarios.cmake)
  set_tests_properties(scenario.${group} PROPERTIES TIMEOUT 120)
endforeach()

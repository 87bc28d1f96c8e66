# The include rules of docs/conventions.md, checked over the source tree
# (run by CTest as the test "layering"; cmake -DROOT=<source dir> -P this file):
#   - nothing under engine/ includes game/ or app/;
#   - engine/<facility>/internal/ is included only from engine/<facility>/,
#     from that facility's white-box tests (tests/engine/<facility>/) and from
#     benchmarks (bench/).
# Every folder is scanned, so new facilities and files are covered as they land.
# Prints each breach with its file and fails when there is one.
if(NOT ROOT)
  message(FATAL_ERROR "check_layering: pass -DROOT=<source dir>")
endif()

set(breaches 0)
foreach(top engine game app tests bench fuzz tools)
  file(GLOB_RECURSE files ${ROOT}/${top}/*.h ${ROOT}/${top}/*.hpp ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.cc ${ROOT}/${top}/*.inl)
  foreach(file ${files})
    file(RELATIVE_PATH rel ${ROOT} ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" target "${line}")
      set(why "")
      if(rel MATCHES "^engine/" AND target MATCHES "^(game|app)/")
        set(why "the engine includes ${target}")
      elseif(target MATCHES "^engine/([^/]+)/(.*/)?internal/")
        set(facility ${CMAKE_MATCH_1})
        if(NOT rel MATCHES "^(engine|tests/engine)/${facility}/" AND NOT rel MATCHES "^bench/")
          set(why "${target} is internal to engine/${facility}")
        endif()
      endif()
      if(why)
        message("${rel}: ${why}")
        math(EXPR breaches "${breaches} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches GREATER 0)
  message(FATAL_ERROR "layering: ${breaches} include(s) break the rules of docs/conventions.md")
endif()
message("layering: every include keeps to the rules")

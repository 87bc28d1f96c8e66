# brawler_include_root(<target> <scope> <folder>): <target> includes the files of
# the top-level <folder> as "<folder>/...", through a symbolic link in the build
# tree (build/include/<folder>/<folder>), so the rest of the tree stays unseen.
function(brawler_include_root target scope folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

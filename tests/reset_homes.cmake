# cmake -DROOT=<dir> -DHOMES=<dir;...> -P reset_homes.cmake
# Empties the tests' home folders before a run and makes each one anew.
file(REMOVE_RECURSE ${ROOT})
foreach(home ${HOMES})
  file(MAKE_DIRECTORY ${home})
endforeach()

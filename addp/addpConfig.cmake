# find_package(addp): the ADDP client library as the imported target
# addp::addp (libaddp.so and addp.h).
include("${CMAKE_CURRENT_LIST_DIR}/addpTargets.cmake")

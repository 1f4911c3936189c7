# finder_fill: Scoutra's list with thousands of simulated devices. It uses
# the isolation guard of the tests (built here too when the tests are off).
add_executable(finder_fill ${CMAKE_CURRENT_LIST_DIR}/finder_fill.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/netguard.cpp)
target_include_directories(finder_fill PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(finder_fill PRIVATE FINDER_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources/finder")
target_link_libraries(finder_fill PRIVATE finder_lib addp_static devsim)

# finder_fill: Scoutra's list with thousands of simulated devices.
add_executable(finder_fill ${CMAKE_CURRENT_LIST_DIR}/finder_fill.cpp)
target_compile_definitions(finder_fill PRIVATE FINDER_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources/finder")
target_link_libraries(finder_fill PRIVATE finder_lib addp_static devsim addp_netguard)

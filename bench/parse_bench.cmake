# parse_bench: parsing of reply datagrams by the ADDP library.
find_package(benchmark REQUIRED)
add_executable(parse_bench ${CMAKE_CURRENT_LIST_DIR}/parse_bench.cpp)
target_link_libraries(parse_bench PRIVATE addp_internal benchmark::benchmark benchmark::benchmark_main)

# list_flood: Scoutra's list or Setupra's discovery page under a flood of
# answers, resident memory over 30 s. It uses the isolation guard of the
# tests (built here too when the tests are off).
add_executable(list_flood ${CMAKE_CURRENT_LIST_DIR}/list_flood.cpp ${PROJECT_SOURCE_DIR}/tests/support/netguard.cpp)
target_include_directories(list_flood PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(list_flood PRIVATE LIST_FLOOD_FINDER_RESOURCES="${PROJECT_SOURCE_DIR}/resources/finder"
  LIST_FLOOD_WIZARD_RESOURCES="${PROJECT_SOURCE_DIR}/resources/wizard")
target_link_libraries(list_flood PRIVATE finder_lib wizard_lib addp_static)

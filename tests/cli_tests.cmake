# orlimar-sim: its parsing and drivers as a library, and the built program end to end.
add_executable(cli_tests
    test_cli_drivers.cpp
    test_cli_grammar.cpp
)
target_link_libraries(cli_tests PRIVATE orlimar_cli_core GTest::gtest_main)
gtest_discover_tests(cli_tests DISCOVERY_TIMEOUT 60)

add_library(cli_process STATIC cli_process.cpp)
target_include_directories(cli_process PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(cli_process PUBLIC ORLIMAR_SIM_PATH="$<TARGET_FILE:orlimar-sim>")

add_executable(cli_process_tests test_cli_process.cpp)
target_link_libraries(cli_process_tests PRIVATE cli_process GTest::gtest_main)
add_dependencies(cli_process_tests orlimar-sim)
gtest_discover_tests(cli_process_tests DISCOVERY_TIMEOUT 60)

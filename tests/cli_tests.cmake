# orlimar-sim: its parsing and drivers as a library, and the built program end to end.
add_executable(cli_tests
    test_cli_drivers.cpp
    test_cli_grammar.cpp
)
target_link_libraries(cli_tests PRIVATE orlimar_cli_core GTest::gtest_main)
gtest_discover_tests(cli_tests DISCOVERY_TIMEOUT 60)

add_executable(model_tests
    test_fp_fault.cpp
    test_number_text.cpp
    test_ring_geometry.cpp
    test_settle_detector.cpp
    test_setup.cpp
    test_sim_step.cpp
)
target_link_libraries(model_tests PRIVATE orlimar_model GTest::gtest_main)
gtest_discover_tests(model_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

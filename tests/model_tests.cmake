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

# The kernels against the literal step over long runs and many random states: seconds in a
# Release build, minutes under the sanitizers.
add_executable(step_kernel_tests test_step_kernel.cpp)
target_link_libraries(step_kernel_tests PRIVATE orlimar_model GTest::gtest_main)
gtest_discover_tests(step_kernel_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)

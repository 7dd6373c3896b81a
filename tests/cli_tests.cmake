# orlimar-sim: its parsing and drivers as a library, and the built program end to end.
add_executable(cli_tests
    test_cli_drivers.cpp
    test_cli_grammar.cpp
    test_designs.cpp
    test_cli_settling.cpp
    test_map_data.cpp
    test_provenance.cpp
    test_sha256.cpp
)
target_link_libraries(cli_tests PRIVATE orlimar_cli_core GTest::gtest_main)
gtest_discover_tests(cli_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

# Output files on full disks, descriptors, sticky folders and planted links (the last as root,
# acting as nobody in a child process; skipped without root).
add_executable(output_file_tests test_output_file.cpp)
target_link_libraries(output_file_tests PRIVATE orlimar_output_file small_disk GTest::gtest_main)
gtest_discover_tests(output_file_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

add_library(cli_process STATIC cli_process.cpp)
target_include_directories(cli_process PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(cli_process PUBLIC ORLIMAR_SIM_PATH="$<TARGET_FILE:orlimar-sim>")

add_executable(cli_process_tests test_cli_process.cpp)
target_link_libraries(cli_process_tests PRIVATE cli_process GTest::gtest_main)
target_compile_definitions(cli_process_tests PRIVATE
    ORLIMAR_PLUGIN_DIR="${CMAKE_INSTALL_FULL_LIBDIR}/orlimar")
add_dependencies(cli_process_tests orlimar-sim)
# A signal test that hangs fails within a minute.
gtest_discover_tests(cli_process_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

# Interrupted sweeps, sidecars, merge and verify, through the built program. The interruption
# test runs its sweeps about ten times over; under ASan that has taken up to 160 s.
add_executable(cli_provenance_tests test_cli_provenance.cpp)
target_link_libraries(cli_provenance_tests PRIVATE cli_process orlimar_cli_core GTest::gtest_main)
add_dependencies(cli_provenance_tests orlimar-sim)
gtest_discover_tests(cli_provenance_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

# --chart, compared with the window's own chart; only where the chart exporter is built.
if(TARGET orlimar-chart-export)
    add_executable(cli_chart_tests test_cli_chart.cpp)
    target_link_libraries(cli_chart_tests PRIVATE cli_process orlimar_chart small_disk GTest::gtest)
    add_dependencies(cli_chart_tests orlimar-sim orlimar-chart-export)
    gtest_discover_tests(cli_chart_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

    # An installed tree, moved away from the configured prefix, still finds its chart exporter.
    add_test(NAME installed_tree
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/installed_tree.sh ${CMAKE_BINARY_DIR}
                ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/orlimar)
    set_tests_properties(installed_tree PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 LABELS nosan)
endif()

# Pinned trajectories from the independent reference, checked in the model and in orlimar-sim.
add_executable(golden_tests test_golden_bits.cpp)
target_link_libraries(golden_tests PRIVATE orlimar_model cli_process GTest::gtest_main)
target_compile_definitions(golden_tests PRIVATE
    ORLIMAR_GOLDEN_BITS="${CMAKE_CURRENT_SOURCE_DIR}/golden_bits.txt")
add_dependencies(golden_tests orlimar-sim)
gtest_discover_tests(golden_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

# The reference itself still produces the pinned file (pure Python: a few seconds).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME golden_reference
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/ring_reference.py
            --check ${CMAKE_CURRENT_SOURCE_DIR}/golden_bits.txt)
set_tests_properties(golden_reference PROPERTIES TIMEOUT 600 LABELS nosan)

# orlimar-sim map: the pictures it draws, checked against the map library's own geometry.
if(TARGET orlimar-chart-export)
    add_executable(cli_map_tests ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp test_cli_map.cpp)
    target_link_libraries(cli_map_tests PRIVATE cli_process orlimar_chart GTest::gtest)
    add_dependencies(cli_map_tests orlimar-sim orlimar-chart-export)
    gtest_discover_tests(cli_map_tests DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

# The README's cluster recipes for real: a one-node Slurm cluster started and stopped by the test
# (as root, with munge and slurm-wlm), and GNU parallel. Release pass only; they take a while.
foreach(recipe slurm parallel)
    add_test(NAME cluster_recipe_${recipe}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cluster/recipe-test.sh ${recipe}
            $<TARGET_FILE:orlimar-sim> ${PROJECT_SOURCE_DIR}/README.md)
    set_tests_properties(cluster_recipe_${recipe} PROPERTIES LABELS nosan TIMEOUT 1500)
endforeach()

# The desktop program's libraries, its window, and the real program end to end.
set(UI_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
find_package(Qt6 REQUIRED COMPONENTS Gui Svg)

# Standard C++ only, like the library under test.
add_executable(text_tests
    ${UI_TEST_DIR}/test_float_text.cpp
    ${UI_TEST_DIR}/test_population_csv.cpp
)
target_link_libraries(text_tests PRIVATE orlimar_text GTest::gtest_main)
gtest_discover_tests(text_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 60)

# The chart with a QGuiApplication and no widgets, as the headless runner uses it.
add_executable(chart_tests
    ${UI_TEST_DIR}/qt_test_main.cpp
    ${UI_TEST_DIR}/test_chart.cpp
    ${UI_TEST_DIR}/test_regime_map.cpp
    ${UI_TEST_DIR}/test_save_file.cpp
)
target_link_libraries(chart_tests PRIVATE orlimar_chart small_disk Qt6::Svg GTest::gtest)
gtest_discover_tests(chart_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)

add_executable(ui_tests
    ${UI_TEST_DIR}/qt_test_main.cpp
    ${UI_TEST_DIR}/test_cell_form.cpp
    ${UI_TEST_DIR}/test_ring_view.cpp
)
target_compile_definitions(ui_tests PRIVATE ORLIMAR_TEST_WIDGETS)
target_link_libraries(ui_tests PRIVATE orlimar_ui small_disk GTest::gtest)
gtest_discover_tests(ui_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)

# The decimal separator comes from the environment's locale, with or without generated glibc locales.
add_executable(ui_locale_tests ${UI_TEST_DIR}/qt_test_main.cpp ${UI_TEST_DIR}/test_system_locale.cpp)
target_compile_definitions(ui_locale_tests PRIVATE ORLIMAR_TEST_WIDGETS)
target_link_libraries(ui_locale_tests PRIVATE orlimar_ui GTest::gtest)
foreach(locale "de_DE.UTF-8;," "en_US.UTF-8;.")
    list(GET locale 0 name)
    list(GET locale 1 separator)
    add_test(NAME ui_locale_${name} COMMAND ui_locale_tests)
    set_tests_properties(ui_locale_${name} PROPERTIES TIMEOUT 60 ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;LC_ALL=${name};ORLIMAR_EXPECT_DECIMAL_SEPARATOR=${separator}")
endforeach()

# The real program in a real X server: its window, title and 24 gray discs.
add_executable(e2e_ring_check ${UI_TEST_DIR}/e2e_ring_check.cpp)
target_link_libraries(e2e_ring_check PRIVATE orlimar_model Qt6::Gui)
add_test(NAME e2e_window
    COMMAND bash ${UI_TEST_DIR}/e2e_window.sh $<TARGET_FILE:orlimar> $<TARGET_FILE:e2e_ring_check>)
set_tests_properties(e2e_window PROPERTIES TIMEOUT 120)

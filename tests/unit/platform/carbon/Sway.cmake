# The sway IPC client: frames and replies against a real headless sway (skipped without one), and the
# parsing of its replies and of sway's configuration.
pkg_check_modules(SWAYIPCTEST REQUIRED IMPORTED_TARGET glib-2.0)
keyvane_add_gtest(swayipc_tests
    SOURCES
        SwayIpcTests.cpp
        SwayConfigurationTests.cpp
    LIBS macplatform keyvane_swaysupport PkgConfig::SWAYIPCTEST)
# The tests reach the layer's internal IPC client.
target_link_libraries(swayipc_tests PRIVATE platform_carbon_internals)

# Hot keys, the front process, the selected text and the choice of the session in a sway session; each
# test starts its own headless sway.
keyvane_add_gtest(swaysession_tests
    SOURCES
        SwaySessionTests.cpp
    LIBS macplatform keyvane_swaysupport PkgConfig::SWAYIPCTEST)
target_link_libraries(swaysession_tests PRIVATE platform_carbon_internals)

# A GTK 3 window whose process and title the front-process test looks for.
pkg_check_modules(SWAYSESSIONTEST_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(swaysession_TitledWindow ${PROJECT_SOURCE_DIR}/tests/fixtures/gtkapp/TitledWindow.c)
target_link_libraries(swaysession_TitledWindow PRIVATE PkgConfig::SWAYSESSIONTEST_GTK3)
# The test application whose selection the selected-text test reads (without the helper).
add_dependencies(swaysession_tests swaysession_TitledWindow QuillpickSelectionApp)
target_compile_definitions(swaysession_tests PRIVATE
    TITLED_WINDOW_PROGRAM="$<TARGET_FILE:swaysession_TitledWindow>"
    SELECTION_APP_PROGRAM="$<TARGET_FILE:QuillpickSelectionApp>")

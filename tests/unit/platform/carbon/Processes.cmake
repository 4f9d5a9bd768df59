pkg_check_modules(PROCESSTEST_X11 REQUIRED IMPORTED_TARGET x11 xtst)
keyvane_add_gtest(processes_tests
    SOURCES
        ProcessTests.cpp
        ProcessNameTests.cpp
        FrontProcessTests.cpp
        GestaltTests.cpp
        SelectedTextTests.cpp
    LIBS macplatform PkgConfig::PROCESSTEST_X11)
# The tests' hot keys reach the layer's internal X connection.
target_link_libraries(processes_tests PRIVATE platform_carbon_internals)
# A process that maps a window and then replaces its program.
add_executable(processes_exec_after_window ExecAfterWindow.c)
target_link_libraries(processes_exec_after_window PRIVATE PkgConfig::PROCESSTEST_X11)
target_compile_definitions(processes_tests
    PRIVATE EXEC_AFTER_WINDOW_PATH="$<TARGET_FILE:processes_exec_after_window>")
add_dependencies(processes_tests processes_exec_after_window)

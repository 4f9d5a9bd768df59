# The agent's pop-up in one process on a private display: the menu's life, both ways of showing it,
# the clean-up timer, the Services entry and the pasteboard's context.
pkg_check_modules(POPUPTEST_X11 REQUIRED IMPORTED_TARGET x11 xtst)
add_executable(agent_popup_tests PopUpTests.cpp PasteboardContextTests.cpp LeakSuppressions.cpp)
target_link_libraries(agent_popup_tests PRIVATE keyvane_agent_core keyvane_testsupport PkgConfig::POPUPTEST_X11
    GTest::gtest GTest::gtest_main)
add_dependencies(agent_popup_tests keyvane_fixture_plugins)
gtest_discover_tests(agent_popup_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
        "KEYVANE_BUNDLE_DIR=${KEYVANE_BUNDLE_OUTPUT_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-toolkit.supp:print_suppressions=0"
        ENVIRONMENT_MODIFICATION "NO_AT_BRIDGE=set:1")

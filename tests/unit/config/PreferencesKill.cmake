# The configuration application's save killed with SIGKILL at random moments: a driver that saves through
# the real controller in a loop, and the test that kills it and reads what it left.
add_executable(prefs_save_loop SaveLoopDriver.cpp)
target_link_libraries(prefs_save_loop PRIVATE keyvane_config_core)

keyvane_add_gtest(prefs_kill_tests
    SOURCES PreferencesKillTests.cpp
    LIBS keyvane_common macplatform PkgConfig::PLIST)
add_dependencies(prefs_kill_tests prefs_save_loop)
target_compile_definitions(prefs_kill_tests PRIVATE KEYVANE_PREFS_SAVE_LOOP="$<TARGET_FILE:prefs_save_loop>")
# The test reads the file with the layer's internal reader too (PlistFile.h).
target_link_libraries(prefs_kill_tests PRIVATE platform_corefoundation_internals)

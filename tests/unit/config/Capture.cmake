# The capture sheet's key names, display forms and conflict messages, the two conflict tests against the
# desktop's keys, and the shortcut table's rows and edits, without a display.
keyvane_add_gtest(config_capture_tests
    SOURCES
        HotKeyConflictTests.cpp
        HotKeyWindowTests.cpp
        HotKeyListControllerTests.cpp
    LIBS keyvane_config_core)

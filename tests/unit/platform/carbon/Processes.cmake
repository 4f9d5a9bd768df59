pkg_check_modules(PROCESSTEST_X11 REQUIRED IMPORTED_TARGET x11)
keyvane_add_gtest(processes_tests
    SOURCES
        ProcessTests.cpp
        ProcessNameTests.cpp
        FrontProcessTests.cpp
        GestaltTests.cpp
        SelectedTextTests.cpp
    LIBS macplatform PkgConfig::PROCESSTEST_X11)

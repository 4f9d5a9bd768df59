# Hot keys and the front process in a KDE Plasma session, against a real headless KWin (skipped without
# kwin_wayland), pressed through KWin's fake input protocol (plasma-wayland-protocols' description).
if(TARGET keyvane_kwinsupport)
    pkg_check_modules(KWINSESSIONTEST REQUIRED IMPORTED_TARGET gio-2.0)
    keyvane_add_gtest(kwinsession_tests
        SOURCES
            KWinSessionTests.cpp
        LIBS macplatform keyvane_kwinsupport PkgConfig::KWINSESSIONTEST
        LOCK kwin_session)
    target_link_libraries(kwinsession_tests PRIVATE platform_carbon_internals)
    # The GTK 3 window of the sway tests, and the test application whose selection is read (no helper).
    add_dependencies(kwinsession_tests swaysession_TitledWindow QuillpickSelectionApp)
    target_compile_definitions(kwinsession_tests PRIVATE
        TITLED_WINDOW_PROGRAM="$<TARGET_FILE:swaysession_TitledWindow>"
        SELECTION_APP_PROGRAM="$<TARGET_FILE:QuillpickSelectionApp>")
endif()

# The desktop's own shortcuts and the Services keys: key names, accelerators, openbox's rc.xml, GNOME's
# settings (memory backend, fixture schemas compiled here) and the platform's list in the preferences.
set(systemhotkeys_fixtures "${PROJECT_SOURCE_DIR}/tests/fixtures/desktop-keys")
pkg_check_modules(SYSTEMHOTKEYTEST REQUIRED IMPORTED_TARGET gio-2.0 x11)
pkg_get_variable(GLIB_COMPILE_SCHEMAS gio-2.0 glib_compile_schemas)
set(systemhotkeys_schemas "${CMAKE_CURRENT_BINARY_DIR}/schemas")
file(GLOB systemhotkeys_schema_sources CONFIGURE_DEPENDS "${systemhotkeys_fixtures}/schemas/*.gschema.xml")
add_custom_command(OUTPUT "${systemhotkeys_schemas}/gschemas.compiled"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${systemhotkeys_schemas}"
    COMMAND ${GLIB_COMPILE_SCHEMAS} --strict --targetdir=${systemhotkeys_schemas} ${systemhotkeys_fixtures}/schemas
    DEPENDS ${systemhotkeys_schema_sources}
    COMMENT "Compiling the GNOME settings schemas of the hot-key tests"
    VERBATIM)
add_custom_target(systemhotkeys_schemas DEPENDS "${systemhotkeys_schemas}/gschemas.compiled")

keyvane_add_gtest(systemhotkeys_tests
    SOURCES
        DesktopKeyBindingTests.cpp
        CopySymbolicHotKeysTests.cpp
        ServicesMenuKeysTests.cpp
    LIBS macplatform PkgConfig::SYSTEMHOTKEYTEST)
add_dependencies(systemhotkeys_tests systemhotkeys_schemas)
target_compile_definitions(systemhotkeys_tests PRIVATE
    SYSTEMHOTKEYS_FIXTURES="${systemhotkeys_fixtures}"
    SYSTEMHOTKEYS_SCHEMAS="${systemhotkeys_schemas}")
# The tests reach the layer's internal parsers and its X connection too.
target_link_libraries(systemhotkeys_tests PRIVATE platform_carbon_internals)

# Launch Services, the installer, the login items and the status panel's logic, without a display. The
# test program runs from a host bundle (as the configuration application does) whose auxiliary
# "KeyvaneAgent32.app" is a launch probe under a creator code of its own, so no real agent is touched.
add_executable(LaunchProbe LaunchProbe.c)

set(host "${CMAKE_CURRENT_BINARY_DIR}/StatusUnitHost.app")
set(agent "${host}/Contents/MacOS/KeyvaneAgent32.app")
file(WRITE "${host}/Contents/Info.plist"
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
    "<key>CFBundleExecutable</key><string>config_status_tests</string>"
    "<key>CFBundleIdentifier</key><string>org.keyvane.tests.StatusUnitHost</string></dict></plist>\n")
file(WRITE "${agent}/Contents/Info.plist"
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
    "<key>CFBundleExecutable</key><string>KeyvaneAgent</string>"
    "<key>CFBundlePackageType</key><string>APPL</string>"
    "<key>CFBundleSignature</key><string>KTsu</string></dict></plist>\n")
file(WRITE "${agent}/Contents/Resources/Text Context Providers/TextEdit.scpt" "-- a provider\n")
file(MAKE_DIRECTORY "${agent}/Contents/Resources/Alias Context Providers")
file(WRITE "${agent}/Contents/Resources/Bezel Images/Alpha.png" "not drawn")
file(WRITE "${agent}/Contents/Resources/Bezel Images/Beta.png" "not drawn")
file(WRITE "${agent}/Contents/Resources/Bezel Images/notes.txt" "not a picture")
file(MAKE_DIRECTORY "${host}/Contents/Resources")
foreach(package IN ITEMS InstallQLPK.pkg RemoveQLPK.mpkg)
    file(CREATE_LINK "${KEYVANE_CONFIG_BUNDLE_DIR}/Contents/Resources/${package}"
         "${host}/Contents/Resources/${package}" SYMBOLIC)
endforeach()

keyvane_add_gtest(config_status_tests
    SOURCES
        StatusTestSupport.cpp
        LaunchServicesTests.cpp
        InstallerTests.cpp
        LoginItemsTests.cpp
        StatusControllerTests.cpp
        FileManagerExtensionTests.cpp
        ProviderListTests.cpp
    LIBS keyvane_config_core
    # The controller tests quit every process running the agent's program name, machine-wide, which
    # would end the status desktop tests' agent under them.
    LOCK status_test_agent)
set_target_properties(config_status_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${host}/Contents/MacOS")
target_compile_definitions(config_status_tests PRIVATE
    LAUNCH_PROBE="$<TARGET_FILE:LaunchProbe>"
    STATUS_HOST_BUNDLE="${host}"
    MACPLATFORM_INSTALLER="$<TARGET_FILE:macplatform-installer>"
    FILEMANAGER_MODULES_DIR="${CMAKE_BINARY_DIR}/filemanagers")
add_custom_command(TARGET config_status_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:LaunchProbe>" "${agent}/Contents/MacOS/KeyvaneAgent"
    VERBATIM)
add_dependencies(config_status_tests LaunchProbe quillpick_packages macplatform_helpers)
# The file-manager extensions this build makes, whose names the status panel looks for.
foreach(extension IN ITEMS keyvane-thunar keyvane-caja keyvane-nautilus keyvane-pcmanfm)
    if(TARGET ${extension})
        add_dependencies(config_status_tests ${extension})
    endif()
endforeach()

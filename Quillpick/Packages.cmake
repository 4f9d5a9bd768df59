# The helper's installer packages, laid out among the configuration application's resources:
# InstallQLPK.pkg puts Quillpick (its Info file and Quillpick.bundle with the GTK module) into the
# user's input-managers folder and names the module in the user's GTK 3 settings, so every GTK 3
# application started afterwards loads it; RemoveQLPK.mpkg undoes both. The platform's installer
# reads Contents/PackageInfo.plist (see platform/launchservices/programs/PackageInstaller.h).
set(quillpick_location "~/.local/lib/input-managers")
set(quillpick_module "Quillpick/Quillpick.bundle/Contents/MacOS/libquillpick.so")
set(packages "${KEYVANE_CONFIG_BUNDLE_DIR}/Contents/Resources")
set(install_package "${packages}/InstallQLPK.pkg")
set(remove_package "${packages}/RemoveQLPK.mpkg")
set(payload "${install_package}/Contents/Payload/Quillpick")

function(write_package_info package action)
    file(CONFIGURE OUTPUT "${package}/Contents/PackageInfo.plist" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
	<key>Action</key><string>${action}</string>
	<key>Location</key><string>${quillpick_location}</string>
	<key>Items</key><array><string>Quillpick</string></array>
	<key>GtkModules</key><array><string>${quillpick_module}</string></array>
</dict>
</plist>
")
endfunction()
write_package_info("${install_package}" install)
write_package_info("${remove_package}" remove)

file(CONFIGURE OUTPUT "${payload}/Info" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
	<key>BundleName</key><string>Quillpick.bundle</string>
	<key>LoadBundleOnLaunch</key><true/>
	<key>LocalizedNames</key><dict><key>English</key><string>Quillpick</string></dict>
</dict>
</plist>
")
file(CONFIGURE OUTPUT "${payload}/Quillpick.bundle/Contents/Info.plist" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
	<key>CFBundleExecutable</key><string>libquillpick.so</string>
	<key>CFBundleIdentifier</key><string>org.keyvane.Quillpick</string>
	<key>CFBundleName</key><string>Quillpick</string>
	<key>CFBundlePackageType</key><string>BNDL</string>
	<key>CFBundleVersion</key><string>${PROJECT_VERSION}</string>
</dict>
</plist>
")

# The module carries the platform library beside it and finds it there ($ORIGIN), so the installed
# copy does not depend on the build tree.
set_property(TARGET quillpick APPEND PROPERTY BUILD_RPATH "$ORIGIN")
set_property(TARGET quillpick APPEND PROPERTY INSTALL_RPATH "$ORIGIN")
add_custom_target(quillpick_packages
    COMMAND ${CMAKE_COMMAND} -E make_directory "${payload}/Quillpick.bundle/Contents/MacOS"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:quillpick>" "${payload}/Quillpick.bundle/Contents/MacOS/libquillpick.so"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:macplatform>"
            "${payload}/Quillpick.bundle/Contents/MacOS/$<TARGET_SONAME_FILE_NAME:macplatform>"
    COMMENT "Laying out the helper's installer packages"
    VERBATIM)
add_dependencies(quillpick_packages quillpick macplatform)
# The application opens the packages, and the platform's installer program runs them.
add_dependencies(Keyvane quillpick_packages macplatform_helpers)

# The Debian package: `cpack -G DEB` in the build folder makes keyvane_<version>_<arch>.deb of the built
# tree, installed under /usr: the programs and libmacplatform in /usr/lib, the links in /usr/bin, the
# example plug-ins in /usr/lib/<triplet>/contextual-menu-items (the system's Contextual Menu Items folder,
# compiled code's place, which the agent reads beside the user's and the all-users /usr/local one; a
# package never writes into /usr/local) and the session's autostart entry in /etc/xdg/autostart. Left
# out: the hand install's plug-ins (in the data folder) and uninstaller (dpkg removes the package), and
# the Thunar extension (component thunar-extension: `sudo cmake --install build --prefix /usr` puts it in
# Thunar's folder, and the status panel says so). Users' preferences live in their home folders; no
# maintainer script touches them, so `apt remove` leaves them. The prerm ends running Keyvane programs
# before their files go.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyvane)
set(CPACK_PACKAGE_VENDOR "Keyvane developers")
set(CPACK_PACKAGE_CONTACT "Keyvane developers <keyvane@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run contextual-menu plug-in commands by global hot keys")
set(CPACK_PACKAGE_DESCRIPTION "Keyvane binds the commands of contextual-menu plug-ins to global hot keys\n\
and runs them on the text or the files selected in the front application. It\n\
comes with two example plug-ins, a configuration application (keyvane) and a\n\
GTK helper module that reads text selections.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified system-plugins debian)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries by dpkg-shlibdeps; the programs the example plug-ins start when they are there (the
# clipboard, notices, opening files) are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, xclip | xsel, libnotify-bin | zenity")
# libmacplatform.so.1 lies in /usr/lib: a shlibs file for packages that link it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# What only the package carries (component "debian", outside a full install): its copyright and changelog,
# and the lintian overrides with their reasons.
set(keyvane_debian "${CMAKE_CURRENT_BINARY_DIR}/debian")
configure_file(debian/changelog.in "${keyvane_debian}/changelog" @ONLY)
install(FILES debian/copyright DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/keyvane" COMPONENT debian EXCLUDE_FROM_ALL)
install(CODE "execute_process(COMMAND gzip -9n -c \"${keyvane_debian}/changelog\"
                  OUTPUT_FILE \"${keyvane_debian}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES "${keyvane_debian}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/keyvane" COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES debian/lintian-overrides DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME keyvane
    COMPONENT debian EXCLUDE_FROM_ALL)

configure_file(debian/conffiles "${keyvane_debian}/conffiles" COPYONLY)
configure_file(debian/prerm "${keyvane_debian}/prerm" @ONLY)
# libmacplatform.so.1 in /usr/lib: dpkg's ldconfig trigger updates the loader's cache once per run
# (cpack also adds an ldconfig call to postinst and postrm, which lintian warns of but which does no harm).
configure_file(debian/triggers "${keyvane_debian}/triggers" COPYONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${keyvane_debian}/conffiles;${keyvane_debian}/prerm;${keyvane_debian}/triggers")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

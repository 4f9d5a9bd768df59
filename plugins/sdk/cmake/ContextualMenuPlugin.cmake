# add_contextual_menu_plugin(<name>
#     SOURCES <files...>
#     INFO_PLIST <Info.plist template>
#     [RESOURCES <files or folders...>]
#     [OUTPUT_DIRECTORY <folder>]
#     [BUNDLE_NAME <file name without extension>]
#     [EXTENSION <extension, "plugin" by default>]
#     [INSTALL_DESTINATION <folder, relative to the install prefix or absolute>])
#
# Builds a loadable plug-in bundle laid out as
#   <OUTPUT_DIRECTORY>/<BUNDLE_NAME>.plugin/Contents/Info.plist
#   <OUTPUT_DIRECTORY>/<BUNDLE_NAME>.plugin/Contents/MacOS/<name>
#   <OUTPUT_DIRECTORY>/<BUNDLE_NAME>.plugin/Contents/Resources/...
# The Info.plist template is passed through configure_file with @ONLY; @PLUGIN_EXECUTABLE@ expands to
# the executable's name. The target's BUNDLE_DIR property holds the bundle folder. Symbols keep the
# default visibility, so the factory functions named in Info.plist are found without annotations, as
# on the platform the plug-ins come from.
#
# The SDK is found, in this order: the target keyvane_plugin_sdk (inside the Keyvane build), the
# imported target ContextualMenuPluginSDK::SDK (find_package(ContextualMenuPluginSDK)), the pkg-config
# module contextual-menu-plugin.
function(add_contextual_menu_plugin name)
    cmake_parse_arguments(ARG "" "INFO_PLIST;OUTPUT_DIRECTORY;BUNDLE_NAME;EXTENSION;INSTALL_DESTINATION"
        "SOURCES;RESOURCES" ${ARGN})
    if(NOT ARG_SOURCES OR NOT ARG_INFO_PLIST)
        message(FATAL_ERROR "add_contextual_menu_plugin(${name}): SOURCES and INFO_PLIST are required")
    endif()
    if(NOT ARG_OUTPUT_DIRECTORY)
        if(DEFINED KEYVANE_BUNDLE_OUTPUT_DIR)
            set(ARG_OUTPUT_DIRECTORY "${KEYVANE_BUNDLE_OUTPUT_DIR}")
        else()
            set(ARG_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
        endif()
    endif()
    if(NOT ARG_BUNDLE_NAME)
        set(ARG_BUNDLE_NAME "${name}")
    endif()
    if(NOT ARG_EXTENSION)
        set(ARG_EXTENSION "plugin")
    endif()
    set(bundle "${ARG_OUTPUT_DIRECTORY}/${ARG_BUNDLE_NAME}.${ARG_EXTENSION}")

    add_library(${name} MODULE ${ARG_SOURCES})
    if(TARGET keyvane_plugin_sdk)
        target_link_libraries(${name} PRIVATE keyvane_plugin_sdk)
    elseif(TARGET ContextualMenuPluginSDK::SDK)
        target_link_libraries(${name} PRIVATE ContextualMenuPluginSDK::SDK)
    else()
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(CMPLUGIN_SDK REQUIRED IMPORTED_TARGET contextual-menu-plugin)
        target_link_libraries(${name} PRIVATE PkgConfig::CMPLUGIN_SDK)
    endif()
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX ""
        OUTPUT_NAME "${name}"
        LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/MacOS"
        BUNDLE_DIR "${bundle}")

    set(PLUGIN_EXECUTABLE "${name}")
    configure_file("${ARG_INFO_PLIST}" "${bundle}/Contents/Info.plist" @ONLY)

    if(ARG_RESOURCES)
        file(MAKE_DIRECTORY "${bundle}/Contents/Resources")
    endif()
    foreach(resource IN LISTS ARG_RESOURCES)
        get_filename_component(resource_abs "${resource}" ABSOLUTE)
        if(IS_DIRECTORY "${resource_abs}")
            file(COPY "${resource_abs}" DESTINATION "${bundle}/Contents/Resources")
        else()
            configure_file("${resource_abs}" "${bundle}/Contents/Resources/" COPYONLY)
        endif()
    endforeach()

    if(ARG_INSTALL_DESTINATION)
        install(DIRECTORY "${bundle}" DESTINATION "${ARG_INSTALL_DESTINATION}" USE_SOURCE_PERMISSIONS)
    endif()
endfunction()

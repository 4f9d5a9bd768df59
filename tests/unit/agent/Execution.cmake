# Tests of running a shortcut's command inside the agent: finding the plug-in and the command, and
# what the plug-in and the bezels see for each outcome.
if(NOT TARGET keyvane_fixture_plugins)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fixtures/plugins ${PROJECT_BINARY_DIR}/tests/fixtures/plugins)
endif()

set(examples_shared ${PROJECT_SOURCE_DIR}/plugins/examples/shared)
add_contextual_menu_plugin(fixture_CommandScript
    SOURCES fixtures/CommandScript.c ${examples_shared}/PluginCOM.c ${examples_shared}/MenuRecords.c
    INFO_PLIST ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/CommandScript.plist.in
    OUTPUT_DIRECTORY ${KEYVANE_BUNDLE_OUTPUT_DIR}/test-plugins
    BUNDLE_NAME CommandScript)
target_include_directories(fixture_CommandScript PRIVATE ${examples_shared})

keyvane_add_gtest(agent_execution_tests
    SOURCES
        CommandLookupTests.cpp
        ShortcutExecutionTests.cpp
        ${examples_shared}/MenuRecords.c
    LIBS keyvane_agent_core)
target_include_directories(agent_execution_tests PRIVATE ${examples_shared})
target_compile_definitions(agent_execution_tests PRIVATE
    KEYVANE_BROKEN_BUNDLES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/bundles/broken")
add_dependencies(agent_execution_tests keyvane_fixture_plugins fixture_CommandScript)

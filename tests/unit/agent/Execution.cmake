# Tests of running a shortcut's command inside the agent: finding the plug-in and the command, and
# what the plug-in and the bezels see for each outcome.
set(examples_shared ${PROJECT_SOURCE_DIR}/plugins/examples/shared)
keyvane_add_gtest(agent_execution_tests
    SOURCES
        CommandLookupTests.cpp
        ShortcutExecutionTests.cpp
        ${examples_shared}/MenuRecords.c
    LIBS keyvane_agent_core)
target_include_directories(agent_execution_tests PRIVATE ${examples_shared})
target_compile_definitions(agent_execution_tests PRIVATE
    KEYVANE_BROKEN_BUNDLES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/bundles/broken")
add_dependencies(agent_execution_tests keyvane_fixture_plugins)

# The agent's context creation: its choice of source (stand-in Finder, provider scripts, a stand-in
# helper port), the request to the helper, and lists of paths as contexts.
keyvane_add_gtest(agent_context_tests
    SOURCES
        ContextTestSupport.cpp
        FakeHelper.cpp
        ContextSourceTests.cpp
        HelperRequestTests.cpp
        FileContextTests.cpp
    LIBS keyvane_agent_core)
target_compile_definitions(agent_context_tests PRIVATE FINDER_STANDIN_PATH="$<TARGET_FILE:keyvane_standin_finder>")
add_dependencies(agent_context_tests keyvane_standin_finder)

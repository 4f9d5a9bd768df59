# Apple events between processes: the test program and the peer it talks to.
add_executable(keyvane_aeipc_peer AEPeer.cpp)
target_link_libraries(keyvane_aeipc_peer PRIVATE macplatform)

keyvane_add_gtest(aeipc_tests
    SOURCES AEInterprocessTests.cpp
    LIBS macplatform)
target_compile_definitions(aeipc_tests PRIVATE AEPEER_PATH="$<TARGET_FILE:keyvane_aeipc_peer>")
add_dependencies(aeipc_tests keyvane_aeipc_peer)

# Memory, files, folders and aliases; bundles, plug-ins and executable architectures.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fixtures/bundles ${CMAKE_CURRENT_BINARY_DIR}/fixtures)

keyvane_add_gtest(carbon_files_tests
    SOURCES
        MacMemoryTests.cpp
        FileRefTests.cpp
        FolderIterationTests.cpp
        FindFolderTests.cpp
        AliasTests.cpp
    LIBS macplatform)

keyvane_add_gtest(bundles_tests
    SOURCES
        BundleTests.cpp
        BundleResourceTests.cpp
        ExecutableArchitectureTests.cpp
        PlugInTests.cpp
    LIBS macplatform)
add_dependencies(bundles_tests ${KEYVANE_BUNDLES_TEST_FIXTURES})

# Memory, files, folders and aliases.
keyvane_add_gtest(carbon_files_tests
    SOURCES
        MacMemoryTests.cpp
        FileRefTests.cpp
        FolderIterationTests.cpp
        FindFolderTests.cpp
        AliasTests.cpp
    LIBS macplatform)

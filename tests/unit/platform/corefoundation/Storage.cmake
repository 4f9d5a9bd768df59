keyvane_add_gtest(storage_tests
    SOURCES
        PropertyListTests.cpp
        PropertyListFuzzTests.cpp
        PlistFileTests.cpp
        PreferencesTests.cpp
        PreferencesProcessTests.cpp
        SamplePropertyLists.cpp
    LIBS macplatform)
# The tests reach the layer's internal file API (PlistFile.h) too.
target_link_libraries(storage_tests PRIVATE platform_corefoundation_internals)

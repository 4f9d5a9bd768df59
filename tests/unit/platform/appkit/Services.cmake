# Pasteboards and the Services mechanism: request bytes, the user's registry, a provider served on a
# port of its own thread and reached by title.
keyvane_add_gtest(services_tests
    SOURCES
        PasteboardTests.cpp
        ServicesWireTests.cpp
        PerformServiceTests.cpp
    LIBS macplatform)
target_link_libraries(services_tests PRIVATE platform_appkit_internals)

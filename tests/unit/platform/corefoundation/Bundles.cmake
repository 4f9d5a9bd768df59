# Bundles, plug-ins and executable architectures, on bundles built like any contextual-menu plug-in.
keyvane_add_gtest(bundles_tests
    SOURCES
        BundleTests.cpp
        BundleResourceTests.cpp
        ExecutableArchitectureTests.cpp
        PlugInTests.cpp
    LIBS macplatform)
add_dependencies(bundles_tests keyvane_fixture_bundles)

# Bundles, plug-ins and executable architectures.
target_sources(macplatform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BundleRegistry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Bundle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BundleResources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BundleLoading.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExecutableArchitectures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlugIn.cpp)

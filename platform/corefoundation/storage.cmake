# Property lists (through libplist), dates, errors and preferences.
target_sources(macplatform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CFDate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BinaryPlistScreen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlistNodeConversion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PropertyList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PropertyListCopy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PropertyListErrors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlistFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PreferencesLocation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PreferencesStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Preferences.cpp)

# Core Foundation objects: runtime calls, strings, numbers, collections, data, UUIDs, URLs.
target_sources(macplatform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CFObject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFInternal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFString.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFStringEncoding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFStringSearch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFStringCase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFStringFormat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFNumber.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFBoolean.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFArray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFDictionary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFUUID.cpp)
target_sources(macplatform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CFURLParts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFURL.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFURLEscapes.cpp)

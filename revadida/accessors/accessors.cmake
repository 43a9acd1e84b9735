# The accessor families of vk_revadida: the master's own dictionary and the remote objects of a
# joint. Included from revadida/CMakeLists.txt, which adds VK_REVADIDA_ACCESSOR_SOURCES to the
# library; the tests are added from here once the library target exists.
set(VK_REVADIDA_ACCESSOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/communicationaccessors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/localaccessors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/localdictionary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/manufactureraccessors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profileaccessors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stringgetters.cpp
)

if(COMMAND vk_add_gtest AND TARGET vk_revadida AND NOT TARGET revadida_accessors_exports_test)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/accessors/tests)
endif()

# Helpers that give every folder the same shape: one static library of the folder's sources, one
# GoogleTest executable per test folder, registered with CTest.

# morvanta_library(NAME [DEPS lib...]): the *.cpp files of the calling folder become one library.
# A folder with no sources yet is an interface target, so others can already link it.
function(morvanta_library name)
    cmake_parse_arguments(ML "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(srcs)
        add_library(${name} STATIC ${srcs})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ML_DEPS})
        target_compile_options(${name} PRIVATE ${MORVANTA_WARNINGS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ML_DEPS})
    endif()
endfunction()

# morvanta_test(NAME [DEPS lib...]): the *.cpp files of the calling test folder become one test
# executable; each GoogleTest case is its own CTest test, so ctest -j runs them side by side.
function(morvanta_test name)
    cmake_parse_arguments(MT "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${MT_DEPS} morvanta_clean_state morvanta_test_support GTest::gtest GTest::gmock)
    target_compile_options(${name} PRIVATE ${MORVANTA_WARNINGS})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
endfunction()

# Every tests/<floor>/<folder>/CMakeLists.txt is picked up, so a new test folder needs no edit here.
macro(morvanta_add_test_dirs)
    file(GLOB_RECURSE _test_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(_list ${_test_lists})
        get_filename_component(_dir ${_list} DIRECTORY)
        if(NOT _dir STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}/support")
            add_subdirectory(${_dir})
        endif()
    endforeach()
endmacro()

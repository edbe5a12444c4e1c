# Helpers that give every folder the same shape: one static library of the folder's sources, one
# GoogleTest executable per test folder, registered with CTest.

# Every library compiles against one precompiled header of the standard headers nearly every file
# includes, and every test against one that adds GoogleTest: most of a clean build was parsing
# those same headers again for each file. GCC only; clang builds (the fuzzers) compile as before.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    option(MORVANTA_PCH "Compile against precompiled standard headers" ON)
else()
    option(MORVANTA_PCH "Compile against precompiled standard headers" OFF)
endif()
set(MORVANTA_PCH_STD <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
    <functional> <map> <memory> <string> <string_view> <utility> <vector>)
if(MORVANTA_PCH)
    file(WRITE ${PROJECT_BINARY_DIR}/morvanta_pch.cpp "// The source the shared precompiled header is built with.\n")
    add_library(morvanta_std_pch OBJECT ${PROJECT_BINARY_DIR}/morvanta_pch.cpp)
    target_compile_options(morvanta_std_pch PRIVATE ${MORVANTA_WARNINGS})
    target_precompile_headers(morvanta_std_pch PRIVATE ${MORVANTA_PCH_STD})
endif()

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
        if(MORVANTA_PCH)
            target_precompile_headers(${name} REUSE_FROM morvanta_std_pch)
        endif()
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ML_DEPS})
    endif()
endfunction()

# morvanta_test(NAME [DEPS lib...]): the *.cpp files of the calling test folder become one test
# executable, one CTest test: the binary runs all its cases in one process in a shuffled order
# (fixed seed, so a failure can be run again as it was), and ctest -j runs the binaries side by
# side. A case that leans on another's leftovers fails here; each case makes its own folders.
# Run one case alone with the binary's --gtest_filter.
set(MORVANTA_TEST_SEED 4242 CACHE STRING "Seed of the shuffled order the tests run in")
function(morvanta_test name)
    cmake_parse_arguments(MT "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${MT_DEPS} morvanta_clean_state morvanta_test_support GTest::gtest GTest::gmock)
    target_compile_options(${name} PRIVATE ${MORVANTA_WARNINGS})
    if(MORVANTA_PCH)
        target_precompile_headers(${name} REUSE_FROM morvanta_test_pch)
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_shuffle --gtest_random_seed=${MORVANTA_TEST_SEED} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 1800)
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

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

# Batches of a target's files compile as one file each (CMake's unity build). A clean build spends
# seconds per compiler run before the first line of our own code (the precompiled headers are
# large), so fewer, larger runs cut the compiling by half. Files in one batch share their internal
# names: two files with the same name in an anonymous namespace cannot share a batch. Rename one of
# them, or list the file in cmake/unity_skip.txt (it then compiles alone). MORVANTA_UNITY=OFF
# compiles every file on its own, the way to check that each still includes what it uses.
option(MORVANTA_UNITY "Compile each target's files together in batches" ON)
set(MORVANTA_UNITY_BATCH 8 CACHE STRING "How many source files one compiler run takes")
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_skip.txt MORVANTA_UNITY_SKIP REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/unity_skip.txt)
function(morvanta_unity target)
    if(NOT MORVANTA_UNITY)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MORVANTA_UNITY_BATCH})
    get_target_property(_srcs ${target} SOURCES)
    foreach(_src ${_srcs})
        file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
        if(_rel IN_LIST MORVANTA_UNITY_SKIP)
            set_source_files_properties(${_src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
    # A fixture in an anonymous namespace is no fault in a file that is its own batch's member.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# morvanta_library(NAME [DEPS lib...]): the *.cpp files of the calling folder become one library.
# A folder with no sources yet is an interface target, so others can already link it.
function(morvanta_library name)
    cmake_parse_arguments(ML "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(srcs)
        add_library(${name} STATIC ${srcs})
        morvanta_unity(${name})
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
# The binaries that take longest start first, so that a run on two cores does not end on one of
# them left running alone.
set(MORVANTA_LONG_TESTS test_shell_commands test_app test_vector_formats_writers test_shell_app test_tools
    test_vectorize_optimiser test_raster_formats test_raster_edit test_shell_automation
    test_vector_formats_readers test_vectorize_tracking)
# Binaries that run long in one process: CTest runs each as this many shards side by side (Google
# Test's own sharding; every test still runs once, in a process of its shard), so that on two cores
# the longest binary does not finish alone long after the rest.
set(MORVANTA_SHARDED_TESTS "test_app=3")
# Binaries that drive SANE's test backend in their own process. The backend stops its reader thread
# with an asynchronous pthread_cancel, which can land while that thread holds the allocator's lock
# (seen once under AddressSanitizer: the test process then waits on the lock for ever). They finish
# in seconds, so they get a short time limit, and the test run starts a binary again only when it
# ran out of time (ctest --repeat after-timeout): a real failure still fails.
set(MORVANTA_SANE_TESTS test_platform_scanning test_scanning)
function(morvanta_test name)
    cmake_parse_arguments(MT "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    # The data files the tests read are the ones the build stages for its program.
    if(TARGET morvanta_share)
        add_dependencies(${name} morvanta_share)
    endif()
    morvanta_unity(${name})
    target_link_libraries(${name} PRIVATE ${MT_DEPS} morvanta_clean_state morvanta_test_support GTest::gtest GTest::gmock)
    target_compile_options(${name} PRIVATE ${MORVANTA_WARNINGS})
    if(MORVANTA_PCH)
        target_precompile_headers(${name} REUSE_FROM morvanta_test_pch)
    endif()
    set(shards 1)
    foreach(entry ${MORVANTA_SHARDED_TESTS})
        if(entry MATCHES "^${name}=([0-9]+)$")
            set(shards ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(test_names ${name})
    if(shards GREATER 1)
        set(test_names "")
        math(EXPR last "${shards} - 1")
        foreach(index RANGE ${last})
            math(EXPR number "${index} + 1")
            set(test_name ${name}_${number}_of_${shards})
            add_test(NAME ${test_name} COMMAND ${name} --gtest_shuffle --gtest_random_seed=${MORVANTA_TEST_SEED}
                     --gtest_brief=1)
            set_tests_properties(${test_name} PROPERTIES ENVIRONMENT
                                 "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
            list(APPEND test_names ${test_name})
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name} --gtest_shuffle --gtest_random_seed=${MORVANTA_TEST_SEED} --gtest_brief=1)
    endif()
    foreach(test_name ${test_names})
        set_tests_properties(${test_name} PROPERTIES TIMEOUT 1800)
        if(name IN_LIST MORVANTA_SANE_TESTS)
            set_tests_properties(${test_name} PROPERTIES TIMEOUT 240)
        endif()
        if(name IN_LIST MORVANTA_LONG_TESTS)
            set_tests_properties(${test_name} PROPERTIES COST 100)
        endif()
    endforeach()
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

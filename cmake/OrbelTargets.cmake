# Build helpers shared by every area: one static library per area, one test program per test group.

# Links with lld when it is there (the install list has it): the test programs carry much debug information.
find_program(ORBEL_LLD ld.lld)
if(ORBEL_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# The 16-byte compare-exchange of the lock-free words needs cmpxchg16b.
add_compile_options(-mcx16)
# Position-independent code lets a symbol be interposed at load time, which keeps the compiler from inlining
# calls inside a file; our libraries are static and never interposed.
add_compile_options(-fno-semantic-interposition)

# Line tables only (-g1) outside debug builds: file and line of every frame are all a backtrace or a sanitizer
# report needs, and full debug information took a third of an optimised library's compile time. The sanitizer
# flavours exist to run the tests under the checkers: -O1, as the sanitizers recommend.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-g1)
endif()
if(ORBEL_SANITIZE)
    add_compile_options(-O1)
endif()

if(ORBEL_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(ORBEL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    add_compile_definitions(ORBEL_THREAD_SANITIZER=1)
elseif(ORBEL_SANITIZE)
    message(FATAL_ERROR "ORBEL_SANITIZE must be empty, address or thread")
endif()

# The fuzz flavour (clang): every library gets the fuzzer's coverage; only the fuzz programs link its driver.
if(ORBEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORBEL_FUZZ needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link
        "-fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/scripts/ubsan-ignorelist.txt")
endif()

# The address flavour serves every labelled block from its own system allocation (see the memory system).
if(ORBEL_SANITIZE STREQUAL "address")
    add_compile_definitions(ORBEL_ADDRESS_SANITIZER=1)
endif()

# orbel_trap_float_division(<target>...): in the address flavour a float division by zero in the targets' own code
# stops the run; g++'s undefined-behaviour set leaves that check out. Areas whose steps must never divide by a zero
# they were given ask for it for their library and its tests.
function(orbel_trap_float_division)
    if(ORBEL_SANITIZE STREQUAL "address")
        foreach(target ${ARGN})
            if(TARGET ${target})
                target_compile_options(${target} PRIVATE
                    -fsanitize=float-divide-by-zero -fno-sanitize-recover=float-divide-by-zero)
            endif()
        endforeach()
    endif()
endfunction()

# Checks that cost (ORBEL_SLOW_ASSERT) run in debug and sanitizer builds only.
if(ORBEL_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_definitions(ORBEL_SLOW_CHECKS=1)
endif()

# Warnings are errors in our own code (never applied to third-party targets).
function(orbel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
    # A unity unit includes the sources, and g++ then takes every type of a source's anonymous namespace for one
    # declared in a header.
    if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# orbel_area(NAME DIR <dir> [DEPS ...]): every .cpp below DIR except under Tests/ and Program/ (an executable's own
# entry) makes one static library.
function(orbel_area name)
    cmake_parse_arguments(ARG "" "DIR" "DEPS;SUBAREAS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
    list(FILTER sources EXCLUDE REGEX "/(Tests|Program)/")
    # Folders that are areas of their own build their own libraries.
    foreach(subarea ${ARG_SUBAREAS})
        list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${subarea}/")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    orbel_warnings(${name})
    # Programs that take every area (the fuzz targets) read the list.
    set_property(GLOBAL APPEND PROPERTY ORBEL_AREAS ${name})
endfunction()

# orbel_link_modules(<target> <PRIVATE|INTERFACE> <registrar>...): an optional module fills its slot of the module
# registry from a static initialiser (its ModuleCallbackRegistrar) in a file nothing else need call into; a program
# that carries the module links that registrar by name.
function(orbel_link_modules target scope)
    foreach(registrar ${ARGN})
        target_link_options(${target} ${scope} "LINKER:--undefined=${registrar}")
    endforeach()
endfunction()

# orbel_area_tests(AREA DIR <Tests dir> DEPS ... [THREAD_GROUPS ...] [CASE_COST n]): each folder below DIR is one
# test group. CASE_COST (default 1) weighs the main program's cases when ctest orders a first run (see below).
# An area builds at most two test programs: "<AREA>Tests" from its test files directly in DIR and every group not
# named in THREAD_GROUPS, and "<AREA>ThreadTests" from the groups named there (labelled "threads": the
# thread-sanitizer flavour builds and runs only those). One program per area, not per group, keeps the number of
# units that parse the shared headers small and links each area's tests once.  Every test is labelled with its area.
function(orbel_area_tests area)
    cmake_parse_arguments(ARG "" "DIR;CASE_COST" "DEPS;THREAD_GROUPS" ${ARGN})
    if(NOT ARG_CASE_COST)
        set(ARG_CASE_COST 1)
    endif()
    set_property(GLOBAL PROPERTY ORBEL_THREAD_GROUPS_${area} ${ARG_THREAD_GROUPS})
    file(GLOB entries RELATIVE "${ARG_DIR}" CONFIGURE_DEPENDS "${ARG_DIR}/*")
    list(SORT entries)
    file(GLOB main_sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
    list(SORT main_sources)
    set(thread_sources "")
    foreach(entry ${entries})
        if(NOT IS_DIRECTORY "${ARG_DIR}/${entry}" OR entry STREQUAL "Support")
            continue()
        endif()
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/${entry}/*.cpp")
        list(SORT sources)
        if(entry IN_LIST ARG_THREAD_GROUPS)
            list(APPEND thread_sources ${sources})
        else()
            list(APPEND main_sources ${sources})
        endif()
    endforeach()
    _orbel_add_test_program("${area}Tests" "${area}" "${main_sources}" "${ARG_DEPS}" ${ARG_CASE_COST})
    _orbel_add_test_program("${area}ThreadTests" "${area};threads" "${thread_sources}" "${ARG_DEPS}" 1)
    if(TARGET ${area}ThreadTests)
        # The thread-sanitizer flavour builds only these programs.
        if(NOT TARGET OrbelThreadTests)
            add_custom_target(OrbelThreadTests)
        endif()
        add_dependencies(OrbelThreadTests ${area}ThreadTests)
    endif()
endfunction()

# A test program runs each of its test suites in one process (ORBEL_GROUP_TESTS): starting a program and loading its
# libraries costs more than most of its cases, the sanitized ones most. One ctest entry per suite,
# "<program>/<suite>", runs the program with --orbel_shared_process: a case that needs a process of its own
# (REQUIRE_OWN_PROCESS) skips there and the program runs it alone before it ends, and every failing case is named in
# the output (one that ends the process is the last one started there). The thread flavour keeps one process per
# case: its few programs are all threading tests, and a report there names one case.
if(ORBEL_SANITIZE STREQUAL "thread")
    set(_orbel_group_default OFF)
else()
    set(_orbel_group_default ON)
endif()
option(ORBEL_GROUP_TESTS "Run each test suite in one process" ${_orbel_group_default})

# Included by ctest for every grouped program (ORBEL_GROUP_PROGRAM, ORBEL_GROUP_LABELS, ORBEL_GROUP_FILE): lists the
# program's suites when the program is newer than the list, then adds the list's tests.
set(_orbel_group_script [===[
if(NOT EXISTS "${ORBEL_GROUP_PROGRAM}")
    get_filename_component(name "${ORBEL_GROUP_PROGRAM}" NAME)
    add_test("${name}_NOT_BUILT" "${name}_NOT_BUILT")
    return()
endif()
if(NOT EXISTS "${ORBEL_GROUP_FILE}" OR NOT "${ORBEL_GROUP_FILE}" IS_NEWER_THAN "${ORBEL_GROUP_PROGRAM}" OR
   NOT "${ORBEL_GROUP_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    execute_process(COMMAND "${ORBEL_GROUP_PROGRAM}" --gtest_list_tests TIMEOUT 60
        OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ORBEL_GROUP_PROGRAM} --gtest_list_tests failed (${result}):
${listing}")
    endif()
    get_filename_component(program_name "${ORBEL_GROUP_PROGRAM}" NAME)
    # Comments (parameter values) go, and with them anything that would break the line list.
    string(REGEX REPLACE "  #[^
]*" "" listing "${listing}")
    string(REGEX REPLACE "[][;]" "" listing "${listing}")
    string(REGEX MATCHALL "[^
]+" lines "${listing}")
    set(suites "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^  ")
            math(EXPR "cases_${suite}" "${cases_${suite}} + 1")
        elseif(line MATCHES "^([^ ]+)[.]$")
            set(suite "${CMAKE_MATCH_1}")
            set("cases_${suite}" 0)
            if(NOT suite MATCHES "^DISABLED_")
                list(APPEND suites "${suite}")
            endif()
        endif()
    endforeach()
    set(content "")
    foreach(suite IN LISTS suites)
        # A case alone gets 300 s; a suite gets that once and 30 s for each of its cases, so that a hang still ends in
        # minutes rather than in the hours that 300 s a case would give a big suite.
        math(EXPR timeout "300 + 30 * ${cases_${suite}}")
        # A first run has no measured times: ctest then starts the suites with the most (weighed) cases first, so
        # that a long one does not start last and run alone at the end.
        math(EXPR cost "${cases_${suite}} * ${ORBEL_GROUP_CASE_COST}")
        string(APPEND content
            "add_test([==[${program_name}/${suite}]==] [==[${ORBEL_GROUP_PROGRAM}]==] "
            "[==[--gtest_filter=${suite}.*]==] --orbel_shared_process)\n"
            "set_tests_properties([==[${program_name}/${suite}]==] PROPERTIES LABELS [==[${ORBEL_GROUP_LABELS}]==] "
            "ENVIRONMENT SDL_VIDEODRIVER=offscreen TIMEOUT ${timeout} COST ${cost})\n")
    endforeach()
    file(WRITE "${ORBEL_GROUP_FILE}" "${content}")
endif()
include("${ORBEL_GROUP_FILE}")
]===])
if(ORBEL_GROUP_TESTS)
    file(WRITE "${CMAKE_BINARY_DIR}/OrbelTestGroups.cmake" "${_orbel_group_script}")
endif()

function(_orbel_add_grouped_tests target labels case_cost)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
    string(CONCAT content
        "set(ORBEL_GROUP_PROGRAM [==[$<TARGET_FILE:${target}>]==])\n"
        "set(ORBEL_GROUP_LABELS [==[${labels}]==])\n"
        "set(ORBEL_GROUP_CASE_COST ${case_cost})\n"
        "set(ORBEL_GROUP_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake]==])\n"
        "include([==[${CMAKE_BINARY_DIR}/OrbelTestGroups.cmake]==])\n")
    file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

function(_orbel_add_test_program target labels sources deps case_cost)
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${deps} OrbelTestMain GTest::gtest GTest::gmock)
    orbel_warnings(${target})
    # The code under test keeps the flavour's optimisation; the tests' own code, mostly expanded assertion macros,
    # is not optimised: a test program's unit compiles in about 70% of the time it takes at -Og, and the tests run
    # no slower in any way that matters.
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_compile_options(${target} PRIVATE -O0)
    endif()
    if(ORBEL_GROUP_TESTS)
        _orbel_add_grouped_tests(${target} "${labels}" ${case_cost})
        return()
    endif()
    # OpenGL tests render headless through SDL2's offscreen driver; none needs a display or a GPU.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 ENVIRONMENT "SDL_VIDEODRIVER=offscreen")
    # Discovery flattens a list given in PROPERTIES (every label after the first became a property name), so the
    # labels are set by a script that ctest runs after the discovered tests are added.
    set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${label_script}"
        "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
endfunction()

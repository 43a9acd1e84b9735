# vk_threaded_tests builds only the test programs labelled "threads" (and what they need): the
# ThreadSanitizer pass builds and runs no others.
if(NOT TARGET vk_threaded_tests)
    add_custom_target(vk_threaded_tests)
endif()

# What every test program shares: threaded ones join vk_threaded_tests; the release build compiles
# the test programs' own code at -O1 (a fifth quicker to build than -O2), the libraries they drive
# keep -O2.
function(vk_test_program name labels)
    if("threads" IN_LIST labels)
        add_dependencies(vk_threaded_tests ${name})
    endif()
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
endfunction()

# vk_add_gtest(NAME name SOURCES ... LIBS ... [LABELS ...] [COST cost])
# Builds one GoogleTest program and registers each of its cases with ctest.
# Label threaded tests "threads": the ThreadSanitizer pass runs those; "nosan": the
# AddressSanitizer pass leaves them out. COST: cases that run far longer than the others start
# before them.
function(vk_add_gtest)
    cmake_parse_arguments(T "" "NAME;COST" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    # A program of several files is one translation unit (a unity build): gtest and the headers
    # under test are read once rather than once per file, which takes most of each file's compile.
    # The names local to a file (its anonymous namespace) must therefore differ across the
    # program's files.
    list(LENGTH T_SOURCES source_count)
    if(source_count GREATER 1)
        set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    set(properties TIMEOUT 300)
    if(T_COST)
        list(APPEND properties COST ${T_COST})
    endif()
    if(T_LABELS)
        list(JOIN T_LABELS "\\;" labels)
        list(APPEND properties LABELS "${labels}")
    endif()
    vk_test_program(${T_NAME} "${T_LABELS}")
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties})
endfunction()

# vk_add_qtest(NAME name SOURCES ... LIBS ... [LABELS ...])
# Builds one QtTest program (its main from VK_QTEST_MAIN) and registers it with ctest. A QtTest
# program runs a whole test class, many times longer than one GoogleTest case: it starts before
# them (COST), and the short cases fill the cores around it instead of it ending the run alone.
function(vk_add_qtest)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt5::Test Threads::Threads)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300 COST 10)
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    vk_test_program(${T_NAME} "${T_LABELS}")
endfunction()

# Compiler settings shared by every target of ours (third-party code is untouched).

set(PICTRAIL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough -Werror)
set(PICTRAIL_C_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Werror)

set(PICTRAIL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)

# pictrail_setup_target(<target>): warnings as errors, and the sanitizers when enabled.
function(pictrail_setup_target target)
    if(PICTRAIL_FUZZ)
        return() # clang's warnings differ from the compiler the project is kept clean with
    endif()
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${PICTRAIL_WARNINGS}>
        $<$<COMPILE_LANGUAGE:C>:${PICTRAIL_C_WARNINGS}>)
    if(PICTRAIL_SANITIZE)
        target_compile_options(${target} PRIVATE ${PICTRAIL_SANITIZER_FLAGS})
        target_link_options(${target} PRIVATE ${PICTRAIL_SANITIZER_FLAGS})
    endif()
endfunction()

# pictrail_compile_for_checking(<target>): in the sanitizer build, the target's own sources (tests and
# benchmarks, never the code they exercise) are compiled with -Og: a third of the time of -O2 for
# GoogleTest's expanded macros, with every sanitizer check still in place.
function(pictrail_compile_for_checking target)
    if(PICTRAIL_SANITIZE)
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Og>)
    endif()
endfunction()

# pictrail_compile_cli11_lightly(<target> [SOURCES ...]): CLI11 is one large header; with the sanitizers
# a source that includes it compiles in a minute at -O2 and in 20 seconds at -Og. A command line is parsed
# once per run, so the sanitizer build compiles those sources (all of the target's when none are named)
# with -Og, every check still in place.
function(pictrail_compile_cli11_lightly target)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    if(NOT PICTRAIL_SANITIZE)
        return()
    endif()
    if(ARG_SOURCES)
        set_source_files_properties(${ARG_SOURCES} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Og)
    else()
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Og>)
    endif()
endfunction()

# pictrail_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable, registered with CTest.
function(pictrail_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    pictrail_setup_target(${name})
    pictrail_compile_for_checking(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "PICTRAIL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# pictrail_add_widget_test(<name> SOURCES ... LIBS ...): a GoogleTest executable of windows: its main
# makes the application object, and the windows draw off screen.
function(pictrail_add_widget_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    pictrail_setup_target(${name})
    pictrail_compile_for_checking(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pt_widget_testmain GTest::gtest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "PICTRAIL_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()

# pictrail_add_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target in fuzz builds; in the
# normal build, a CTest entry that runs the prebuilt fuzzer briefly when PICTRAIL_FUZZER_DIR is set.
function(pictrail_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
    if(PICTRAIL_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
        add_dependencies(fuzzers ${name})
    elseif(PICTRAIL_TESTS AND PICTRAIL_FUZZER_DIR)
        # New inputs go to a corpus folder in the build tree; the checked-in seeds stay as they are.
        set(work_corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
        file(MAKE_DIRECTORY ${work_corpus})
        add_test(NAME fuzz.${name}
            COMMAND ${PICTRAIL_FUZZER_DIR}/${name} -max_total_time=${PICTRAIL_FUZZ_SECONDS}
                    -rss_limit_mb=1024 ${work_corpus} ${ARG_CORPUS})
    endif()
endfunction()

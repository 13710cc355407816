# stampwell_library(NAME DIR DEPS...): a static library from every source in DIR
# (recursively), include root at the repository top.
function(stampwell_library name dir)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# stampwell_test_suite(NAME DIR DEPS...): one test program from every *.cpp in DIR.
function(stampwell_test_suite name dir)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_definitions(${name} PRIVATE
        STAMPWELL_TEST_LIBRARY_DIR="${STAMPWELL_LIBRARY_DIR}"
        STAMPWELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        STAMPWELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "STAMPWELL_LIBRARY_PATH=${STAMPWELL_LIBRARY_DIR}")
endfunction()

# stampwell_emulator(MODULE SOURCES...): a shared library named as the vendor's
# module (lib<MODULE>.so) that nothing links; it is loaded by name at run time.
function(stampwell_emulator target module)
    add_library(${target} SHARED ${ARGN})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${module}" PREFIX "lib")
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    set_property(GLOBAL APPEND PROPERTY STAMPWELL_EMULATORS ${target})
endfunction()

# stampwell_emulator_program(TARGET SOURCES...): a helper program of the
# emulators (one that makes a virtual device), installed with them.
function(stampwell_emulator_program target)
    add_executable(${target} ${ARGN})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    set_property(GLOBAL APPEND PROPERTY STAMPWELL_EMULATOR_PROGRAMS ${target})
endfunction()

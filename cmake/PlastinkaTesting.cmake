# plastinka_add_test(NAME name SOURCES ... LIBS ... [LABEL unit|e2e] [TIMEOUT seconds])
#
# One GoogleTest executable; its cases are discovered by ctest when the tests
# run (not at build time, so sanitizer builds stay fast). Every test runs
# headless with its own runtime folder: the shared test main sets both (a
# list-valued ENVIRONMENT property does not survive test discovery).
if(PLASTINKA_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(PLASTINKA_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
  file(MAKE_DIRECTORY ${PLASTINKA_TEST_RUNTIME_DIR})
  file(CHMOD ${PLASTINKA_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

  add_library(plastinka_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(plastinka_test_main PUBLIC GTest::gtest GTest::gmock)
  target_compile_definitions(plastinka_test_main PRIVATE
    PLASTINKA_TEST_RUNTIME_DIR="${PLASTINKA_TEST_RUNTIME_DIR}")
endif()

function(plastinka_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} plastinka_test_main)
  target_compile_definitions(${T_NAME} PRIVATE
    PLASTINKA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PLASTINKA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${T_LABEL}
      TIMEOUT ${T_TIMEOUT})
endfunction()

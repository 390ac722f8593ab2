# The search screen: reading the service's answers, and the screen against
# the local service.
find_package(Qt6 REQUIRED COMPONENTS Test)
plastinka_add_test(NAME library_search_tests
  SOURCES
    ${PROJECT_SOURCE_DIR}/tests/ui/TestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SearchResultsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DownloadedSearchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SearchViewControllerTest.cpp
  LIBS plastinka_library plastinka_service_fixture Qt6::Test
  LABEL unit
  TIMEOUT 300)

# The track record reader and the track list.
find_package(Qt6 REQUIRED COMPONENTS Test)
plastinka_add_test(NAME library_tracks_tests
  SOURCES
    TracksTestMain.cpp
    TrackRecordTest.cpp
    TracksListTest.cpp
    TracksListServiceTest.cpp
    ListLoadingTest.cpp
    TrackListActionsTest.cpp
  LIBS plastinka_library plastinka_service_fixture Qt6::Test
  LABEL unit)
target_compile_definitions(library_tracks_tests PRIVATE
  PLASTINKA_TEST_RUNTIME_DIR="${PLASTINKA_TEST_RUNTIME_DIR}")

# The local playlist store and the playlist screens.
find_package(Qt6 REQUIRED COMPONENTS Test)
plastinka_add_test(NAME library_playlists_tests
  SOURCES
    PlaylistsTestMain.cpp
    PlaylistsTestSupport.cpp
    LocalPlaylistStoreTest.cpp
    PlaylistScreensTest.cpp
  LIBS plastinka_library plastinka_service_launcher Qt6::Test
  LABEL unit)
target_compile_definitions(library_playlists_tests PRIVATE
  PLASTINKA_TEST_RUNTIME_DIR="${PLASTINKA_TEST_RUNTIME_DIR}")

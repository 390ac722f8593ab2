# The local playlist store and the playlist screens.
find_package(Qt6 REQUIRED COMPONENTS Test)
# A process that rewrites a playlist until it is killed (the kill test's).
add_executable(playlist_rewriter PlaylistRewriter.cpp)
target_link_libraries(playlist_rewriter PRIVATE plastinka_library)
plastinka_add_test(NAME library_playlists_tests
  SOURCES
    PlaylistsTestMain.cpp
    PlaylistsTestSupport.cpp
    LocalPlaylistStoreTest.cpp
    PlaylistRewriteKillTest.cpp
    PlaylistScreensTest.cpp
  LIBS plastinka_library plastinka_service_launcher Qt6::Test
  LABEL unit)
add_dependencies(library_playlists_tests playlist_rewriter)
target_compile_definitions(library_playlists_tests PRIVATE
  PLASTINKA_TEST_RUNTIME_DIR="${PLASTINKA_TEST_RUNTIME_DIR}"
  PLAYLIST_REWRITER="$<TARGET_FILE:playlist_rewriter>")

# The offline store (offline.json and the MP3 files), downloads from the
# local service, and the downloads screen.
plastinka_add_test(NAME library_offline_tests
  SOURCES
    ${PROJECT_SOURCE_DIR}/tests/ui/TestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OfflineStoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OfflineDownloadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OfflineCacheClearingTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/settings/Unprivileged.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DownloadsViewControllerTest.cpp
  LIBS plastinka_library plastinka_service_launcher
  LABEL unit
  TIMEOUT 300)
# The folder helpers shared with the settings tests: a temporary folder
# others may enter, and work done as another user.
target_include_directories(library_offline_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/settings)

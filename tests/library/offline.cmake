# The offline store (offline.json and the MP3 files), downloads from the
# local service, and the downloads screen.
plastinka_add_test(NAME library_offline_tests
  SOURCES
    ${PROJECT_SOURCE_DIR}/tests/ui/TestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OfflineStoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OfflineDownloadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DownloadsViewControllerTest.cpp
  LIBS plastinka_library plastinka_service_launcher
  LABEL unit
  TIMEOUT 300)

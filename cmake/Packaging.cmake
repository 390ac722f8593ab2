# The program's version as it reports it (plastinka --version), and the
# Debian package: cpack -G DEB in the build folder writes
# plastinka_<version>_<arch>.deb with what `cmake --install` installs.
if(TARGET plastinka)
  target_compile_definitions(plastinka PRIVATE PLASTINKA_VERSION="${PROJECT_VERSION}")
endif()

set(CPACK_PACKAGE_NAME plastinka)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Plastinka")
set(CPACK_PACKAGE_CONTACT "Plastinka developers <plastinka@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music player for the recordings of an online audio account")
set(CPACK_PACKAGE_DESCRIPTION
    "Plastinka signs in to an online audio service, lists the account's recordings, \
albums and search results, plays them, and keeps chosen recordings offline. \
The desktop's media keys control it through MPRIS. The package also holds \
plastinka-service, a local server speaking the same API.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link (Qt 6 Widgets, Svg, DBus and
# WebEngine, libplist, GStreamer, OpenSSL, SQLite, TagLib, LAME) are
# found by dpkg-shlibdeps with their versions. What is only loaded at run time
# is named here: the GStreamer elements (playbin from base; the MP3 decoder,
# the HTTP source and autoaudiosink's outputs), TLS for GStreamer's HTTPS
# streams, the CAs for libcurl and Qt's X11/Wayland platform plugins.
# libcurl is loaded at run time too (the player does not link it, see
# src/platform/transport/CMakeLists.txt): its package is the one that holds the
# file the build found, at least the version whose options the player sets
# (CURLOPT_PROTOCOLS_STR came in 7.85).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(plastinka_curl_package libcurl4)
find_program(PLASTINKA_DPKG dpkg)
if(PLASTINKA_DPKG AND PLASTINKA_CURL_FILE)
  execute_process(COMMAND ${PLASTINKA_DPKG} -S "${PLASTINKA_CURL_FILE}"
                  OUTPUT_VARIABLE plastinka_curl_owner ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND plastinka_curl_owner MATCHES "^([a-z0-9][a-z0-9.+-]*)(:[a-z0-9]+)?: ")
    set(plastinka_curl_package ${CMAKE_MATCH_1})
  else()
    message(WARNING "no Debian package holds ${PLASTINKA_CURL_FILE}; the package depends on ${plastinka_curl_package}")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "${plastinka_curl_package} (>= 7.85.0), gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-alsa, gstreamer1.0-pulseaudio, glib-networking, ca-certificates, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)

# PLASTINKA_TSAN: the tree built with ThreadSanitizer (with clang). CI builds
# only the JSON, platform and network layers with their unit tests this way
# (.ci/run); the ASan/UBSan build is PLASTINKA_SANITIZE.
option(PLASTINKA_TSAN "Build with ThreadSanitizer (use clang)" OFF)
if(PLASTINKA_TSAN)
  if(PLASTINKA_SANITIZE)
    message(FATAL_ERROR "PLASTINKA_TSAN and PLASTINKA_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

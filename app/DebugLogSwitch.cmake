# The debug-log switch sends its request with cpp-httplib (Debian's shared
# library build, found through pkg-config).
if(NOT TARGET PkgConfig::HTTPLIB)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
target_link_libraries(oxbrin_app PUBLIC PkgConfig::HTTPLIB oxbrin_service)

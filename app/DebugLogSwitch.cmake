# The debug-log switch sends its request with cpp-httplib (Debian's shared
# library build, found through pkg-config), from the module oxbrin_http that
# the window loads on the switch's first use; the module lands beside the
# programs.
if(NOT TARGET PkgConfig::HTTPLIB)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
add_library(oxbrin_http MODULE ${CMAKE_CURRENT_SOURCE_DIR}/http/HttpGetModule.cpp)
target_include_directories(oxbrin_http PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(oxbrin_http PRIVATE PkgConfig::HTTPLIB)
set_target_properties(oxbrin_http PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                                             CXX_VISIBILITY_PRESET hidden)
install(TARGETS oxbrin_http LIBRARY DESTINATION .
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
add_dependencies(oxbrin_app oxbrin_http)
target_compile_definitions(oxbrin_app PRIVATE
                           OXBRIN_HTTP_MODULE="$<TARGET_FILE_NAME:oxbrin_http>")
target_link_libraries(oxbrin_app PUBLIC oxbrin_service)

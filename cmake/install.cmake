# Developer kit: what `cmake --install` lays out for a host application.
#   bin/UvcLq73.dll, bin/lq73ctl.exe
#   lib/libUvcLq73.dll.a          import library for MinGW hosts
#   lib/UvcLq73.def               export list with the __stdcall names
#   include/UvcLq73.h
#   lib/cmake/UvcLq73/            find_package(UvcLq73) -> UvcLq73::UvcLq73
# Everything is component "kit", so that scripts/package takes exactly this
# whatever else of the tree may install.
include(CMakePackageConfigHelpers)

set(UVCLQ73_CONFIG_DIR lib/cmake/UvcLq73)

# The DLL target's own import library is ld's, which a __stdcall host cannot
# use; the kit gets the dlltool one behind UvcLq73_import instead.
get_target_property(uvclq73_import_lib UvcLq73_import INTERFACE_LINK_LIBRARIES)
get_filename_component(uvclq73_import_dir "${uvclq73_import_lib}" DIRECTORY)

install(FILES $<TARGET_FILE:UvcLq73> DESTINATION bin COMPONENT kit)
install(TARGETS lq73ctl RUNTIME DESTINATION bin COMPONENT kit)
install(FILES "${uvclq73_import_lib}" "${uvclq73_import_dir}/UvcLq73.def"
        DESTINATION lib COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/include/UvcLq73.h DESTINATION include COMPONENT kit)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/UvcLq73Config.cmake.in
  ${CMAKE_BINARY_DIR}/kit/UvcLq73Config.cmake
  INSTALL_DESTINATION ${UVCLQ73_CONFIG_DIR})
# Not ARCH_INDEPENDENT: a 64-bit host finds the kit unsuitable.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/UvcLq73ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kit/UvcLq73Config.cmake
              ${CMAKE_BINARY_DIR}/kit/UvcLq73ConfigVersion.cmake
        DESTINATION ${UVCLQ73_CONFIG_DIR} COMPONENT kit)

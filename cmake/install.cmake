# Developer kit: what `cmake --install` lays out for a host application.
#   bin/UvcLq73.dll               the library, stripped
#   bin/UvcLq73.dll.debug         its debug information (named by the DLL's
#                                 .gnu_debuglink), bin/lq73ctl.exe, bin/lq73panel.exe
#   lib/libUvcLq73.dll.a          import library for MinGW hosts
#   lib/UvcLq73.lib               import library for Microsoft's linker
#   lib/UvcLq73.def               export list in dlltool's syntax
#   include/UvcLq73.h, include/UvcLq73.hpp (the C++ layer, header only)
#   lib/cmake/UvcLq73/            find_package(UvcLq73) -> UvcLq73::UvcLq73
# Everything is component "kit", so that scripts/package takes exactly this
# whatever else of the tree may install.
include(CMakePackageConfigHelpers)

set(UVCLQ73_CONFIG_DIR lib/cmake/UvcLq73)

# The DLL target's own import library is ld's, which a __stdcall host cannot
# use; the kit gets the dlltool one behind UvcLq73_import instead.
get_target_property(uvclq73_import_lib UvcLq73_import INTERFACE_LINK_LIBRARIES)
get_filename_component(uvclq73_import_dir "${uvclq73_import_lib}" DIRECTORY)

# The kit's DLL carries no debug information; a crash report is read with
# the separate file its debug link names. The build's own DLL keeps it.
set(uvclq73_kit_bin ${CMAKE_BINARY_DIR}/kit/bin)
file(MAKE_DIRECTORY ${uvclq73_kit_bin})
add_custom_command(OUTPUT ${uvclq73_kit_bin}/UvcLq73.dll ${uvclq73_kit_bin}/UvcLq73.dll.debug
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:UvcLq73> UvcLq73.dll.debug
  COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=UvcLq73.dll.debug
          $<TARGET_FILE:UvcLq73> UvcLq73.dll
  WORKING_DIRECTORY ${uvclq73_kit_bin}
  DEPENDS UvcLq73
  COMMENT "Stripped UvcLq73.dll and UvcLq73.dll.debug for the kit")
add_custom_target(UvcLq73_kit_dll ALL
  DEPENDS ${uvclq73_kit_bin}/UvcLq73.dll ${uvclq73_kit_bin}/UvcLq73.dll.debug)

install(FILES ${uvclq73_kit_bin}/UvcLq73.dll ${uvclq73_kit_bin}/UvcLq73.dll.debug
        DESTINATION bin COMPONENT kit)
install(TARGETS lq73ctl lq73panel RUNTIME DESTINATION bin COMPONENT kit)
install(FILES "${uvclq73_import_lib}" "${uvclq73_import_dir}/UvcLq73.lib"
              "${uvclq73_import_dir}/UvcLq73.def"
        DESTINATION lib COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/include/UvcLq73.h ${PROJECT_SOURCE_DIR}/include/UvcLq73.hpp
        DESTINATION include COMPONENT kit)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/UvcLq73Config.cmake.in
  ${CMAKE_BINARY_DIR}/kit/UvcLq73Config.cmake
  INSTALL_DESTINATION ${UVCLQ73_CONFIG_DIR})
# ARCH_INDEPENDENT: the package itself picks the 32- or 64-bit files.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/UvcLq73ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/kit/UvcLq73Config.cmake
              ${CMAKE_BINARY_DIR}/kit/UvcLq73ConfigVersion.cmake
        DESTINATION ${UVCLQ73_CONFIG_DIR} COMPONENT kit)

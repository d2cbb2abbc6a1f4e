# Developer kit: what `cmake --install` lays out for a host application.
#   README.md (kit/README.md: what to take for which host), LICENSE, CHANGELOG.md
#   samples/                      host projects on the installed package (samples/)
#   docs/html/                    the API reference (cmake/ApiDocs.cmake)
#   sim/                          the simulated camera, lq73ctl, lq73panel and the
#                                 library, and in sim/x64/ the 64-bit lq73ctl with
#                                 its x86/, for trying without a camera
#                                 (kit/sim/README.txt)
#   recorder/                     the recorder, for recording a real camera
#                                 (tools/camrecord/README.txt, docs/recording.md)
#   bin/UvcLq73.dll               the library, bin/lq73ctl.exe, bin/lq73panel.exe:
#                                 each stripped, with <file>.debug beside it
#                                 (named by the file's .gnu_debuglink)
#   lib/libUvcLq73.dll.a          import library for MinGW hosts
#   lib/UvcLq73.lib               import library for Microsoft's linker
#   lib/UvcLq73.def               export list in dlltool's syntax
#   include/UvcLq73.h, UvcLq73Version.h, UvcLq73.hpp (the C++ layer, header only)
#                                 and UvcLq73Import.hpp (its BoxWatcher, import slots)
#   bin/UvcLq73Boxes.dll, lib/libUvcLq73Boxes.dll.a, lib/UvcLq73Boxes.lib,
#   include/UvcLq73Boxes.h        the library's boxes for C hosts (src/boxes/)
#   lib/cmake/UvcLq73/            find_package(UvcLq73) -> UvcLq73::UvcLq73, and
#                                 uvclq73_deploy()'s copy of the compiler's runtime
# Everything is component "kit", so that scripts/package takes exactly this
# whatever else of the tree may install.
include(CMakePackageConfigHelpers)

set(UVCLQ73_CONFIG_DIR lib/cmake/UvcLq73)

# The DLL target's own import library is ld's, which a __stdcall host cannot
# use; the kit gets the dlltool one behind UvcLq73_import instead.
get_target_property(uvclq73_import_lib UvcLq73_import INTERFACE_LINK_LIBRARIES)
get_filename_component(uvclq73_import_dir "${uvclq73_import_lib}" DIRECTORY)

# Every DLL and EXE of the kit is the stripped copy that cmake/KitFiles.cmake
# makes, with its debug information beside it (lq73_kit_install).
lq73_kit_install(bin ${UVCLQ73_KIT_BIN} UvcLq73.dll lq73ctl.exe lq73panel.exe)
install(FILES "${uvclq73_import_lib}" "${uvclq73_import_dir}/UvcLq73.lib"
              "${uvclq73_import_dir}/UvcLq73.def"
        DESTINATION lib COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/include/UvcLq73.h ${PROJECT_SOURCE_DIR}/include/UvcLq73.hpp
              ${PROJECT_SOURCE_DIR}/include/UvcLq73Import.hpp
              ${UVCLQ73_GENERATED_INCLUDE_DIR}/UvcLq73Version.h
        DESTINATION include COMPONENT kit)
# UvcLq73Boxes.dll (src/boxes/): its DLL, import libraries and header.
install(FILES ${UVCLQ73_KIT_BIN}/UvcLq73Boxes.dll ${UVCLQ73_KIT_BIN}/UvcLq73Boxes.dll.debug
        DESTINATION bin COMPONENT kit)
install(FILES ${uvclq73_import_dir}/libUvcLq73Boxes.dll.a ${uvclq73_import_dir}/UvcLq73Boxes.lib
        DESTINATION lib COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/include/UvcLq73Boxes.h DESTINATION include COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION . COMPONENT kit)
configure_file(${PROJECT_SOURCE_DIR}/kit/README.md ${CMAKE_BINARY_DIR}/kit/README.md @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kit/README.md DESTINATION . COMPONENT kit)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION samples COMPONENT kit)
install(DIRECTORY ${UVCLQ73_DOCS_DIR}/html/ DESTINATION docs/html COMPONENT kit)
# sim/: the simulated camera with the 32-bit tools and library beside it, so
# that sim\lq73ctl.exe and sim\lq73panel.exe work straight after unpacking
# (sim/x64/, the 64-bit lq73ctl, comes from cmake/install_x64.cmake). Never
# shipped further.
lq73_kit_install(sim ${UVCLQ73_KIT_BIN} cam_interface.dll UvcLq73.dll lq73ctl.exe lq73panel.exe)
install(FILES ${PROJECT_SOURCE_DIR}/kit/sim/README.txt DESTINATION sim COMPONENT kit)
# recorder/: the recorder, which `lq73ctl record` puts in front of a camera's
# cam_interface.dll.
install(FILES ${UVCLQ73_KIT_RECORDER}/cam_interface.dll ${UVCLQ73_KIT_RECORDER}/cam_interface.dll.debug
              ${PROJECT_SOURCE_DIR}/tools/camrecord/README.txt
        DESTINATION recorder COMPONENT kit)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/UvcLq73Config.cmake.in
  ${CMAKE_BINARY_DIR}/kit/UvcLq73Config.cmake
  INSTALL_DESTINATION ${UVCLQ73_CONFIG_DIR})
# ARCH_INDEPENDENT: the package itself picks the 32- or 64-bit files.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/UvcLq73ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/kit/UvcLq73Config.cmake
              ${CMAKE_BINARY_DIR}/kit/UvcLq73ConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/UvcLq73DeployRuntime.cmake
        DESTINATION ${UVCLQ73_CONFIG_DIR} COMPONENT kit)

# The 64-bit half of the developer kit, from the 64-bit build in x64/:
#   bin64/UvcLq73.dll, bin64/lq73ctl.exe    64-bit library and console host
#   bin64/x86/UvcLq73Host32.exe            the helper and the 32-bit library
#   bin64/x86/UvcLq73.dll                  it serves (cam_interface.dll goes
#                                          beside them)
#   each stripped, with <file>.debug beside it
#   lib64/libUvcLq73.dll.a, lib64/UvcLq73.lib, lib64/UvcLq73.def
# bin64/ is what a 64-bit host copies beside its program, as a whole.
set(uvclq73_x64 ${CMAKE_BINARY_DIR}/x64)
set(uvclq73_x64_kit_bin ${uvclq73_x64}/kit/bin)
install(FILES ${uvclq73_x64_kit_bin}/UvcLq73.dll ${uvclq73_x64_kit_bin}/UvcLq73.dll.debug
              ${uvclq73_x64_kit_bin}/lq73ctl.exe ${uvclq73_x64_kit_bin}/lq73ctl.exe.debug
        DESTINATION bin64 COMPONENT kit)
install(FILES ${UVCLQ73_KIT_BIN}/UvcLq73Host32.exe ${UVCLQ73_KIT_BIN}/UvcLq73Host32.exe.debug
              ${UVCLQ73_KIT_BIN}/UvcLq73.dll ${UVCLQ73_KIT_BIN}/UvcLq73.dll.debug
        DESTINATION bin64/x86 COMPONENT kit)
install(FILES ${uvclq73_x64}/lib/libUvcLq73.dll.a ${uvclq73_x64}/lib/UvcLq73.lib
        DESTINATION lib64 COMPONENT kit)
# UvcLq73Boxes.dll (src/boxes/) for 64-bit hosts.
install(FILES ${uvclq73_x64_kit_bin}/UvcLq73Boxes.dll ${uvclq73_x64_kit_bin}/UvcLq73Boxes.dll.debug
        DESTINATION bin64 COMPONENT kit)
install(FILES ${uvclq73_x64}/lib/libUvcLq73Boxes.dll.a ${uvclq73_x64}/lib/UvcLq73Boxes.lib
        DESTINATION lib64 COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/src/bridge/lib64/UvcLq73_x64.def
        DESTINATION lib64 RENAME UvcLq73.def COMPONENT kit)

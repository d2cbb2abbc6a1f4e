# The 64-bit half of the developer kit, from the 64-bit build in x64/:
#   bin64/UvcLq73.dll, bin64/lq73ctl.exe    64-bit library and console host
#   bin64/x86/UvcLq73Host32.exe            the helper and the 32-bit library
#   bin64/x86/UvcLq73.dll                  it serves (cam_interface.dll goes
#                                          beside them)
#   each stripped, with <file>.debug beside it
#   lib64/libUvcLq73.dll.a, lib64/UvcLq73.lib, lib64/UvcLq73.def
#   sim/x64/lq73ctl.exe, sim/x64/UvcLq73.dll and sim/x64/x86/ with the
#                                          simulated cam_interface.dll: the
#                                          64-bit tool, ready to try
# bin64/ is what a 64-bit host copies beside its program, as a whole.
set(uvclq73_x64 ${CMAKE_BINARY_DIR}/x64)
set(uvclq73_x64_kit_bin ${uvclq73_x64}/kit/bin)
lq73_kit_install(bin64 ${uvclq73_x64_kit_bin} UvcLq73.dll lq73ctl.exe)
lq73_kit_install(bin64/x86 ${UVCLQ73_KIT_BIN} UvcLq73Host32.exe UvcLq73.dll)
# sim/x64/: the 64-bit lq73ctl as bin64/ has it, with the simulated camera in
# its x86/, for trying a 64-bit host's path without a camera.
lq73_kit_install(sim/x64 ${uvclq73_x64_kit_bin} UvcLq73.dll lq73ctl.exe)
lq73_kit_install(sim/x64/x86 ${UVCLQ73_KIT_BIN} UvcLq73Host32.exe UvcLq73.dll cam_interface.dll)
install(FILES ${uvclq73_x64}/lib/libUvcLq73.dll.a ${uvclq73_x64}/lib/UvcLq73.lib
        DESTINATION lib64 COMPONENT kit)
# UvcLq73Boxes.dll (src/boxes/) for 64-bit hosts.
install(FILES ${uvclq73_x64_kit_bin}/UvcLq73Boxes.dll ${uvclq73_x64_kit_bin}/UvcLq73Boxes.dll.debug
        DESTINATION bin64 COMPONENT kit)
install(FILES ${uvclq73_x64}/lib/libUvcLq73Boxes.dll.a ${uvclq73_x64}/lib/UvcLq73Boxes.lib
        DESTINATION lib64 COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/src/bridge/lib64/UvcLq73_x64.def
        DESTINATION lib64 RENAME UvcLq73.def COMPONENT kit)

# The 64-bit half of sim/: nothing beyond camsim_control. A 64-bit test
# drives the camera that its 32-bit helper's library talks to, the 32-bit
# build's cam_interface.dll in bin/x86/. Included by sim/CMakeLists.txt.

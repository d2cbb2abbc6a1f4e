# The simulated camera's variants, each a cam_interface.dll in
# <build>/variants/<name>/ that lacks one entry point (the pairs below: the
# folder, the entry point left out), and with-helper/, whose interface
# library imports a helper DLL kept in its own folder. sim/x86.cmake builds
# them, tests/x86.cmake puts a UvcLq73.dll beside each, the 64-bit half copies
# them into its own variants/<name>/x86/; the tests name the same folders in
# tests/support/expected.h.
set(LQ73_SIM_MISSING_ENTRY_VARIANTS no-open OPEN no-reset RESET no-ioctl IOCTL no-close CLOSE)
set(LQ73_SIM_VARIANTS "")
set(_pairs ${LQ73_SIM_MISSING_ENTRY_VARIANTS})
while(_pairs)
  list(POP_FRONT _pairs _name _entry)
  list(APPEND LQ73_SIM_VARIANTS ${_name})
endwhile()
unset(_pairs)
unset(_name)
unset(_entry)

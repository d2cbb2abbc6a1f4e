# The 32-bit half of sim/: the simulated cam_interface.dll, its variants and
# camsim_reset. Included by sim/CMakeLists.txt.

# The simulated device behind the entry points.
add_library(camsim_device_obj OBJECT
  camsim_device.cpp camsim_ioctl.cpp camsim_lively.cpp camsim_faults.cpp camsim_hold.cpp
  camsim_refuse_input.cpp
  camsim_events.cpp)
target_include_directories(camsim_device_obj PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# camsim_interface(<target> [<missing entry point> <output dir>])
function(camsim_interface target)
  add_library(${target} SHARED camsim_entry.cpp
    $<TARGET_OBJECTS:camsim_state_obj> $<TARGET_OBJECTS:camsim_device_obj>)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME cam_interface
                                             PREFIX "" IMPORT_PREFIX "")
  if(ARGC GREATER 1)
    target_compile_definitions(${target} PRIVATE CAMSIM_WITHOUT_${ARGV1})
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${ARGV2}
      LIBRARY_OUTPUT_DIRECTORY ${ARGV2}
      ARCHIVE_OUTPUT_DIRECTORY ${ARGV2})
  endif()
endfunction()

camsim_interface(cam_interface)
camsim_interface(cam_interface_no_open  OPEN  ${CMAKE_BINARY_DIR}/variants/no-open)
camsim_interface(cam_interface_no_reset RESET ${CMAKE_BINARY_DIR}/variants/no-reset)
camsim_interface(cam_interface_no_ioctl IOCTL ${CMAKE_BINARY_DIR}/variants/no-ioctl)
camsim_interface(cam_interface_no_close CLOSE ${CMAKE_BINARY_DIR}/variants/no-close)

# A variant that imports a helper DLL kept only in its own folder.
set(camsim_helper_dir ${CMAKE_BINARY_DIR}/variants/with-helper)
add_library(camsim_helper SHARED camsim_helper.cpp)
set_target_properties(camsim_helper PROPERTIES PREFIX "" IMPORT_PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${camsim_helper_dir}
  LIBRARY_OUTPUT_DIRECTORY ${camsim_helper_dir}
  ARCHIVE_OUTPUT_DIRECTORY ${camsim_helper_dir})
camsim_interface(cam_interface_with_helper)
target_compile_definitions(cam_interface_with_helper PRIVATE CAMSIM_WITH_HELPER)
target_link_libraries(cam_interface_with_helper PRIVATE camsim_helper)
set_target_properties(cam_interface_with_helper PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${camsim_helper_dir}
  LIBRARY_OUTPUT_DIRECTORY ${camsim_helper_dir}
  ARCHIVE_OUTPUT_DIRECTORY ${camsim_helper_dir})

# camsim_reset.exe: makes the camera the environment chooses a fresh one
# (the prefix's persistent device unless CAMSIM_INSTANCE names another).
add_executable(camsim_reset camsim_reset.cpp $<TARGET_OBJECTS:camsim_state_obj>)
target_include_directories(camsim_reset PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

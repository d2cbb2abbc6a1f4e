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
include(${PROJECT_SOURCE_DIR}/cmake/SimVariants.cmake)
set(pairs ${LQ73_SIM_MISSING_ENTRY_VARIANTS})
set(LQ73_SIM_VARIANT_TARGETS "")
while(pairs)
  list(POP_FRONT pairs name entry)
  string(REPLACE "-" "_" target cam_interface_${name})
  camsim_interface(${target} ${entry} ${CMAKE_BINARY_DIR}/variants/${name})
  list(APPEND LQ73_SIM_VARIANT_TARGETS ${target})
endwhile()

# A variant that imports a helper DLL kept only in its own folder.
set(camsim_helper_dir ${CMAKE_BINARY_DIR}/variants/with-helper)
add_library(camsim_helper SHARED camsim_helper.cpp)
set_target_properties(camsim_helper PROPERTIES PREFIX "" IMPORT_PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${camsim_helper_dir}
  LIBRARY_OUTPUT_DIRECTORY ${camsim_helper_dir}
  ARCHIVE_OUTPUT_DIRECTORY ${camsim_helper_dir})
camsim_interface(cam_interface_with_helper)
list(APPEND LQ73_SIM_VARIANT_TARGETS cam_interface_with_helper)
set(LQ73_SIM_VARIANT_TARGETS ${LQ73_SIM_VARIANT_TARGETS} PARENT_SCOPE)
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

# The kit's samples as a customer builds them: install the build to a fresh
# prefix, configure every project of its samples/ from that prefix only, from
# the samples' folder with the toolchain files samples/README.md names (MinGW:
# the kit's example that names the compilers and nothing else; clang in MSVC
# mode: the sample's own), for 32 and 64 bits, each deployed by
# uvclq73_deploy() with the kit's simulated camera, and run each under Wine
# with no copying by hand. Beside each program lies what it needs and no
# more: the compiler's runtime DLLs only beside one that links them.
#   cmake -DBUILD_DIR= -DWORK_DIR= -DGENERATOR= -DRUN_IN_WINE= -DWINE_DIR=
#         -DEXPECTED_SERIAL= -DEXPECTED_LED= -DEXPECTED_EXPOSURE= -P kit_samples_test.cmake

include(${CMAKE_CURRENT_LIST_DIR}/kit_install.cmake)

# The toolchain arguments samples/README.md gives, as a user copies them:
# one for MinGW and one for the msvc sample, each named for 32 bits (the
# README says to change i686 to x86_64 for 64 bits).
file(READ ${kit}/samples/README.md readme)
string(REGEX MATCHALL "-DCMAKE_TOOLCHAIN_FILE=[^` \n)]+" toolchain_args "${readme}")
set(readme_mingw "")
set(readme_msvc "")
foreach(arg IN LISTS toolchain_args)
  string(REPLACE "<kit>" "${kit}" arg "${arg}")
  if(arg MATCHES "clang-msvc-i686\\.cmake$")
    set(readme_msvc "${arg}")
  elseif(arg MATCHES "mingw-w64-i686\\.cmake$")
    set(readme_mingw "${arg}")
  endif()
endforeach()
if(NOT readme_mingw OR NOT readme_msvc)
  message(FATAL_ERROR "samples/README.md names no MinGW or no clang-msvc toolchain file: "
                      "${toolchain_args}")
endif()
# The example names only the compilers.
kit_toolchain(mingw_x86 i686)
kit_toolchain(mingw_x64 x86_64)

# The MinGW compiler's runtime DLLs that a C++ program links by default.
set(runtime_x86 libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
set(runtime_x64 libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)

# sample|toolchain|program and arguments|the compiler's runtime beside it|
# its output "is" or "begins" with (one that reports the camera's changes)|
# that output
set(serial "serial ${EXPECTED_SERIAL}\n")
set(builds
    "c_host|mingw|c_host.exe|no|is|${serial}led ${EXPECTED_LED}\nexposure ${EXPECTED_EXPOSURE} (manual)\n"
    "cpp_layer|mingw|layer_host.exe 300|yes|begins|${serial}led ${EXPECTED_LED}\n"
    "msvc|msvc|msvc_host.exe|no|begins|${serial}user-active ")
string(RANDOM LENGTH 12 tag)
set(n 0)
foreach(arch x86 x64)
  set(prefix win32)
  set(mingw "${readme_mingw}")
  set(msvc "${readme_msvc}")
  set(beside UvcLq73.dll cam_interface.dll)
  if(arch STREQUAL "x64")
    set(prefix win64)
    string(REPLACE "i686" "x86_64" mingw "${mingw}")
    string(REPLACE "i686" "x86_64" msvc "${msvc}")
    set(beside UvcLq73.dll)  # cam_interface.dll goes into x86/
  endif()
  foreach(build IN LISTS builds)
    string(REPLACE "|" ";" build "${build}")
    list(GET build 0 sample)
    list(GET build 1 toolchain)
    list(GET build 2 command)
    list(GET build 3 runtime)
    list(GET build 4 match)
    list(GET build 5 expected)
    separate_arguments(command)
    set(dir ${WORK_DIR}/${arch}/${sample})
    # From the samples' folder, as samples/README.md says.
    step("configure ${sample} (${arch}, ${toolchain})" ${CMAKE_COMMAND} -E chdir ${kit}/samples
         ${CMAKE_COMMAND} -S ${sample} -B ${dir} -G ${GENERATOR} ${${toolchain}}
         -DUvcLq73_DIR=${kit}/lib/cmake/UvcLq73 -DCAM_INTERFACE=${kit}/sim/cam_interface.dll)
    step("build ${sample} (${arch})" ${CMAKE_COMMAND} --build ${dir})

    set(expected_dlls ${beside})
    if(sample MATCHES "^(c_host|msvc)$")
      list(APPEND expected_dlls UvcLq73Boxes.dll)  # they keep the boxes from blocking
    endif()
    if(runtime)
      list(APPEND expected_dlls ${runtime_${arch}})
    endif()
    file(GLOB dlls RELATIVE ${dir} ${dir}/*.dll)
    list(SORT dlls)
    list(SORT expected_dlls)
    if(NOT dlls STREQUAL expected_dlls)
      message(FATAL_ERROR "beside ${sample} (${arch}) lie ${dlls}, expected ${expected_dlls}")
    endif()

    math(EXPR n "${n} + 1")
    list(POP_FRONT command program)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env CAMSIM_INSTANCE=samples-${tag}-${n}
                            ${RUN_IN_WINE} ${WINE_DIR}/${prefix} 60 ${dir}/${program} ${command}
                    WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    string(REPLACE "\r" "" out "${out}")
    string(FIND "${out}" "${expected}" at)
    if(NOT rc EQUAL 0 OR NOT at EQUAL 0 OR (match STREQUAL "is" AND NOT out STREQUAL expected))
      message(FATAL_ERROR "${sample} (${arch}): exit ${rc}\nstdout: ${out}\nstderr: ${err}")
    endif()
    message(STATUS "${sample} (${arch}): ${out}")
  endforeach()
endforeach()

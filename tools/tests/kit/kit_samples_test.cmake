# The kit's samples as a customer builds them: install the build to a fresh
# prefix, configure and build every project of its samples/ from that prefix
# only, for 32 and 64 bits (MinGW, and clang in MSVC mode with the sample's
# own toolchain files), each deployed by uvclq73_deploy() with the kit's
# simulated camera, and run each under Wine with no copying by hand.
#   cmake -DBUILD_DIR= -DWORK_DIR= -DGENERATOR= -DRUN_IN_WINE= -DWINE_DIR=
#         -DMINGW_X86= -DMINGW_X64= -DEXPECTED_SERIAL= -P kit_samples_test.cmake

include(${CMAKE_CURRENT_LIST_DIR}/kit_install.cmake)

# sample|toolchain|program and arguments|what its output starts with
set(serial "serial ${EXPECTED_SERIAL}\n")
set(builds "c_host|mingw|c_host.exe|${serial}led "
           "cpp_layer|mingw|layer_host.exe 300|${serial}led "
           "msvc|msvc|msvc_host.exe|${serial}user-active ")
string(RANDOM LENGTH 12 tag)
set(n 0)
foreach(arch x86 x64)
  set(prefix win32)
  set(mingw ${MINGW_X86})
  set(msvc ${kit}/samples/msvc/clang-msvc-i686.cmake)
  if(arch STREQUAL "x64")
    set(prefix win64)
    set(mingw ${MINGW_X64})
    set(msvc ${kit}/samples/msvc/clang-msvc-x86_64.cmake)
  endif()
  foreach(build IN LISTS builds)
    string(REPLACE "|" ";" build "${build}")
    list(GET build 0 sample)
    list(GET build 1 toolchain)
    list(GET build 2 command)
    list(GET build 3 expected)
    separate_arguments(command)
    set(dir ${WORK_DIR}/${arch}/${sample})
    step("configure ${sample} (${arch}, ${toolchain})" ${CMAKE_COMMAND} -S ${kit}/samples/${sample}
         -B ${dir} -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${${toolchain}}
         -DUvcLq73_DIR=${kit}/lib/cmake/UvcLq73 -DCAM_INTERFACE=${kit}/sim/cam_interface.dll)
    step("build ${sample} (${arch})" ${CMAKE_COMMAND} --build ${dir})
    math(EXPR n "${n} + 1")
    list(POP_FRONT command program)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env CAMSIM_INSTANCE=samples-${tag}-${n}
                            ${RUN_IN_WINE} ${WINE_DIR}/${prefix} 60 ${dir}/${program} ${command}
                    WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    string(REPLACE "\r" "" out "${out}")
    string(FIND "${out}" "${expected}" at)
    if(NOT rc EQUAL 0 OR NOT at EQUAL 0)
      message(FATAL_ERROR "${sample} (${arch}): exit ${rc}\nstdout: ${out}\nstderr: ${err}")
    endif()
    message(STATUS "${sample} (${arch}): ${out}")
  endforeach()
endforeach()

# What the kit ships besides its programs' behaviour: the licence and the
# changelog, one version everywhere, every DLL and EXE stripped with its debug
# information beside it, and Authenticode signing with a throwaway
# certificate (the signed library still loads and works); the kit's README,
# its API reference (a search index, a first page that links every export)
# and its simulated camera's folder, whose 32- and 64-bit tools run as
# unpacked.
#   cmake -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DRUN_IN_WINE= -DWINE_PREFIX= -DWINE_PREFIX64=
#         -DOBJDUMP= -DOBJDUMP64= -DVERSION= -DCOPYRIGHT= -DVERSION_INFO=
#         -DEXPECTED_SERIAL= -P kit_files_test.cmake

include(${CMAKE_CURRENT_LIST_DIR}/kit_install.cmake)

# `lq73ctl info --json` of the program `exe`, on a camera of its own, in the
# Wine prefix `prefix`, names the simulated camera's serial.
function(expect_info what prefix exe instance)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env CAMSIM_INSTANCE=${instance}
                          ${RUN_IN_WINE} ${prefix} 60 ${exe} info --json
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^{\"serial\":\"${EXPECTED_SERIAL}\",")
    message(FATAL_ERROR "${what}: exit ${rc}\n${out}\n${err}")
  endif()
endfunction()

# The licence and the changelog.
foreach(f README.md LICENSE CHANGELOG.md samples/README.md sim/README.txt docs/html/index.html)
  if(NOT EXISTS ${kit}/${f})
    message(FATAL_ERROR "the kit lacks ${f}")
  endif()
endforeach()

# The API reference: Doxygen's own search (an index in the pages, no
# server), and a first page that links every export of the library.
foreach(f docs/html/search/search.js docs/html/search/searchdata.js)
  if(NOT EXISTS ${kit}/${f})
    message(FATAL_ERROR "the API reference has no search index: the kit lacks ${f}")
  endif()
endforeach()
file(READ ${kit}/docs/html/index.html front_page)
file(STRINGS ${kit}/lib/UvcLq73.def def_lines REGEX "^  [A-Za-z_]")
foreach(line IN LISTS def_lines)
  # "  Lq73_OpenDevice@4", "  UserActiveCheck@0 == _UserActiveCheck@0"
  string(REGEX REPLACE "^  ([A-Za-z0-9_]+)@.*" "\\1" export "${line}")
  if(NOT front_page MATCHES "<a class=\"el\" href=\"[^\"]+\"[^>]*>${export}(\\(\\))?</a>")
    message(FATAL_ERROR "the API reference's first page does not link ${export}")
  endif()
endforeach()

file(READ ${kit}/LICENSE licence)
string(FIND "${licence}" "${COPYRIGHT}" at)
if(NOT licence MATCHES "^MIT License" OR at EQUAL -1)
  message(FATAL_ERROR "the kit's LICENSE is not the MIT licence with \"${COPYRIGHT}\"")
endif()

# One version: the changelog's newest section, the header's macros and the
# package's version file.
file(STRINGS ${kit}/CHANGELOG.md sections REGEX "^## ")
list(GET sections 0 newest)
if(NOT newest STREQUAL "## ${VERSION}")
  message(FATAL_ERROR "the changelog's newest section is \"${newest}\", not the kit's ${VERSION}")
endif()
file(STRINGS ${kit}/include/UvcLq73Version.h header_lines REGEX "define LQ73_VERSION_")
string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
foreach(expected "MAJOR ${major}" "MINOR ${minor}" "PATCH ${patch}" "STRING \"${VERSION}\"")
  if(NOT header_lines MATCHES "define LQ73_VERSION_${expected}")
    message(FATAL_ERROR "UvcLq73Version.h does not say LQ73_VERSION_${expected}: ${header_lines}")
  endif()
endforeach()
file(STRINGS ${kit}/lib/cmake/UvcLq73/UvcLq73ConfigVersion.cmake package_version
     REGEX "^set\\(PACKAGE_VERSION ")
if(NOT package_version STREQUAL "set(PACKAGE_VERSION \"${VERSION}\")")
  message(FATAL_ERROR "the CMake package says ${package_version}, the project ${VERSION}")
endif()

# Every DLL and EXE: a version block of this version and copyright, stripped,
# with its debug file beside it.
file(GLOB_RECURSE binaries RELATIVE ${kit} ${kit}/*.dll ${kit}/*.exe)
list(SORT binaries)
set(expected_binaries bin/UvcLq73.dll bin/lq73ctl.exe bin/lq73panel.exe bin64/UvcLq73.dll
    bin64/lq73ctl.exe bin64/x86/UvcLq73.dll bin64/x86/UvcLq73Host32.exe sim/UvcLq73.dll
    bin/UvcLq73Boxes.dll bin64/UvcLq73Boxes.dll
    sim/cam_interface.dll sim/lq73ctl.exe sim/lq73panel.exe sim/x64/UvcLq73.dll
    sim/x64/lq73ctl.exe sim/x64/x86/UvcLq73.dll sim/x64/x86/UvcLq73Host32.exe
    sim/x64/x86/cam_interface.dll recorder/cam_interface.dll)
list(SORT expected_binaries)
if(NOT binaries STREQUAL expected_binaries)
  message(FATAL_ERROR "the kit's DLLs and EXEs are ${binaries}, expected ${expected_binaries}")
endif()
foreach(f IN LISTS binaries)
  set(objdump ${OBJDUMP})
  if(f MATCHES "^(bin64|sim/x64)/[^/]+$")
    set(objdump ${OBJDUMP64})
  endif()
  step("list the sections of ${f}" ${objdump} -h ${kit}/${f})
  if(step_output MATCHES "\\.debug_" OR NOT step_output MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "${f} is not stripped with a debug link:\n${step_output}")
  endif()
  get_filename_component(name ${f} NAME)
  step("read the debug link of ${f}" ${objdump} -s -j .gnu_debuglink ${kit}/${f})
  # objdump's dump shows the name in pieces of 16 bytes.
  string(SUBSTRING "${name}.debug" 0 10 link_start)
  string(REPLACE "." "\\." link_start "${link_start}")
  if(NOT step_output MATCHES "${link_start}")
    message(FATAL_ERROR "the debug link of ${f} does not name ${name}.debug:\n${step_output}")
  endif()
  step("list the sections of ${f}.debug" ${objdump} -h ${kit}/${f}.debug)
  if(NOT step_output MATCHES "\\.debug_info")
    message(FATAL_ERROR "${f}.debug holds no debug information")
  endif()
endforeach()

set(wine_paths "")
foreach(f IN LISTS binaries)
  list(APPEND wine_paths ${kit}/${f})
endforeach()
execute_process(COMMAND ${RUN_IN_WINE} ${WINE_PREFIX} 60 ${VERSION_INFO} ${wine_paths}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(REPLACE "\r" "" out "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "reading the version blocks failed (${rc}):\n${out}\n${err}")
endif()
foreach(f IN LISTS binaries)
  get_filename_component(name ${f} NAME)
  set(line "${kit}/${f}|${VERSION}.0|${VERSION}|${VERSION}|${COPYRIGHT}|${name}|")
  # The library of either architecture describes itself as it always has.
  if(name STREQUAL "UvcLq73.dll")
    string(APPEND line "UVC extension pipe lib\n")
  endif()
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the version block of ${f} does not say ${VERSION}, \"${COPYRIGHT}\" "
                        "and its own name:\n${out}")
  endif()
endforeach()

# Signing: a throwaway self-signed code-signing certificate, the package's own
# signing step over a copy of the kit, each file verified against that
# certificate; the signed lq73ctl and library still run.
set(signed ${WORK_DIR}/signed)
file(COPY ${kit}/ DESTINATION ${signed})
step("make a certificate" openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=UvcLq73 test"
     -addext "extendedKeyUsage=codeSigning" -keyout ${WORK_DIR}/key.pem -out ${WORK_DIR}/cert.pem)
file(WRITE ${WORK_DIR}/password "kit test")
step("pack the certificate" openssl pkcs12 -export -inkey ${WORK_DIR}/key.pem
     -in ${WORK_DIR}/cert.pem -out ${WORK_DIR}/cert.p12 -passout file:${WORK_DIR}/password)
step("sign the kit" ${CMAKE_COMMAND} -E env LQ73_SIGN_PKCS12=${WORK_DIR}/cert.p12
     LQ73_SIGN_PASSWORD=kit\ test
     bash -c "source '${SOURCE_DIR}/scripts/lib/sign.sh' && lq73_sign_tree '${signed}'")
set(signed_list "${step_output}")
foreach(f IN LISTS binaries)
  string(FIND "${signed_list}" "signed: ${f}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's signing step did not sign ${f}:\n${signed_list}")
  endif()
  step("verify ${f}" osslsigncode verify -CAfile ${WORK_DIR}/cert.pem -in ${signed}/${f})
endforeach()
file(COPY ${BUILD_DIR}/bin/cam_interface.dll DESTINATION ${signed}/bin)
string(RANDOM LENGTH 12 tag)
expect_info("the signed lq73ctl.exe and UvcLq73.dll" ${WINE_PREFIX} ${signed}/bin/lq73ctl.exe
            kit-signed-${tag})
message(STATUS "signed and verified: ${binaries}")

# The simulated camera's folder works as it is unpacked, and says what it is.
file(READ ${kit}/sim/README.txt sim_note)
if(NOT sim_note MATCHES "^SIMULATED CAMERA - FOR TRYING THE TOOLS AND SAMPLES WITHOUT A CAMERA\\. NEVER SHIP IT\\.")
  message(FATAL_ERROR "sim/README.txt does not begin by saying what sim/ is:\n${sim_note}")
endif()
# Every tool of the kit runs from sim/ as unpacked: the 32-bit lq73ctl, the
# panel (which pictures itself and ends), the 64-bit lq73ctl through its x86/.
expect_info("the kit's sim/lq73ctl.exe as unpacked" ${WINE_PREFIX} ${kit}/sim/lq73ctl.exe
            kit-sim-${tag})
expect_info("the kit's sim/x64/lq73ctl.exe as unpacked" ${WINE_PREFIX64} ${kit}/sim/x64/lq73ctl.exe
            kit-sim64-${tag})
set(picture ${WORK_DIR}/sim-panel.bmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E env CAMSIM_INSTANCE=kit-simpanel-${tag}
                        ${RUN_IN_WINE} ${WINE_PREFIX} 60 ${kit}/sim/lq73panel.exe --no-box
                        --capture sim-panel.bmp --capture-after 500
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${picture})
  message(FATAL_ERROR "the kit's sim/lq73panel.exe: exit ${rc}, no picture\n${out}\n${err}")
endif()
file(SIZE ${picture} picture_size)
file(READ ${picture} bmp_magic LIMIT 2 HEX)
if(NOT bmp_magic STREQUAL "424d")  # "BM"
  message(FATAL_ERROR "the kit's sim/lq73panel.exe wrote no BMP picture: ${picture_size} bytes "
                      "beginning ${bmp_magic}\n${out}\n${err}")
endif()
message(STATUS "sim/: lq73ctl.exe, x64/lq73ctl.exe and lq73panel.exe ran")

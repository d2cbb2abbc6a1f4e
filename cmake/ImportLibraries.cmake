# The 32-bit half's import libraries, for src/CMakeLists.txt beside the UvcLq73
# target they are made for.
#
# Import libraries for hosts, generated from the export list: the names a
# __stdcall caller references (_Lq73_OpenDevice@4) lead to the exported ones.
#  - libUvcLq73.dll.a for MinGW, written by dlltool;
#  - UvcLq73.lib for Microsoft's linker (and lld-link). LLVM's tools make it
#    the way that linker makes a DLL's own import library: lld-link links a
#    DLL of stub labels named as a caller references them against a .def that
#    exports them under the DLL's names, and keeps only the import library.
set(UVCLQ73_IMPORT_DEF ${CMAKE_BINARY_DIR}/lib/UvcLq73.def)
set(UVCLQ73_IMPORT_LIB ${CMAKE_BINARY_DIR}/lib/libUvcLq73.dll.a)
set(UVCLQ73_MSVC_LIB ${CMAKE_BINARY_DIR}/lib/UvcLq73.lib)
set(msvc_dir ${CMAKE_BINARY_DIR}/lib/msvc)
file(STRINGS ${UVCLQ73_DEF} export_lines REGEX "^[ \t]+[A-Za-z_0-9@]+[ \t]*=")
set(import_def "LIBRARY UvcLq73.dll\nEXPORTS\n")
set(msvc_def "LIBRARY UvcLq73.dll\nEXPORTS\n")
set(msvc_stubs "\t.text\n")
foreach(line IN LISTS export_lines)
  string(REGEX REPLACE "^[ \t]*([A-Za-z_0-9@]+)[ \t]*=[ \t]*([A-Za-z_0-9@]+).*$" "\\1;\\2" pair "${line}")
  list(GET pair 0 exported)
  list(GET pair 1 decorated)
  if(exported MATCHES "@[0-9]+$")
    string(APPEND import_def "  ${decorated} == ${exported}\n")
  else()
    string(APPEND import_def "  ${decorated}\n")
  endif()
  # A C caller of a __stdcall function references _name@N.
  string(APPEND msvc_stubs "\t.globl \"_${decorated}\"\n\"_${decorated}\":\n\tret\n")
  string(APPEND msvc_def "  ${exported}\n")
endforeach()
file(WRITE ${UVCLQ73_IMPORT_DEF} "${import_def}")
file(WRITE ${msvc_dir}/stubs.s "${msvc_stubs}")
file(WRITE ${msvc_dir}/UvcLq73.def "${msvc_def}")
add_custom_command(OUTPUT ${UVCLQ73_IMPORT_LIB}
  COMMAND ${CMAKE_DLLTOOL} -k -d ${UVCLQ73_IMPORT_DEF} -D UvcLq73.dll -l ${UVCLQ73_IMPORT_LIB}
  DEPENDS ${UVCLQ73_DEF}
  COMMENT "Import library libUvcLq73.dll.a")

find_program(LQ73_CLANG clang)
find_program(LQ73_LLD_LINK lld-link)
if(NOT LQ73_CLANG OR NOT LQ73_LLD_LINK)
  message(FATAL_ERROR "UvcLq73.lib needs clang and lld-link (Debian packages clang, lld): "
                      "run scripts/install-deps")
endif()
add_custom_command(OUTPUT ${UVCLQ73_MSVC_LIB}
  COMMAND ${LQ73_CLANG} --target=i686-pc-windows-msvc -c stubs.s -o stubs.obj
  COMMAND ${LQ73_LLD_LINK} /nologo /machine:x86 /dll /noentry /nodefaultlib /safeseh:no
          /def:UvcLq73.def /out:stubs.dll /implib:${UVCLQ73_MSVC_LIB} stubs.obj
  WORKING_DIRECTORY ${msvc_dir}
  DEPENDS ${UVCLQ73_DEF}
  COMMENT "Import library UvcLq73.lib")
add_custom_target(UvcLq73_implib ALL DEPENDS ${UVCLQ73_IMPORT_LIB} ${UVCLQ73_MSVC_LIB})
add_dependencies(UvcLq73_implib UvcLq73)

# What a host links: the header and the import library.
add_library(UvcLq73_import INTERFACE)
target_include_directories(UvcLq73_import INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(UvcLq73_import INTERFACE ${UVCLQ73_IMPORT_LIB})
add_dependencies(UvcLq73_import UvcLq73_implib)
add_library(UvcLq73::UvcLq73 ALIAS UvcLq73_import)

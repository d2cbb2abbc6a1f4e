# uvclq73_deploy()'s step after each build of a MinGW program: every DLL the
# program loads that lies in one of the compiler's folders (its runtime:
# libstdc++-6.dll, libgcc_s_*.dll, libwinpthread-1.dll, ...) is put beside
# it, and so are the ones those load in turn. A program linked with -static
# loads none of them and gets none.
#   cmake -DPROGRAM=<exe or dll> -DOBJDUMP=<objdump> -DRUNTIME_DIRS=<dir>|<dir>...
#         -P UvcLq73DeployRuntime.cmake
cmake_minimum_required(VERSION 3.16)
string(REPLACE "|" ";" runtime_dirs "${RUNTIME_DIRS}")
get_filename_component(dest "${PROGRAM}" DIRECTORY)

set(pending "${PROGRAM}")
set(seen "")
while(pending)
  list(POP_FRONT pending file)
  execute_process(COMMAND "${OBJDUMP}" -p "${file}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "uvclq73_deploy: ${OBJDUMP} cannot read the imports of ${file}:\n${err}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${out}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: *" "" name "${import}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" key)
    if(key IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${key}")
    foreach(dir IN LISTS runtime_dirs)
      if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
        file(COPY "${dir}/${name}" DESTINATION "${dest}")
        list(APPEND pending "${dir}/${name}")
        break()
      endif()
    endforeach()
  endforeach()
endwhile()

# The rows of src/export_list.h for CMake: the export lists (.def) that the
# DLLs link with, and the reading of the rows that the export checks share.
#
#   lq73_export_rows(<prefix>)  sets <prefix>_NAMES, _FUNCTIONS, _EXPORTED,
#                               _BYTES (each row's __stdcall argument bytes)
#   lq73_export_defs()          writes exports/UvcLq73.def (32-bit) and
#                               exports/UvcLq73_x64.def in the build folder,
#                               sets UVCLQ73_DEF and UVCLQ73_X64_DEF to them,
#                               and stops the configure where the top-level
#                               UvcLq73.def differs from the 32-bit one
#
# Usable in script mode too (cmake -P), where only lq73_export_rows applies.

set(LQ73_EXPORT_LIST_FILE ${CMAKE_CURRENT_LIST_DIR}/../src/export_list.h)
get_filename_component(LQ73_EXPORT_LIST_FILE ${LQ73_EXPORT_LIST_FILE} ABSOLUTE)

function(lq73_export_rows prefix)
  # One row a line; the lines' continuing backslashes would escape the
  # list's separators, so they go first.
  file(READ ${LQ73_EXPORT_LIST_FILE} text)
  string(REPLACE "\\\n" "\n" text "${text}")
  string(REGEX MATCHALL "\n  X\\([^\n]*" lines "${text}")
  set(id "[A-Za-z_][A-Za-z_0-9]*")
  set(row "^\n  X\\((${id}), *(${id}), *\"([A-Za-z_0-9@]+)\", *(${id}), *\\(([^()]*)\\), *\\(([^()]*)\\), *(PLAIN|OWN)\\)")
  foreach(v NAMES FUNCTIONS EXPORTED BYTES)
    set(${v} "")
  endforeach()
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${row}")
      message(FATAL_ERROR "${LQ73_EXPORT_LIST_FILE}: a row is not X(name, function, "
              "\"exported\", return type, (parameters), (argument names), PLAIN or OWN):\n${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    list(APPEND NAMES ${name})
    list(APPEND FUNCTIONS ${CMAKE_MATCH_2})
    list(APPEND EXPORTED ${CMAKE_MATCH_3})
    set(params "${CMAKE_MATCH_5}")
    string(REPLACE "," ";" args "${CMAKE_MATCH_6}")
    # Every parameter here is 4 bytes on i686 (an integer or a pointer); a
    # wrong count fails the link, where the .def names Function@N.
    set(names "")
    if(NOT params STREQUAL "void")
      string(REPLACE "," ";" params "${params}")
      foreach(p IN LISTS params)
        string(REGEX MATCH "${id}[ \t]*$" p "${p}")
        string(STRIP "${p}" p)
        list(APPEND names ${p})
      endforeach()
    endif()
    set(given "")
    foreach(a IN LISTS args)
      string(STRIP "${a}" a)
      list(APPEND given ${a})
    endforeach()
    if(NOT names STREQUAL given)
      message(FATAL_ERROR "${LQ73_EXPORT_LIST_FILE}: the row of ${name} names its arguments "
              "(${given}), its parameters are (${names})")
    endif()
    list(LENGTH names n)
    math(EXPR bytes "${n} * 4")
    list(APPEND BYTES ${bytes})
  endforeach()
  foreach(v NAMES FUNCTIONS EXPORTED BYTES)
    set(${prefix}_${v} "${${v}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Writes `text` to `file` only when it differs, so that a configure with the
# same rows relinks nothing.
function(lq73_write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

function(lq73_export_defs)
  lq73_export_rows(row)
  string(CONCAT def32 "; Export list of UvcLq73.dll. Every export is __stdcall; the names are\n"
            "; undecorated except _UserActiveCheck@0, which hosts look up by that name.\n"
            "; The build makes it from the rows of src/export_list.h and checks this\n"
            "; copy against them.\n"
            "LIBRARY UvcLq73\nEXPORTS\n")
  # The kit ships this one as lib64/UvcLq73.def.
  string(CONCAT def64 "; Export list of the 64-bit UvcLq73.dll: the names a 64-bit caller of\n"
            "; UvcLq73.h links against, and _UserActiveCheck@0, the name a host that\n"
            "; looks the function up by its 32-bit name asks for.\n"
            "LIBRARY UvcLq73\nEXPORTS\n")
  list(LENGTH row_NAMES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    list(GET row_FUNCTIONS ${i} function)
    list(GET row_EXPORTED ${i} exported)
    list(GET row_BYTES ${i} bytes)
    string(APPEND def32 "  ${exported} = ${function}@${bytes}\n")
    string(APPEND def64 "  ${function} = ${function}\n")
    if(NOT exported STREQUAL function)
      string(APPEND def64 "  ${exported} = ${function}\n")
    endif()
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/exports)
  lq73_write_if_changed(${dir}/UvcLq73.def "${def32}")
  lq73_write_if_changed(${dir}/UvcLq73_x64.def "${def64}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${LQ73_EXPORT_LIST_FILE} ${PROJECT_SOURCE_DIR}/UvcLq73.def)
  set(UVCLQ73_DEF ${dir}/UvcLq73.def PARENT_SCOPE)
  set(UVCLQ73_X64_DEF ${dir}/UvcLq73_x64.def PARENT_SCOPE)

  # The top-level UvcLq73.def is the list a reader finds: it must be the one
  # the rows give, line for line.
  set(top ${PROJECT_SOURCE_DIR}/UvcLq73.def)
  file(READ ${top} checked_in)
  if(checked_in STREQUAL def32)
    return()
  endif()
  # Line by line, the comments' semicolons kept apart from the list's.
  string(REGEX REPLACE "\n$" "" checked_in "${checked_in}")
  string(REGEX REPLACE "\n$" "" def32 "${def32}")
  string(REPLACE ";" "<semicolon>" checked_in "${checked_in}")
  string(REPLACE "\n" ";" have "${checked_in}")
  string(REPLACE ";" "<semicolon>" def32 "${def32}")
  string(REPLACE "\n" ";" want "${def32}")
  list(LENGTH have n_have)
  list(LENGTH want n_want)
  set(i 0)
  while(i LESS n_have AND i LESS n_want)
    list(GET have ${i} h)
    list(GET want ${i} w)
    if(NOT h STREQUAL w)
      break()
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  math(EXPR line "${i} + 1")
  if(i LESS n_want)
    list(GET want ${i} w)
    set(should "should read\n  ${w}")
  else()
    set(should "should end before it")
  endif()
  if(i LESS n_have)
    list(GET have ${i} h)
    set(reads "reads\n  ${h}")
  else()
    set(reads "is missing")
  endif()
  string(REPLACE "<semicolon>" ";" should "${should}")
  string(REPLACE "<semicolon>" ";" reads "${reads}")
  message(FATAL_ERROR "UvcLq73.def:${line} ${reads}\nbut the rows of src/export_list.h say it "
          "${should}\n(the whole list they give: ${dir}/UvcLq73.def; copy it over UvcLq73.def)")
endfunction()

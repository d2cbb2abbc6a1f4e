# The API reference pages (Doxygen) of the public headers, in
# <build>/docs/html: the api_docs target, part of every build, so that an
# undocumented public name fails the build; the kit ships the pages. Their
# front page, kit/reference.md, lists the functions by task; the kit's README
# is a page of its own.
find_program(LQ73_DOXYGEN doxygen)
if(NOT LQ73_DOXYGEN)
  message(FATAL_ERROR "the API reference needs doxygen (Debian package doxygen): run scripts/install-deps")
endif()
set(UVCLQ73_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${UVCLQ73_DOCS_DIR}/Doxyfile @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/kit/reference.md ${CMAKE_BINARY_DIR}/kit/reference.md @ONLY)
# Doxygen leaves the pages of an earlier run that it does not write again
# (a name removed, the search turned off): html/ is made afresh each time.
add_custom_command(OUTPUT ${UVCLQ73_DOCS_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${UVCLQ73_DOCS_DIR}/html
  COMMAND ${LQ73_DOXYGEN} ${UVCLQ73_DOCS_DIR}/Doxyfile
  DEPENDS ${UVCLQ73_DOCS_DIR}/Doxyfile ${PROJECT_SOURCE_DIR}/include/UvcLq73.h
          ${PROJECT_SOURCE_DIR}/include/UvcLq73.hpp ${PROJECT_SOURCE_DIR}/include/UvcLq73Import.hpp
          ${UVCLQ73_GENERATED_INCLUDE_DIR}/UvcLq73Version.h
          ${CMAKE_BINARY_DIR}/kit/reference.md  # the front page
          ${CMAKE_BINARY_DIR}/kit/README.md  # a page (cmake/install.cmake)
  COMMENT "API reference: docs/html")
add_custom_target(api_docs ALL DEPENDS ${UVCLQ73_DOCS_DIR}/html/index.html)

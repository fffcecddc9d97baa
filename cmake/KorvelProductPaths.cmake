# korvel_add_product_paths(<name> ETC_DIR <dir> BIN_DIR <dir> IMPORT_REPORT <file> EXPORT_FOLDER <dir>)
#
# Makes an object library <name> that defines the console's fixed paths with the given values.
# The console and the key store only declare these strings; each executable links exactly one
# such library, so the shipped binary and a test variant differ in nothing else.
function(korvel_add_product_paths name)
  cmake_parse_arguments(P "" "ETC_DIR;BIN_DIR;IMPORT_REPORT;EXPORT_FOLDER" "" ${ARGN})
  foreach(value IN ITEMS "${P_ETC_DIR}" "${P_BIN_DIR}" "${P_IMPORT_REPORT}" "${P_EXPORT_FOLDER}")
    if(value STREQUAL "" OR value MATCHES "[\"\\\\\n]")
      message(FATAL_ERROR "${name}: a fixed path must be non-empty and hold no quote, backslash or line end: '${value}'")
    endif()
  endforeach()
  set(KORVEL_PATH_ETC_DIR "${P_ETC_DIR}")
  set(KORVEL_PATH_BIN_DIR "${P_BIN_DIR}")
  set(KORVEL_PATH_IMPORT_REPORT "${P_IMPORT_REPORT}")
  set(KORVEL_PATH_EXPORT_FOLDER "${P_EXPORT_FOLDER}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  configure_file("${PROJECT_SOURCE_DIR}/Apps/KorvelDisplayData/ProductPaths.cpp.in"
                 "${out}/ProductPaths.cpp" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/KeyStore/KeyStorePaths.cpp.in"
                 "${out}/KeyStorePaths.cpp" @ONLY)
  add_library(${name} OBJECT "${out}/ProductPaths.cpp" "${out}/KeyStorePaths.cpp")
  target_link_libraries(${name} PRIVATE korvel_console)
endfunction()

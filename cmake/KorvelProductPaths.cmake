# Every fixed path of the product is made here, from the five folder and file settings of the
# top CMakeLists.txt (or of a staged root), and nowhere else.
#
# korvel_product_paths(<prefix> ETC_DIR <dir> BIN_DIR <dir> IMPORT_REPORT <file>
#                      EXPORT_FOLDER <dir> LOCK_FILE <file> SETTINGS_FILE <file>)
#   Sets, in the caller's scope, <prefix>_ followed by:
#     CUSTOMER_DIR, CUSTOMER_FILE_NAME, CUSTOMER_FILE   the customer details file
#     KEY_STORE_DIR, KEY_STORE_NAME, KEY_STORE          the key store
#     MANAGER_CONSOLE, IMPORT_REPORT, EXPORT_FOLDER, LOCK_FILE (the workstation's lock),
#     SETTINGS_FILE (what --check, --json and --metrics judge when not told)
#
# korvel_add_product_paths(<name> ETC_DIR ... LOCK_FILE ... LOCK_OWNER <uid> LOCK_GROUP <group>)
#   Makes an object library <name> that defines the console's fixed paths with those values, and
#   who owns the lock (root, 0, for the shipped console) and which group may take it
#   (Apps/KorvelDisplayData/ProductPaths.cpp.in). The console and the key store only declare
#   them; each executable links exactly one such library, so the shipped binary and a staged
#   variant differ in nothing else.
#
# korvel_add_staged_console(<name> ROOT <dir> [EXCLUDE_FROM_ALL])
#   A variant of the console whose fixed paths all lie in one root folder:
#     <root>/etc/korvel-data/userinfo.xml, <root>/etc/korvel-keys/keys.xml,
#     <root>/tmp/<report name>, <root>/bin/KorvelManagerConsole, <root>/Desktop,
#     <root>/korvel-display-data/lock, owned by whoever builds it (the user that runs the
#     tests), taken by the group korvel, and <root>/etc/korveldisplaydata/korveldisplaydata.conf, written there
#     naming no exported key file.
#   Makes the object library <name>_paths, the executable <name> (<root>/console/
#   KorvelDisplayData), sets <name>_ROOT, <name>_CONSOLE and the variables of
#   korvel_product_paths with the prefix <name> in the caller's scope, and writes them for
#   scripts as shell assignments (KORVEL_ROOT=..., KORVEL_CUSTOMER_FILE=...) to
#   ${CMAKE_BINARY_DIR}/<name>.paths.sh.
#
# korvel_staged_definitions(<target> <name>)
#   Gives <target> the fixed files of the staged console <name> as compile definitions:
#   KORVEL_STAGED_ROOT, _CONSOLE, _CUSTOMER_FILE, _KEY_STORE, _IMPORT_REPORT,
#   _MANAGER_CONSOLE, _EXPORT_FOLDER, _LOCK_FILE, _SETTINGS_FILE.

set(KORVEL_PATH_NAMES CUSTOMER_DIR CUSTOMER_FILE_NAME CUSTOMER_FILE KEY_STORE_DIR KEY_STORE_NAME
                      KEY_STORE MANAGER_CONSOLE IMPORT_REPORT EXPORT_FOLDER LOCK_FILE SETTINGS_FILE)

function(korvel_product_paths prefix)
  cmake_parse_arguments(P "" "ETC_DIR;BIN_DIR;IMPORT_REPORT;EXPORT_FOLDER;LOCK_FILE;SETTINGS_FILE" ""
                        ${ARGN})
  foreach(value IN ITEMS "${P_ETC_DIR}" "${P_BIN_DIR}" "${P_IMPORT_REPORT}" "${P_EXPORT_FOLDER}"
                         "${P_LOCK_FILE}" "${P_SETTINGS_FILE}")
    if(value STREQUAL "" OR value MATCHES "[\"'\\\\\n]")
      message(FATAL_ERROR "${prefix}: a fixed path must be non-empty and hold no quote, backslash or line end: '${value}'")
    endif()
  endforeach()
  # The customer details file: a folder ending in a slash and a name joined to it.
  set(CUSTOMER_DIR "${P_ETC_DIR}/korvel-data/")
  set(CUSTOMER_FILE_NAME "userinfo.xml")
  # The key store: a folder without a trailing slash and a name that begins with one.
  set(KEY_STORE_DIR "${P_ETC_DIR}")
  set(KEY_STORE_NAME "/korvel-keys/keys.xml")
  set(CUSTOMER_FILE "${CUSTOMER_DIR}${CUSTOMER_FILE_NAME}")
  set(KEY_STORE "${KEY_STORE_DIR}${KEY_STORE_NAME}")
  set(MANAGER_CONSOLE "${P_BIN_DIR}/KorvelManagerConsole")
  set(IMPORT_REPORT "${P_IMPORT_REPORT}")
  set(EXPORT_FOLDER "${P_EXPORT_FOLDER}")
  set(LOCK_FILE "${P_LOCK_FILE}")
  set(SETTINGS_FILE "${P_SETTINGS_FILE}")
  foreach(path IN LISTS KORVEL_PATH_NAMES)
    set(${prefix}_${path} "${${path}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(korvel_add_product_paths name)
  cmake_parse_arguments(L "" "LOCK_OWNER;LOCK_GROUP" "" ${ARGN})
  if(NOT L_LOCK_OWNER MATCHES "^[0-9]+$" OR NOT L_LOCK_GROUP MATCHES "^[a-z_][a-z0-9_-]*$")
    message(FATAL_ERROR "${name}: LOCK_OWNER must be a user id and LOCK_GROUP a group name")
  endif()
  set(KORVEL_LOCK_OWNER "${L_LOCK_OWNER}")
  set(KORVEL_LOCK_GROUP_NAME "${L_LOCK_GROUP}")
  korvel_product_paths(KORVEL_PATH ${L_UNPARSED_ARGUMENTS})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  configure_file("${PROJECT_SOURCE_DIR}/Apps/KorvelDisplayData/ProductPaths.cpp.in"
                 "${out}/ProductPaths.cpp" @ONLY)
  add_library(${name} OBJECT "${out}/ProductPaths.cpp")
  target_link_libraries(${name} PRIVATE korvel_console)
endfunction()

function(korvel_add_staged_console name)
  cmake_parse_arguments(S "EXCLUDE_FROM_ALL" "ROOT" "" ${ARGN})
  get_filename_component(report_name "${KORVEL_IMPORT_REPORT}" NAME)
  set(layout ETC_DIR "${S_ROOT}/etc" BIN_DIR "${S_ROOT}/bin"
             IMPORT_REPORT "${S_ROOT}/tmp/${report_name}" EXPORT_FOLDER "${S_ROOT}/Desktop"
             LOCK_FILE "${S_ROOT}/korvel-display-data/lock"
             SETTINGS_FILE "${S_ROOT}/etc/korveldisplaydata/korveldisplaydata.conf")
  execute_process(COMMAND id -u OUTPUT_VARIABLE builder OUTPUT_STRIP_TRAILING_WHITESPACE)
  korvel_add_product_paths(${name}_paths ${layout} LOCK_OWNER "${builder}" LOCK_GROUP korvel)
  korvel_product_paths(${name} ${layout})
  file(WRITE "${S_ROOT}/etc/korveldisplaydata/korveldisplaydata.conf"
       "# The staged console's settings: no exported key file, the default bounds.\n")

  set(exclude "")
  if(S_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
    set_target_properties(${name}_paths PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  add_executable(${name} ${exclude} "${PROJECT_SOURCE_DIR}/Apps/KorvelDisplayData/main.cpp")
  target_link_libraries(${name} PRIVATE korvel_console ${name}_paths)
  korvel_target_warnings(${name})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME KorvelDisplayData
                                           RUNTIME_OUTPUT_DIRECTORY "${S_ROOT}/console")

  set(${name}_ROOT "${S_ROOT}")
  set(${name}_CONSOLE "${S_ROOT}/console/KorvelDisplayData")
  set(script "# Generated by CMake: the fixed files of the staged console ${name}.\n")
  foreach(path IN ITEMS ROOT CONSOLE ${KORVEL_PATH_NAMES})
    set(${name}_${path} "${${name}_${path}}" PARENT_SCOPE)
    string(APPEND script "KORVEL_${path}='${${name}_${path}}'\n")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/${name}.paths.sh" "${script}")
endfunction()

function(korvel_staged_definitions target name)
  foreach(path IN ITEMS ROOT CONSOLE CUSTOMER_FILE KEY_STORE IMPORT_REPORT MANAGER_CONSOLE
                        EXPORT_FOLDER LOCK_FILE SETTINGS_FILE)
    target_compile_definitions(${target} PRIVATE "KORVEL_STAGED_${path}=\"${${name}_${path}}\"")
  endforeach()
endfunction()

# Installation and the Debian package.
#
# cmake --install puts the console into the product's program folder (KORVEL_BIN_DIR, an
# absolute path), a symbolic link to it under bin of the install prefix (so the plain name is
# on PATH), its man page under share/man/man1 and its bash completion under
# share/bash-completion/completions of the install prefix. The package adds
# the files Debian asks of every package (copyright, changelog, lintian overrides) from the
# "debian" component, which a plain install leaves out. The metrics collector (a systemd timer,
# its service and script, its settings) and the alert rules come with the console.
#
# Every file's mode is set here, none left to the umask of whoever installs or packs: the
# console 0755, every other file 0644. The folders on the way are made with the umask; in the
# package, a CPack script below sets them to 0755.
include(GNUInstallDirs)

set(KORVEL_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(KORVEL_MAN_PAGE "${CMAKE_CURRENT_BINARY_DIR}/KorvelDisplayData.1.gz")
add_custom_command(
  OUTPUT "${KORVEL_MAN_PAGE}"
  COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/docs/KorvelDisplayData.1" > "${KORVEL_MAN_PAGE}"
  DEPENDS "${PROJECT_SOURCE_DIR}/docs/KorvelDisplayData.1"
  COMMENT "Compressing the man page")
set(KORVEL_PLUGIN_MAN_PAGE "${CMAKE_CURRENT_BINARY_DIR}/check_korvel.1.gz")
add_custom_command(
  OUTPUT "${KORVEL_PLUGIN_MAN_PAGE}"
  COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/monitoring/plugins/check_korvel.1" > "${KORVEL_PLUGIN_MAN_PAGE}"
  DEPENDS "${PROJECT_SOURCE_DIR}/monitoring/plugins/check_korvel.1"
  COMMENT "Compressing the plugin's man page")
set(KORVEL_CHANGELOG "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
add_custom_command(
  OUTPUT "${KORVEL_CHANGELOG}"
  COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/packaging/changelog" > "${KORVEL_CHANGELOG}"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog")
# The runbooks of the alerts: the manual's ALERTS section as a page of its own, which each
# alert's runbook_url links (monitoring/runbooks.sh).
find_program(KORVEL_MANDOC mandoc REQUIRED)
set(KORVEL_RUNBOOKS "${CMAKE_CURRENT_BINARY_DIR}/runbooks.html")
add_custom_command(
  OUTPUT "${KORVEL_RUNBOOKS}"
  COMMAND bash "${PROJECT_SOURCE_DIR}/monitoring/runbooks.sh"
          "${PROJECT_SOURCE_DIR}/docs/KorvelDisplayData.1" "${KORVEL_RUNBOOKS}"
  DEPENDS "${PROJECT_SOURCE_DIR}/docs/KorvelDisplayData.1" "${PROJECT_SOURCE_DIR}/monitoring/runbooks.sh"
  COMMENT "Making the runbooks page of the alerts")
add_custom_target(korvel_docs ALL DEPENDS "${KORVEL_MAN_PAGE}" "${KORVEL_PLUGIN_MAN_PAGE}" "${KORVEL_CHANGELOG}"
                                            "${KORVEL_RUNBOOKS}")

# The bash completion, registered for the command's name and for its installed path.
set(KORVEL_COMPLETION_FILE "${CMAKE_CURRENT_BINARY_DIR}/completion/KorvelDisplayData")
configure_file("${PROJECT_SOURCE_DIR}/completion/KorvelDisplayData.bash.in"
               "${KORVEL_COMPLETION_FILE}" @ONLY)

install(TARGETS KorvelDisplayData DESTINATION "${KORVEL_BIN_DIR}" COMPONENT console
        PERMISSIONS ${KORVEL_FILE_PERMISSIONS} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
# The link is absolute, as Debian wants links between top-level folders; install copies it as a
# link.
set(KORVEL_PATH_LINK "${CMAKE_CURRENT_BINARY_DIR}/path-link/KorvelDisplayData")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/path-link")
file(CREATE_LINK "${KORVEL_BIN_DIR}/KorvelDisplayData" "${KORVEL_PATH_LINK}" SYMBOLIC)
install(FILES "${KORVEL_PATH_LINK}" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT console)
install(FILES "${KORVEL_MAN_PAGE}" "${KORVEL_PLUGIN_MAN_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
        COMPONENT console PERMISSIONS ${KORVEL_FILE_PERMISSIONS})
install(FILES "${KORVEL_COMPLETION_FILE}"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions" COMPONENT console
        PERMISSIONS ${KORVEL_FILE_PERMISSIONS})

# The settings of what --check, --json and --metrics judge when not told (a conffile).
configure_file("${PROJECT_SOURCE_DIR}/packaging/korveldisplaydata.conf.in"
               "${CMAKE_CURRENT_BINARY_DIR}/korveldisplaydata.conf" @ONLY)
get_filename_component(KORVEL_SETTINGS_DIR "${KORVEL_SETTINGS_FILE}" DIRECTORY)
get_filename_component(KORVEL_SETTINGS_NAME "${KORVEL_SETTINGS_FILE}" NAME)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/korveldisplaydata.conf" DESTINATION "${KORVEL_SETTINGS_DIR}"
        RENAME "${KORVEL_SETTINGS_NAME}" COMPONENT console PERMISSIONS ${KORVEL_FILE_PERMISSIONS})

# The metrics collector: a systemd timer and service that write what --metrics prints into the
# node exporter's textfile folder, its settings in /etc/default, the alert rules and an example
# configuration of the Alertmanager that routes them.
set(KORVEL_METRICS_COLLECTOR "/usr/lib/korveldisplaydata/korvel-metrics")
set(KORVEL_MONITORING_DIR "${CMAKE_CURRENT_BINARY_DIR}/monitoring")
configure_file("${PROJECT_SOURCE_DIR}/monitoring/korvel-metrics.in"
               "${KORVEL_MONITORING_DIR}/korvel-metrics" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/monitoring/korvel-metrics.service.in"
               "${KORVEL_MONITORING_DIR}/korvel-metrics.service" @ONLY)
install(PROGRAMS "${KORVEL_MONITORING_DIR}/korvel-metrics" DESTINATION lib/korveldisplaydata
        COMPONENT console
        PERMISSIONS ${KORVEL_FILE_PERMISSIONS} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
install(FILES "${KORVEL_MONITORING_DIR}/korvel-metrics.service"
              "${PROJECT_SOURCE_DIR}/monitoring/korvel-metrics.timer"
        DESTINATION /lib/systemd/system COMPONENT console PERMISSIONS ${KORVEL_FILE_PERMISSIONS})
install(FILES "${PROJECT_SOURCE_DIR}/monitoring/korvel-metrics.default" DESTINATION /etc/default
        RENAME korvel-metrics COMPONENT console PERMISSIONS ${KORVEL_FILE_PERMISSIONS})
install(FILES "${PROJECT_SOURCE_DIR}/monitoring/korvel.rules.yml"
              "${PROJECT_SOURCE_DIR}/monitoring/alertmanager.yml"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/korveldisplaydata/prometheus" COMPONENT console
        PERMISSIONS ${KORVEL_FILE_PERMISSIONS})
install(FILES "${KORVEL_RUNBOOKS}" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/korveldisplaydata"
        COMPONENT console PERMISSIONS ${KORVEL_FILE_PERMISSIONS})
# The JSON Schemas of --json and of the fleet report's fleet.json; the monitoring plugin
# check_korvel in Debian's plugin folder (PluginDir), which runs --check through sudo, with the
# definitions for Icinga 2, Nagios and NRPE and the sudoers line that lets their agent run it.
install(FILES "${PROJECT_SOURCE_DIR}/docs/korvel.schema.json"
              "${PROJECT_SOURCE_DIR}/docs/korvel-fleet.schema.json"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/korveldisplaydata" COMPONENT console
        PERMISSIONS ${KORVEL_FILE_PERMISSIONS})
configure_file("${PROJECT_SOURCE_DIR}/monitoring/plugins/check_korvel.in"
               "${KORVEL_MONITORING_DIR}/check_korvel" @ONLY)
install(PROGRAMS "${KORVEL_MONITORING_DIR}/check_korvel" DESTINATION lib/nagios/plugins
        COMPONENT console
        PERMISSIONS ${KORVEL_FILE_PERMISSIONS} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
install(FILES "${PROJECT_SOURCE_DIR}/monitoring/plugins/korvel.conf"
              "${PROJECT_SOURCE_DIR}/monitoring/plugins/korvel.cfg"
              "${PROJECT_SOURCE_DIR}/monitoring/plugins/nrpe.cfg"
              "${PROJECT_SOURCE_DIR}/monitoring/plugins/sudoers"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/korveldisplaydata/monitoring-plugins"
        COMPONENT console PERMISSIONS ${KORVEL_FILE_PERMISSIONS})

set(KORVEL_PACKAGE_NAME korveldisplaydata)
# The lock of the changes: made at boot by systemd-tmpfiles, at install by the postinst, which
# also makes the group whose members may take it.
install(FILES packaging/tmpfiles.conf DESTINATION /usr/lib/tmpfiles.d
        RENAME "${KORVEL_PACKAGE_NAME}.conf" COMPONENT console PERMISSIONS ${KORVEL_FILE_PERMISSIONS})
install(FILES packaging/copyright "${KORVEL_CHANGELOG}"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${KORVEL_PACKAGE_NAME}"
        COMPONENT debian EXCLUDE_FROM_ALL PERMISSIONS ${KORVEL_FILE_PERMISSIONS})
install(FILES packaging/lintian-overrides
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
        RENAME "${KORVEL_PACKAGE_NAME}" COMPONENT debian EXCLUDE_FROM_ALL
        PERMISSIONS ${KORVEL_FILE_PERMISSIONS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${KORVEL_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL console debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvel developers <korvel-dev@valdro.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator console for the key data of a Valdro workstation")
set(CPACK_PACKAGE_DESCRIPTION
    "KorvelDisplayData lists exported key files, summarises the last key import,
shows and collects the customer's contact details, and hands every change
(store the details, export the request file, delete keys) to the manager
console, which it runs through sudo.")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sudo, passwd")
# The settings of the console and of the collector are the administrator's: kept on upgrade.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/debian-control/conffiles"
     "${KORVEL_SETTINGS_FILE}\n/etc/default/korvel-metrics\n")
configure_file("${PROJECT_SOURCE_DIR}/packaging/postinst"
               "${CMAKE_CURRENT_BINARY_DIR}/debian-control/postinst" COPYONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_BINARY_DIR}/debian-control/conffiles"
                                       "${CMAKE_CURRENT_BINARY_DIR}/debian-control/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_WARN_ON_ABSOLUTE_INSTALL_DESTINATION OFF)
# The packer's umask reaches the folders install makes on its way and the headers of the .deb's
# members; these scripts set both, so that any umask gives the same package.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/KorvelPackageFolderModes.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/KorvelPackageMemberModes.cmake")
include(CPack)

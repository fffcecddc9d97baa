# Run by CPack after it installed into its staging folder, before it packs (CPACK_PRE_BUILD_SCRIPTS).
# The folders install made on the way to a file were made with the packer's umask; every one
# of them is set to 0755 here, so the package's folders do not depend on who packed it.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

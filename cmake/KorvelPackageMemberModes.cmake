# Run by CPack on each package it made (CPACK_POST_BUILD_SCRIPTS), before it copies it out.
# A .deb is an ar archive of three members; CPack gives each member's header the mode of the
# temporary file it was written from, which follows the packer's umask. Every member's mode
# is set to 0644 here, as dpkg-deb writes it, so the package's bytes do not depend on who
# packed it. An ar member header is 60 bytes: the mode is 8 bytes at 40, the size 10 at 48;
# a member of odd size is followed by one padding byte.
set(member_mode "${CMAKE_CURRENT_BINARY_DIR}/korvel-ar-member-mode")
file(WRITE "${member_mode}" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  set(header 8)  # after the "!<arch>\n" magic
  while(header LESS package_size)
    math(EXPR mode_at "${header} + 40")
    math(EXPR size_at "${header} + 48")
    file(READ "${package}" member_size OFFSET ${size_at} LIMIT 10)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
                    INPUT_FILE "${member_mode}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: could not set the mode of the member at byte ${header}")
    endif()
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
file(REMOVE "${member_mode}")

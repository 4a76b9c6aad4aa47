# Run by cpack (CPACK_PRE_BUILD_SCRIPTS of cmake/DebianPackage.cmake) on the
# package's staging folder once cmake --install has filled it: Debian's
# policy wants man pages compressed, the licence in
# /usr/share/doc/PACKAGE/copyright and the upstream changes beside it as
# changelog.gz. gzip -n leaves the file's name and time out of the header.
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})

function(quorven_gzip from to)
  execute_process(COMMAND gzip -n -9 -c ${from} OUTPUT_FILE ${to}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${from}: ${failed}")
  endif()
  file(CHMOD ${to} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

file(GLOB pages ${usr}/share/man/man*/*.[1-9])
if(NOT pages)
  message(FATAL_ERROR "no man page in ${usr}/share/man")
endif()
foreach(page IN LISTS pages)
  quorven_gzip(${page} ${page}.gz)
  file(REMOVE ${page})
endforeach()

file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_QUORVEN_LICENSE} ${doc}/copyright)
file(CHMOD ${doc}/copyright PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
  WORLD_READ)
quorven_gzip(${CPACK_QUORVEN_CHANGES} ${doc}/changelog.gz)

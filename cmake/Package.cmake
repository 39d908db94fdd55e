# The Debian package (cpack -G DEB in the build tree): the three programs, the desktop entry, the
# icon, the AppStream metainfo, the manual pages and the copyright file, installed under /usr.
# Dependencies come from dpkg-shlibdeps on the installed programs; the ffmpeg command is only
# recommended: just the demo content maker needs it.

set(QELOZY_PROJECT_URL "https://qelozy.org" CACHE STRING
    "The project's web site, named in the package and the AppStream metainfo")
set(QELOZY_APP_ID "org.qelozy.qelozy")

# Manual pages and the changelog go in compressed, as Debian's policy asks (gzip -n: no time stamp,
# so the package builds the same twice).
find_program(QELOZY_GZIP gzip REQUIRED)
function(qelozy_gzip_file source destination_dir)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_BINARY_DIR}/package/${name}.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${QELOZY_GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} target_name)
  add_custom_target(qelozy_gz_${target_name} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination_dir})
endfunction()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/resources/package/metainfo.xml.in
               ${CMAKE_BINARY_DIR}/package/${QELOZY_APP_ID}.metainfo.xml @ONLY)

install(TARGETS QeloZy qelozy-play qelozy-service RUNTIME DESTINATION bin)
install(FILES resources/qelozy.desktop DESTINATION share/applications)
install(FILES resources/qelozy.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/package/${QELOZY_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(PROGRAMS scripts/make-content.sh DESTINATION share/qelozy)
foreach(page QeloZy.1 qelozy-play.1 qelozy-service.1)
  qelozy_gzip_file(${PROJECT_SOURCE_DIR}/docs/man/${page} share/man/man1)
endforeach()
qelozy_gzip_file(${PROJECT_SOURCE_DIR}/resources/package/changelog share/doc/qelozy)
install(FILES resources/package/copyright DESTINATION share/doc/qelozy)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelozy)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "QeloZy maintainers <maintainers@qelozy.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "streaming FLV video client")
# (CPack puts the summary above it as the synopsis line.)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[QeloZy plays FLV videos (H.264, HEVC, AV1, VP9, VP6, Sorenson H.263 and
screen video, with AAC, MP3 and the other FLV sound formats) over HTTP
while they download, browses a video service's pages and keeps favourite
videos in local playlists.
qelozy-play plays one video from a file or an address on the command line;
qelozy-service is a small demo service to try the application with.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QELOZY_PROJECT_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_STRIP_FILES ON)
# Directories as Debian has them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# Installation layout and the Debian package.
#
#   bin/pictorix, bin/pictorix-cli
#   share/pictorix/                  config.ini and Languages/ (src/app/jobs)
#   share/applications/             the desktop entry
#   share/metainfo/                  the AppStream description
#   share/icons/hicolor/*/apps/      the icon: scalable, 48, 128 and 256 px
#   share/man/man1/pictorix-cli.1    made from the program's own help texts
#   share/bash-completion/completions/pictorix-cli
#
# The installed programs find share/pictorix from their own folder
# (<bin>/../share/pictorix), so any prefix and a DESTDIR staging folder work.

set(PICTORIX_APP_ID com.veltro.Pictorix)
set(PICTORIX_RELEASE_DATE 2026-12-13)
set(pictorix_data ${PROJECT_SOURCE_DIR}/data)
set(pictorix_generated ${CMAKE_BINARY_DIR}/data)

if(TARGET pictorix-cli)
  install(TARGETS pictorix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  add_custom_command(
    OUTPUT ${pictorix_generated}/pictorix-cli.1
    COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/make-man-page.py $<TARGET_FILE:pictorix-cli>
            ${pictorix_generated}/pictorix-cli.1 ${PROJECT_VERSION} ${PICTORIX_RELEASE_DATE}
    DEPENDS pictorix-cli ${PROJECT_SOURCE_DIR}/cmake/make-man-page.py
    COMMENT "Writing the pictorix-cli man page from its help texts")
  add_custom_target(pictorix_man_page ALL DEPENDS ${pictorix_generated}/pictorix-cli.1)
  install(FILES ${pictorix_generated}/pictorix-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${pictorix_data}/completion/pictorix-cli
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

if(TARGET pictorix)
  install(FILES ${pictorix_data}/${PICTORIX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${pictorix_data}/${PICTORIX_APP_ID}.metainfo.xml
                 ${pictorix_generated}/${PICTORIX_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${pictorix_generated}/${PICTORIX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # One drawing, pictorix.svg, is the scalable icon and the source of the
  # fixed sizes.
  set(icon_source ${pictorix_data}/icons/pictorix.svg)
  install(FILES ${icon_source} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT)
    set(icon_files)
    foreach(size 48 128 256)
      set(icon ${pictorix_generated}/icons/${size}x${size}/pictorix.png)
      add_custom_command(
        OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${pictorix_generated}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio --output=${icon} ${icon_source}
        DEPENDS ${icon_source})
      list(APPEND icon_files ${icon})
      install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(pictorix_icons ALL DEPENDS ${icon_files})
  else()
    message(WARNING "rsvg-convert not found (package librsvg2-bin): only the scalable icon is installed")
  endif()
endif()

if(PICTORIX_TESTS AND TARGET pictorix AND TARGET pictorix-cli)
  # Installs into a scratch DESTDIR and checks the layout, the desktop entry,
  # the metainfo, the icons, the man page and the completion.
  add_test(NAME install_layout
           COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/package/check_install.py ${CMAKE_BINARY_DIR} ${PICTORIX_APP_ID})
  set_tests_properties(install_layout PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

# The Debian package (scripts/package): "cpack -G DEB" in a build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pictorix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Veltro)
set(CPACK_PACKAGE_CONTACT "Pictorix developers <pictorix@veltro.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find deleted and lost photos, audio and video")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "find deleted and lost photos, audio and video
 Pictorix finds deleted and lost files, above all photos, audio and video,
 on disks, memory cards, partitions and raw disk images, and copies them to
 a safe place. It never writes to what it scans.
 .
 This package holds the desktop program pictorix and the command-line
 program pictorix-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veltro.invalid/pictorix")
# The shared libraries the programs link (Qt, libblkid, libudev, ...) come
# from dpkg-shlibdeps. udisks2 opens disks for users without disk rights,
# xdg-open shows the help pages, bash-completion loads the completion.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The media preview plays through GStreamer: its plugins decode MP3, AAC,
# H.264, Matroska, MPEG-TS, FLAC, Ogg and Opus.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, xdg-utils, bash-completion, qt6-image-formats-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")
include(CPack)

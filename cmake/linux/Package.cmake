# The Debian package (./build.sh package): the programs and templates in /usr/lib/pelmatic, links to the
# programs in /usr/bin, the menu entry, icon and archive type under /usr/share.
if(PELMATIC_PACKAGE_LAYOUT)
  foreach(program pelmatic pelmatic-cli)
    install(CODE "
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(CREATE_LINK ../${PELMATIC_PROGRAM_DIR}/${program}
           \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)")
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmatic)
set(CPACK_PACKAGE_VENDOR Tervanix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ОМРА-ВТ.03 meter archives: record lists, export and test protocols")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Reads ОМРА-ВТ.03 meter archives (*.IM2), lists and exports their records
 and writes test protocols (.docx) with IEC 61000-3-2 / 61000-3-3 evaluations.
 The desktop program pelmatic and the command line pelmatic-cli.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tervanix <pelmatic@tervanix.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries' packages from what the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plugins (xcb, wayland, offscreen) are loaded, not linked, so dpkg-shlibdeps misses them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, shared-mime-info, desktop-file-utils, qt6-translations-l10n")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

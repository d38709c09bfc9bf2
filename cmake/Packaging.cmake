# The Debian package that scripts/package makes with CPack: whatever the
# install rules put under the prefix (the programs, the renderer, the data
# with the help pages, the desktop entry and icon, and every program, unit
# file or manual page that comes with an install rule of its own), under
# /usr, with the runtime dependencies of the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidelantern)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tidelantern developers <tidelantern@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web-page change monitor")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tidelantern keeps a tree of Subjects holding Channels (web pages), fetches\n"
    " them on a schedule, keeps older versions, detects changes block by block,\n"
    " judges relevance with keyword expressions and shows what changed. It comes\n"
    " as a desktop program, a command-line program and headless monitor, and a\n"
    " page renderer for pages that build their content with scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps finds the packages of the linked libraries; what the
# browser engine loads at run time (its helper process, the offscreen and
# X11 platforms) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TL_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
include(CPack)

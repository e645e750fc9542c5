# The Debian package: `cpack -G DEB` in the build folder. Binaries are
# stripped while packaging, so any build type will do (scripts/package makes
# a Release build). The library dependencies come from dpkg-shlibdeps.
# Debian's triggers refresh the MIME, menu, icon and man databases when the
# package lands in share/, so it carries no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brovik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brovik developers")
set(CPACK_PACKAGE_CONTACT "${BROVIK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fan rating tool: performance curves, maps and catalogs")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BROVIK_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libzip is opened when a workbook is first read, so dpkg-shlibdeps does not
# see it: its package is named here (Debian calls it after the SONAME).
string(REGEX REPLACE "^libzip\\.so\\.([0-9]+)$" "libzip\\1" BROVIK_LIBZIP_PACKAGE "${BROVIK_LIBZIP_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${BROVIK_LIBZIP_PACKAGE}")
# The web browser shows the terms and the privacy policy (xdg-open). On
# Debian the package manager brings updates: osslsigncode, which checks the
# installers the program downloads where it installs itself, is not asked for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The extended description (CPack indents it and marks empty lines as dpkg wants).
set(CPACK_PACKAGE_DESCRIPTION "Brovik turns the laboratory test data of a fan family into rating material:
performance curves interpolated at evenly stepped blade angles or speeds,
performance maps with iso-lines of power, efficiency, noise and fan energy
index, bubble plots of scaled fans, rating catalogs and formatted input-data
workbooks.

The package holds the desktop program (brovik) and the command-line tool
(brovik-cli) that runs the same engine in batch.")

include(CPack)

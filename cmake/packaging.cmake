# The Debian package: `cpack -G DEB` in a build tree (scripts/package does it all).
# Depends is computed by dpkg-shlibdeps from the installed executables, so it names the
# run-time libraries (libvterm, the C++ run time) with the versions
# this build needs, whatever the tools link.
set(RUK_PACKAGE_MAINTAINER "RUK maintainers <maintainers@users.noreply.c-seed-2d172440.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${RUK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "menu-driven batch stamping and virus scanning of ZIP archives")
# The long description; CPack puts the summary above it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "RUK works on every ZIP archive of the directory it is started in, from an
80x25 colour text screen in the terminal. For each archive it adds the
marker file RUK.PRO, sets or clears the archive comment, then extracts the
archive into a temporary directory, scans every extracted directory for
viruses with ClamAV and removes the extracted files again.

The archiver, unarchiver and scanner it runs come with it. The scanner uses
the system's ClamAV database (or a running clamd) when there is one, else a
small database holding only the standard test signature.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by the tools when first needed, so not found among the linked libraries: libzip
# (from 1.7.0 for the functions used) by both archive tools, liblzma and libzstd by the
# unarchiver, libclamav by the scanner and its service.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libzip4 (>= 1.7.0), liblzma5, libzstd1, libclamav12")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "clamav-daemon, clamav-freshclam")
# Directories owned by the system (/usr, /usr/bin ...) must not be claimed with odd modes.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)

include(CPack)

# The Debian package: `cpack -G DEB` in a build folder packs what `cmake --install` installs
# (the programs, their desktop integration, the changelog, the licence as the package's copyright
# file) into pictra_VERSION_ARCH.deb, a native package (its version has no Debian revision). Its
# library dependencies are found by dpkg-shlibdeps from the binaries themselves, so they follow
# whatever the build links.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pictra RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pictra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pictra developers")
set(CPACK_PACKAGE_CONTACT "The Pictra developers <maintainers@pictra.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast image viewer")
# The extended description, without the summary (CPack puts that first) and unindented: CPack
# indents each line by one space and turns each empty line into the paragraph mark " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pictra shows images in one window per file: it fits, zooms and scrolls them,
steps through the images of a folder and the pages of multi-page files, runs
slide shows, edits selections through the clipboard, rotates, mirrors and
inverts, saves in every format it writes and prints.

It reads PNG, JPEG, TIFF, GIF, WebP, BMP, HEIF, AVIF, JPEG XL and the raw
bitmap stream, and writes all of them but HEIF, AVIF and JPEG XL.

pictra-tool identifies, converts, scales and transforms images on the command
line with the same translators.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found at run time rather than linked: the MIME database that recognises files by content.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "shared-mime-info")
# Qt's Wayland platform plugin (without it Pictra runs through XWayland on a Wayland desktop),
# and the translations of Qt's own dialogs and buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)

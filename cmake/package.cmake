# The Debian package of the desktop program (make deb): the executable, its desktop file and
# icons; the Debian libraries it links are found by dpkg-shlibdeps and become its dependencies.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zefra-doza)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Izavadeza)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Voice comms with whisper between rooms for Star Citizen squads")
set(CPACK_PACKAGE_CONTACT "Izavadeza <zefra@izavadeza.zud>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the keyring behind the Secret Service
# and the fonts the interface draws with.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, fonts-noto-color-emoji")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
# Only the program: the test programs of the build have no install rules.
include(CPack)

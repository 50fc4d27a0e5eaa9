# A Debian package of the client: `cpack -G DEB` in the build folder.
# Only what the install rules name goes in: the client, its desktop entry,
# metainfo and icons; the demo web system, the tests and the benchmarks stay out.
set(QUVA_PACKAGE_MAINTAINER "Quva Client Maintainers <maintainers@quva.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME "quva-client")
set(CPACK_PACKAGE_VENDOR "Quva")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quva在线客服 - desktop client for live-chat agents")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "The desktop client for the agents of a self-hosted Quva live-chat system."
    "It opens the system's agent pages in one window, fills in the remembered"
    "login, shows the waiting chat rooms and the visitors of the site, and"
    "brings the window to the front with a blinking tray icon when a customer"
    "waits with no agent.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "quva-client")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUVA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps names the libraries' packages; they bring what the client
# loads at run time as well: the engine's render process (through the
# engine library's own dependencies) and the X11 platform plugin (libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# QtKeychain loads libsecret only at run time, so no library lookup finds it;
# without it a remembered password stays in the settings file, scrambled.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0")
# fcitx5 reaches a Qt 6 program only through its Qt 6 frontend; ibus's Qt 6
# plugin comes with Qt itself. The desktop's own save dialog: GTK's on
# GNOME-like desktops, the portal's elsewhere.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, gnome-keyring | kwalletmanager, fcitx5-frontend-qt6, qt6-gtk-platformtheme | qt6-xdgdesktopportal-platformtheme")

include(CPack)

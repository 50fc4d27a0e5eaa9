# The names the desktop knows the client by. The installed desktop entry, the
# autostart entry the client writes and the running program all take them
# from here.
set(QUVA_APP_ID "org.quva.client")
# The installed program, as the desktop entry starts it.
set(QUVA_EXEC "quva-client")
# Qt names the X11 window class after the application name (core/main.cpp).
set(QUVA_WM_CLASS "quva-client")
set(QUVA_RELEASE_DATE "2026-12-20")

set(QUVA_DESKTOP_DIR ${CMAKE_BINARY_DIR}/desktop)
set(QUVA_DESKTOP_FILE ${QUVA_DESKTOP_DIR}/${QUVA_APP_ID}.desktop)
set(QUVA_METAINFO_FILE ${QUVA_DESKTOP_DIR}/${QUVA_APP_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktopentry.desktop.in ${QUVA_DESKTOP_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in ${QUVA_METAINFO_FILE} @ONLY)

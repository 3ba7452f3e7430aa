# Installing the game: bin/zephyra is a launcher that changes into share/zephyra, where the
# sprite files are, and runs the program kept under libexec; plus the desktop entry, the icon, the
# man page and the README.
set(ZEPHYRA_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zephyra)
set(ZEPHYRA_PROGRAM_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/zephyra)

install(TARGETS zephyra RUNTIME DESTINATION ${ZEPHYRA_PROGRAM_INSTALL_DIR})
install(FILES ${SPRITE_FILES} DESTINATION ${ZEPHYRA_DATA_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The launcher finds both directories relative to its own place.
file(RELATIVE_PATH ZEPHYRA_LAUNCHER_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/zephyra)
file(RELATIVE_PATH ZEPHYRA_LAUNCHER_TO_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/zephyra/zephyra)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tools/zephyra-launcher.in ${CMAKE_BINARY_DIR}/zephyra-launcher @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/zephyra-launcher DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME zephyra)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/data/zephyra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/data/icons/zephyra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/docs/zephyra.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/docs/playing.md ${CMAKE_CURRENT_LIST_DIR}/docs/tape.md
              ${CMAKE_CURRENT_LIST_DIR}/docs/network.md ${CMAKE_CURRENT_LIST_DIR}/docs/maintainers.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

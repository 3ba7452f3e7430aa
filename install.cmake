# Installing the game: the window program and the tape runner, the sprite files where the programs
# look for them from their own folder, the desktop entry, the icon, the AppStream metainfo, the
# manual pages and the README.
install(TARGETS zephyra zephyra-headless RUNTIME DESTINATION ${ZEPHYRA_INSTALL_BINDIR})
install(FILES ${SPRITE_FILES} DESTINATION ${ZEPHYRA_INSTALL_DATADIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/data/zephyra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/data/icons/zephyra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/data/zephyra.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME org.zephyra.zephyra.metainfo.xml)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/docs/zephyra.6 ${CMAKE_CURRENT_LIST_DIR}/docs/zephyra-headless.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/docs/playing.md ${CMAKE_CURRENT_LIST_DIR}/docs/tape.md
              ${CMAKE_CURRENT_LIST_DIR}/docs/network.md ${CMAKE_CURRENT_LIST_DIR}/docs/maintainers.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

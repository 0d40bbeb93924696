# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: the four programs with the desktop entries and icons (installed by src/), the manual
# pages, the teacher's guide in HTML with its pictures, the changelog and the copyright file. Made by
# scripts/package.sh from a Release build.

include(GNUInstallDirs)

# The maintainer contact is the builder's to give; the project invents no address and names no person.
set(TORVALEN_DEFAULT_MAINTAINER "torvalen-console developers <torvalen@localhost>")
set(TORVALEN_MAINTAINER "${TORVALEN_DEFAULT_MAINTAINER}" CACHE STRING
    "The Debian package's maintainer, as \"Name <address>\"")

if(UNIX AND NOT APPLE)
  # Debian wants manual pages gzipped. They are made at configure time, so that installing needs no build target,
  # and the page's footer always names the project's own version.
  find_program(TORVALEN_GZIP gzip REQUIRED)
  foreach(page IN ITEMS torvalen-console torvalen-monitor torvalen-new-game torvalen-exchange)
    foreach(language IN ITEMS en ru)
      if(language STREQUAL "en")
        set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
        set(folder ${PROJECT_BINARY_DIR}/man/man1)
        set(destination ${CMAKE_INSTALL_MANDIR}/man1)
      else()
        set(source ${PROJECT_SOURCE_DIR}/docs/man/${language}/${page}.1)
        set(folder ${PROJECT_BINARY_DIR}/man/${language}/man1)
        set(destination ${CMAKE_INSTALL_MANDIR}/${language}/man1)
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
      file(READ ${source} text)
      string(REGEX REPLACE "\"${PROJECT_NAME} [0-9][0-9.]*\"" "\"${PROJECT_NAME} ${PROJECT_VERSION}\"" text "${text}")
      file(MAKE_DIRECTORY ${folder})
      file(WRITE ${folder}/${page}.1 "${text}")
      # -n: no name or time stamp inside, so the same page always gives the same bytes.
      execute_process(COMMAND ${TORVALEN_GZIP} -9 -n -c ${folder}/${page}.1 OUTPUT_FILE ${folder}/${page}.1.gz
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "gzip of ${source} failed")
      endif()
      install(FILES ${folder}/${page}.1.gz DESTINATION ${destination})
    endforeach()
  endforeach()

  # The teacher's guide (Russian, English beside it) and the lesson's printable page, as HTML made from docs/*.md at
  # build time, with the pictures they show; the windows' «Справка» opens guide.ru.html.
  set(TORVALEN_GUIDE_DIR ${PROJECT_BINARY_DIR}/guide)
  set(guide_sources ${PROJECT_SOURCE_DIR}/docs/guide.ru.md ${PROJECT_SOURCE_DIR}/docs/guide.md
                    ${PROJECT_SOURCE_DIR}/docs/pamyatka.ru.md)
  file(GLOB guide_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/screens/*.png)
  add_custom_command(OUTPUT ${TORVALEN_GUIDE_DIR}/guide.ru.html ${TORVALEN_GUIDE_DIR}/guide.html
                            ${TORVALEN_GUIDE_DIR}/pamyatka.ru.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TORVALEN_GUIDE_DIR}
    COMMAND torvalen-guide-html ${TORVALEN_GUIDE_DIR} ${PROJECT_SOURCE_DIR}/docs/guide.css ${guide_sources}
    DEPENDS torvalen-guide-html ${guide_sources} ${PROJECT_SOURCE_DIR}/docs/guide.css ${guide_pictures}
    COMMENT "Making the guide's HTML from docs/*.md" VERBATIM)
  add_custom_target(torvalen-guide ALL DEPENDS ${TORVALEN_GUIDE_DIR}/guide.ru.html)
  install(DIRECTORY ${TORVALEN_GUIDE_DIR}/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/data/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # A native package carries its changelog in Debian's format as changelog.gz, made from CHANGELOG.md and
  # compressed without a name or a time stamp, so the same sources give the same bytes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                                                              ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.sh)
  execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                          torvalen-console "${TORVALEN_MAINTAINER}"
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "CHANGELOG.md could not be turned into a Debian changelog")
  endif()
  execute_process(COMMAND ${TORVALEN_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/changelog
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip of the changelog failed")
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The default contact is no real address; lintian says so, and only that is overridden, only then.
  if(TORVALEN_MAINTAINER STREQUAL TORVALEN_DEFAULT_MAINTAINER)
    install(FILES ${PROJECT_SOURCE_DIR}/data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME torvalen-console)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvalen-console)
set(CPACK_PACKAGE_VENDOR "torvalen-console developers")
set(CPACK_PACKAGE_CONTACT "${TORVALEN_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TORVALEN stock-exchange game console / консоль биржевой игры «ТОРВАЛЕН»")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The administrator console of TORVALEN, a networked stock-exchange game
played by teams at separate stations: it sets the starting quantities of
money and goods, registers the teams on the shared game drive and runs the
world-event generator that publishes the news and moves the exchange's
prices. A journal lets an interrupted game be continued. The game monitor
follows a game as it runs, shows a view for the classroom projector,
serves that view as a read-only web page to the browsers of the
classroom, checks a game before class and exports the debrief. For a
classroom without the game's own exchange, the exchange serves every team
a station in its browser, its address shown as a QR code. The interface
is in Russian.

Консоль администратора сетевой биржевой игры «ТОРВАЛЕН», в которую
играют команды на отдельных станциях: она задаёт стартовые количества
денег и товаров, регистрирует команды на общем диске игры и запускает
генератор мировых событий, который публикует новости и меняет цены
биржи. Журнал позволяет продолжить прерванную игру. Монитор игры
показывает ход игры и вид для проектора в классе, показывает этот вид
веб-страницей (только чтение) в браузерах класса, проверяет игру перед
уроком и выгружает её итоги. Для класса без собственных программ биржи
биржа открывает каждой команде станцию в браузере, а её адрес показывает
QR-кодом.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no binary names: Qt loads the platform plugins, the SQLite driver and its own Russian texts at run time,
# the windows ask for the fonts by name, and the class view's web page loads Debian's Chart.js from its package
# folder. The libraries the programs link (libqrencode4 for the stations' QR code among them) come from shlibdeps,
# with the versions the binaries need.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, qt6-translations-l10n, fonts-liberation, fonts-dejavu-core, libjs-chart.js")
# The manual pages read the journal with it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

# A package is a release: never one with sanitizers or without optimisation, whatever folder cpack is run in.
set(CPACK_TORVALEN_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_TORVALEN_SANITIZE "${TORVALEN_SANITIZE}")
file(WRITE ${PROJECT_BINARY_DIR}/CPackReleaseOnly.cmake [=[
if(CPACK_GENERATOR STREQUAL "DEB" AND (CPACK_TORVALEN_SANITIZE OR NOT CPACK_TORVALEN_BUILD_TYPE STREQUAL "Release"))
  message(FATAL_ERROR "The package is made from a Release build without sanitizers (this one: "
                      "'${CPACK_TORVALEN_BUILD_TYPE}', TORVALEN_SANITIZE=${CPACK_TORVALEN_SANITIZE}): "
                      "bash scripts/package.sh")
endif()
]=])
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackReleaseOnly.cmake)

include(CPack)

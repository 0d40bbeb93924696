# SPDX-License-Identifier: GPL-3.0-or-later
# Installs into a throw-away prefix and checks that a desktop finds the console there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/torvalen-console share/applications/torvalen-console.desktop
             share/icons/hicolor/128x128/apps/torvalen-console.png bin/torvalen-monitor
             share/applications/torvalen-monitor.desktop share/icons/hicolor/128x128/apps/torvalen-monitor.png
             bin/torvalen-new-game bin/torvalen-exchange share/applications/torvalen-exchange.desktop
             share/icons/hicolor/128x128/apps/torvalen-exchange.png)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
if(EXISTS ${PREFIX}/bin/torvalen-bench OR EXISTS ${PREFIX}/bin/torvalen-make-demo)
  message(FATAL_ERROR "a development tool was installed")
endif()
# The menu: five entries named alike, each with a Russian comment, each valid and each starting its program.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(NOT DESKTOP_FILE_VALIDATE)
  message(STATUS "desktop-file-validate is not installed (bash scripts/packages.sh desktop-file-utils): the entries "
                 "were not validated")
endif()
foreach(row "torvalen-console|ТОРВАЛЕН: консоль|torvalen-console|torvalen-console"
            "torvalen-monitor|ТОРВАЛЕН: монитор|torvalen-monitor|torvalen-monitor"
            "torvalen-class|ТОРВАЛЕН: вид для класса|torvalen-monitor --class|torvalen-monitor"
            "torvalen-exchange|ТОРВАЛЕН: биржа|torvalen-exchange --window|torvalen-exchange"
            "torvalen-guide|ТОРВАЛЕН: справка|torvalen-monitor --guide|torvalen-console")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 title)
  list(GET row 2 command)
  list(GET row 3 icon)
  set(desktop ${PREFIX}/share/applications/${name}.desktop)
  if(NOT EXISTS ${desktop})
    message(FATAL_ERROR "not installed: share/applications/${name}.desktop")
  endif()
  file(READ ${desktop} entry)
  foreach(line "[Desktop Entry]\nType=Application\n" "\nName=${title}\n" "\nName[ru]=${title}\n" "\nExec=${command}\n"
               "\nIcon=${icon}\n" "\nTerminal=false\n" "\nCategories=Education;Economy;\n")
    string(FIND "${entry}" "${line}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${name}.desktop lacks ${line}")
    endif()
  endforeach()
  if(NOT entry MATCHES "\nComment=[^\n]*«ТОРВАЛЕН»" OR NOT entry MATCHES "\nComment\\[ru\\]=[А-Яа-я]")
    message(FATAL_ERROR "${name}.desktop has no Russian comment")
  endif()
  if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop} RESULT_VARIABLE failed OUTPUT_VARIABLE said
                    ERROR_VARIABLE said)
    if(failed OR NOT said STREQUAL "")
      message(FATAL_ERROR "desktop-file-validate refuses ${name}.desktop: ${said}")
    endif()
  endif()
  # The command as the menu gives it, from the prefix; --version answers before any window or display is needed.
  separate_arguments(words UNIX_COMMAND "${command}")
  list(POP_FRONT words program)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          ${PREFIX}/bin/${program} ${words} --version
                  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE complaint TIMEOUT 20)
  if(failed OR NOT said MATCHES "^${program} [0-9.]+\n$")
    message(FATAL_ERROR "${command} --version from ${name}.desktop: status ${failed}, said '${said}' ${complaint}")
  endif()
endforeach()

# The guide as HTML, with every picture its Markdown shows beside it, byte for byte.
set(doc ${PREFIX}/share/doc/torvalen-console)
foreach(page "guide.ru|ru" "guide|en" "pamyatka.ru|ru")
  string(REPLACE "|" ";" page "${page}")
  list(GET page 0 name)
  list(GET page 1 language)
  if(NOT EXISTS ${doc}/${name}.html)
    message(FATAL_ERROR "not installed: share/doc/torvalen-console/${name}.html")
  endif()
  file(READ ${doc}/${name}.html html)
  if(NOT html MATCHES "<html lang=\"${language}\">" OR NOT html MATCHES "<title>[^<]+</title>")
    message(FATAL_ERROR "${name}.html has no language ${language} or no title")
  endif()
  file(READ ${SOURCE_DIR}/docs/${name}.md markdown)
  string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]+\\)" shown "${markdown}")
  foreach(picture IN LISTS shown)
    string(REGEX REPLACE "^!\\[[^]]*\\]\\(([^)]+)\\)$" "\\1" picture "${picture}")
    string(FIND "${html}" "<img src=\"${picture}\"" at)
    if(at LESS 0)
      message(FATAL_ERROR "${name}.html does not show ${picture}")
    endif()
    if(NOT EXISTS ${doc}/${picture})
      message(FATAL_ERROR "${name}.html shows ${picture}, which is not installed")
    endif()
    file(SHA256 ${doc}/${picture} installed)
    file(SHA256 ${SOURCE_DIR}/docs/${picture} source)
    if(NOT installed STREQUAL source)
      message(FATAL_ERROR "the installed ${picture} is not the one in docs/")
    endif()
  endforeach()
  # No page links to a Markdown file the package does not carry.
  if(html MATCHES "href=\"[^\":]*\\.md[\"#]")
    message(FATAL_ERROR "${name}.html links to a .md file")
  endif()
endforeach()
# What the teacher's week needs from the Russian guide: the projector, the browsers, the firewall, the next lesson.
file(READ ${doc}/guide.ru.html html)
foreach(needed "--class" "F11" "--serve" "torvalen-exchange" "QR-код" "8080" "8081" "ufw allow" "--next-lesson"
               "Обнуление файла команд" "Продолжить игру" "Выгрузить итоги игры" "href=\"pamyatka.ru.html\""
               "<img src=\"screens/")
  string(FIND "${html}" "${needed}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the Russian guide does not name ${needed}")
  endif()
endforeach()
file(READ ${doc}/pamyatka.ru.html html)
if(NOT html MATCHES "@media print")
  message(FATAL_ERROR "the lesson's page has no print style")
endif()

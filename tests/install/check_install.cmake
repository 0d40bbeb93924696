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
file(READ ${PREFIX}/share/applications/torvalen-console.desktop entry)
foreach(line "Exec=torvalen-console" "Icon=torvalen-console" "Name=Консоль администратора" "Comment=Биржевая игра")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/torvalen-monitor.desktop entry)
foreach(line "Exec=torvalen-monitor" "Icon=torvalen-monitor" "Name=Монитор игры ТОРВАЛЕН")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the monitor's desktop entry lacks ${line}")
  endif()
endforeach()
# The exchange starts from the menu into its window, with both languages' names.
file(READ ${PREFIX}/share/applications/torvalen-exchange.desktop entry)
foreach(line "\nExec=torvalen-exchange --window\n" "\nIcon=torvalen-exchange\n" "\nName=TORVALEN classroom exchange\n"
             "\nName[ru]=Биржа игры ТОРВАЛЕН\n" "\nComment=" "\nComment[ru]=" "\nTerminal=false\n")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the exchange's desktop entry lacks ${line}")
  endif()
endforeach()

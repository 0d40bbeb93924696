// SPDX-License-Identifier: GPL-3.0-or-later
#include "Desktop.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char* g_program = "";
QtMessageHandler g_previous = nullptr;

void PrintNoSession() {
    std::fprintf(stderr,
                 "%s: нужен графический сеанс: окна программы показываются только на рабочем столе. Запустите её из "
                 "меню рабочего стола или из терминала на рабочем столе. Без дисплея работают --help, --version и "
                 "проверка игры torvalen-monitor --check.\n",
                 g_program);
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt gives up with an abort and advice to reinstall when no platform plugin can reach a display.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        PrintNoSession();
        std::fflush(stderr);
        ::_exit(Desktop::kNoSessionStatus);
    }
    // Its note that a plugin "was found" but could not load only misleads here.
    if (context.category && std::strcmp(context.category, "qt.qpa.plugin") == 0)
        return;
    if (g_previous)
        g_previous(type, context, text);
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

namespace Desktop {

bool SessionAvailable(const char* program) {
    g_program = program;
    // A platform chosen on purpose (offscreen for tests and screenshots, or any other) is taken at its word.
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        PrintNoSession();
        return false;
    }
    g_previous = qInstallMessageHandler(OnMessage);
    return true;
}

bool LoadQtTranslation() {
    // Owned by the application from here on, as long as it runs.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace Desktop

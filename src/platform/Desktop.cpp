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

QtMessageHandler g_beforeQuiet = nullptr;

// Qt's own notes of no consequence to the programs: its categorised warnings ("qt.qpa.xcb: …", "qt.text.font.db:
// …"), the runtime folder's, and what the offscreen and minimal plugins cannot do.
bool QtNote(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtWarningMsg && type != QtInfoMsg && type != QtDebugMsg)
        return false;
    if (context.category && std::strncmp(context.category, "qt.", 3) == 0)
        return true;
    return text.startsWith(QLatin1String("QStandardPaths: ")) ||
           text.startsWith(QLatin1String("This plugin does not support"));
}

void OnQuietMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (QtNote(type, context, text))
        return;
    if (g_beforeQuiet)
        g_beforeQuiet(type, context, text);
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

namespace Desktop {

void QuietQtNotes() {
    g_beforeQuiet = qInstallMessageHandler(OnQuietMessage);
}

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

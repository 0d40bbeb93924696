// The game monitor: a window that shows a game as it runs, a view for the classroom projector, the pre-game check
// and the debrief. It reads the console's files and journal and never writes a game file.
#include "console/FormKit.h"
#include "generator/EventCatalogue.h"
#include "monitor/MonitorFeed.h"
#include "monitor/MonitorWindow.h"
#include "monitor/PreGameCheck.h"
#include "platform/Cp1251.h"
#include "platform/Drives.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {

struct Options {
    bool check = false;
    QString workDir;
};

Options Parse(const QStringList& arguments) {
    Options options;
    options.workDir = QDir::currentPath();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--check"))
            options.check = true;
        else if (arguments[i] == QStringLiteral("--workdir") && i + 1 < arguments.size())
            options.workDir = QDir(arguments[++i]).absolutePath();
        else if (arguments[i].startsWith(QStringLiteral("--workdir=")))
            options.workDir = QDir(arguments[i].section(QLatin1Char('='), 1)).absolutePath();
        else {
            std::fprintf(stderr, "torvalen-monitor: неизвестный параметр %s\n", arguments[i].toLocal8Bit().constData());
            std::exit(2);
        }
    }
    return options;
}

int RunCheck(const Options& options) {
    const auto lines = RunPreGameCheck(CheckInputsFromSettings(options.workDir, &EventCatalogue::Standard()));
    std::fputs(CheckReport(lines).toLocal8Bit().constData(), stdout);
    return CheckExitStatus(lines);
}

} // namespace

int main(int argc, char* argv[]) {
    // The check runs without a display: it needs no window at all.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Options options = Parse(arguments);
    if (options.check) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("torvalen"));
        QCoreApplication::setApplicationName(QStringLiteral("console"));
        return RunCheck(options);
    }

    QApplication app(argc, argv);
    // The settings are the console's own: the same file, the same keys.
    QApplication::setOrganizationName(QStringLiteral("torvalen"));
    QApplication::setApplicationName(QStringLiteral("console"));
    Q_INIT_RESOURCE(setup);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/setup/emblem.png")));
    FormKit::InstallFontSubstitutes();
    if (!Cp1251::Available()) {
        QMessageBox::critical(nullptr, QStringLiteral("Монитор игры ТОРВАЛЕН"),
                              QStringLiteral("В этой сборке Qt нет преобразователя кодировки Windows-1251."));
        return 2;
    }
    Drives drives;
    try {
        drives = Drives::FromSettings();
    } catch (const StartupError& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Монитор игры ТОРВАЛЕН"), error.Message());
        return 2;
    }
    MonitorFeed feed(Monitor::Sources{drives, options.workDir});
    feed.Poll();
    MonitorWindow window(feed, EventCatalogue::Standard());
    window.show();
    return QApplication::exec();
}

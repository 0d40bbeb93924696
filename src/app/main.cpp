#include "console/Console.h"
#include "generator/EventCatalogue.h"
#include "journal/SqliteJournal.h"
#include "platform/Cp1251.h"
#include "platform/Drives.h"
#include "platform/FailureReport.h"
#include "platform/HookStarter.h"
#include "platform/Random.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

namespace {
int StartupFailure(const QString& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Биржевая игра \"ТОРВАЛЕН\""), message);
    return 2;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("torvalen"));
    QApplication::setApplicationName(QStringLiteral("console"));
    // Windows come and go with hide and show; the console ends only through its end buttons or a failure.
    QApplication::setQuitOnLastWindowClosed(false);
    Q_INIT_RESOURCE(setup);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/setup/emblem.png")));

    if (!Cp1251::Available())
        return StartupFailure(QStringLiteral("В этой сборке Qt нет преобразователя кодировки Windows-1251; "
                                             "файлы игры не могут быть записаны."));
    Drives drives;
    try {
        drives = Drives::FromSettings();
    } catch (const StartupError& error) {
        return StartupFailure(error.Message());
    }

    ProcessHookStarter hooks(drives);
    ClockSeededRandom random;
    // Beside rfefsf and pdadsdw: a game outlives the console that plays it.
    SqliteJournal journal(SqliteJournal::kFileName, &FailureReport::Warn);
    Console console(Services{drives, &hooks, &random, &EventCatalogue::Standard(), &FailureReport::Warn,
                             &FailureReport::Show, [](int status) { QCoreApplication::exit(status); }, &journal});
    console.Start();
    return QApplication::exec();
}

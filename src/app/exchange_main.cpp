// SPDX-License-Identifier: GPL-3.0-or-later
// torvalen-exchange: the classroom exchange, serving the teams' stations their JSON interface. It reads the console's
// settings (DriveZ, WorkDir) as the console does. With --serve it needs no display and runs until a signal ends it;
// with --window (the desktop menu's way) it shows the teacher its window and runs until the window closes.
#include "exchange/Stations.h"
#include "exchangewindow/ExchangeWindow.h"
#include "platform/Cp1251.h"
#include "platform/Desktop.h"
#include "platform/Drives.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/QrCode.h"
#include "platform/Settings.h"
#include "platform/Terminal.h"
#include "ui/FirstFrame.h"
#include "ui/FormKit.h"
#include "web/WebServer.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// main picks this text or the English one by the locale, and both restate what Parse and main do:
// the option names, the default of every address at port 8080, the certificate and key given as a
// pair. A change to an option therefore has to reach both texts.
constexpr const char kHelpRu[] = R"(Биржа игры ТОРВАЛЕН для станций команд.

Запуск:
       torvalen-exchange --serve [АДРЕС:]ПОРТ [--workdir КАТАЛОГ]
                         [--tls-cert ФАЙЛ --tls-key ФАЙЛ]
       torvalen-exchange --window [--serve [АДРЕС:]ПОРТ] [--workdir КАТАЛОГ]
                         [--tls-cert ФАЙЛ --tls-key ФАЙЛ]

  --serve [АДРЕС:]ПОРТ  открыть станциям команд интерфейс JSON (/api/...);
                     один порт — только на этом компьютере, для класса:
                     --serve 0.0.0.0:8080. В терминале биржа печатает адрес
                     станций и его QR-код для телефонов
  --window           окно для учителя (так биржа запускается из меню):
                     адрес и крупный QR-код, команды на станциях, число
                     сделок, «Приостановить торги»; биржа работает, пока
                     окно открыто. Без --serve — все адреса компьютера,
                     порт 8080; --serve ПОРТ меняет порт
  --workdir КАТАЛОГ  рабочий каталог консоли (книга сделок биржи лежит там,
                     рядом с журналом); без него — параметр WorkDir
  --tls-cert ФАЙЛ --tls-key ФАЙЛ  HTTPS вместо HTTP: сертификат и его
                     закрытый ключ (PEM, ключ без пароля, chmod 600);
                     без них пароли команд идут по сети открытым текстом
  --help, --version

Диск игры — параметр DriveZ из настроек консоли. Торги открыты, пока консоль
ведёт игру на этом диске. Останавливается сигналом (Ctrl+C) или, с --window,
закрытием окна.
)";

constexpr const char kHelpEn[] = R"(The TORVALEN game's exchange for the teams' stations.

Usage:
       torvalen-exchange --serve [ADDRESS:]PORT [--workdir DIR]
                         [--tls-cert FILE --tls-key FILE]
       torvalen-exchange --window [--serve [ADDRESS:]PORT] [--workdir DIR]
                         [--tls-cert FILE --tls-key FILE]

  --serve [ADDRESS:]PORT  serve the teams' stations the JSON interface
                 (/api/...); a port alone is this computer only, for the
                 class: --serve 0.0.0.0:8080. On a terminal it prints the
                 stations' address and its QR code for the phones
  --window       the teacher's window (how the desktop menu starts it): the
                 address and a large QR code, the teams logged in, the
                 trades, "Приостановить торги" (pause trading); the exchange
                 runs while the window is open. Without --serve every
                 address of this computer, port 8080; --serve PORT changes
                 the port
  --workdir DIR  the console's working folder (the exchange's ledger lies
                 there, beside the journal); without it the setting WorkDir
  --tls-cert FILE --tls-key FILE  HTTPS instead of HTTP: the certificate
                 and its private key (PEM, the key unencrypted, chmod 600);
                 without them the teams' passwords cross the network in clear
  --help, --version

The game drive is the console's setting DriveZ. Trading is open while a
console plays a game on that drive. A signal (Ctrl+C) stops it, and with
--window closing the window does.
)";

using Terminal::Print;
using Terminal::RussianLocale;

// The text is encoded for the user's locale, as a terminal expects. The flush matters when the
// output is a pipe or a file: stdout is then buffered in full, and the address would stay in the
// buffer while main sits in its event loop.
void Say(FILE* stream, const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// For mistakes on the command line, found before any application object exists: the message goes
// to stderr even with --window, and the status is 2. Because it never returns, main can read a
// checked value straight after the call.
[[noreturn]] void Usage(const QString& text) {
    Say(stderr, QStringLiteral("torvalen-exchange: ") + text);
    std::exit(2);
}

// A null string means that the option was not given. main tests for that with isNull(), and so
// decides on the default address, the plain HTTP and the pairing of the TLS files.
struct Options {
    bool help = false;
    bool version = false;
    bool window = false; // started from the desktop menu
    QString serve;
    QString workDir;
    QString tlsCert, tlsKey;
};

// Only records what was asked, so the order of the options does not matter and a repeated one
// keeps its last value. An unknown argument ends the program even beside --help. The forms with
// "=" keep all that follows the first "=": --workdir=/a=b gives /a=b. The TLS files have no such
// form.
Options Parse(const QStringList& arguments) {
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--help"))
            options.help = true;
        else if (argument == QStringLiteral("--version"))
            options.version = true;
        else if (argument == QStringLiteral("--window"))
            options.window = true;
        else if (argument == QStringLiteral("--serve") || argument == QStringLiteral("--workdir")) {
            // The test comes before the ++i below, which would otherwise read past the list when
            // the option stands last. That ++i also steps over the value: in "--serve 8080" the
            // loop never sees 8080 as an argument of its own.
            if (i + 1 >= arguments.size())
                Usage(argument == QStringLiteral("--serve")
                          ? QStringLiteral("после --serve нужен порт или адрес:порт (--serve 8080)")
                          : QStringLiteral("после --workdir нужен рабочий каталог консоли"));
            (argument == QStringLiteral("--serve") ? options.serve : options.workDir) = arguments[++i];
        } else if (argument == QStringLiteral("--tls-cert") || argument == QStringLiteral("--tls-key")) {
            if (i + 1 >= arguments.size())
                Usage(QStringLiteral("после %1 нужен файл (PEM)").arg(argument));
            (argument == QStringLiteral("--tls-cert") ? options.tlsCert : options.tlsKey) = arguments[++i];
        } else if (argument.startsWith(QStringLiteral("--serve=")))
            options.serve = argument.section(QLatin1Char('='), 1);
        else if (argument.startsWith(QStringLiteral("--workdir=")))
            options.workDir = argument.section(QLatin1Char('='), 1);
        else
            Usage(QStringLiteral("неизвестный параметр %1. Параметры биржи: torvalen-exchange --help").arg(argument));
    }
    // A relative folder is resolved against the current one here. An empty value must stay empty:
    // QDir takes an empty path for the current folder, and the setting WorkDir would then never be
    // consulted.
    if (!options.workDir.isEmpty())
        options.workDir = QDir(options.workDir).absolutePath();
    return options;
}

// The addresses a station's browser can open: every address of this computer when it listens on them all.
QStringList Addresses(const QString& bound, quint16 port) {
    const QString host = bound.section(QLatin1Char('/'), 2, 2).section(QLatin1Char(':'), 0, -2);
    if (host != QLatin1String("0.0.0.0") && host != QLatin1String("[::]"))
        return {bound};
    // The wildcard addresses are for listening and name no computer a browser could go to, so real
    // ones are asked for, of the same scheme as the bound address.
    const QStringList addresses =
        Web::AddressesToOpen(port, host == QLatin1String("[::]"), bound.startsWith(QLatin1String("https:")));
    // The result holds at least one address, which PrintAddresses relies on when it takes the
    // first.
    return addresses.isEmpty() ? QStringList{bound} : addresses;
}

// The stations' address first, then on a terminal its QR code for the pupils' phones.
void PrintAddresses(const QStringList& addresses) {
    Say(stdout, QStringLiteral("Биржа для станций команд: %1").arg(addresses.join(QStringLiteral(" или "))));
    if (!Terminal::OutputIsTerminal())
        return;
    // Only the first address becomes a QR code, so the order of the list decides where the phones
    // go. A loopback address means the device that opens it: a phone would look for the exchange
    // on itself.
    const QString first = addresses.first();
    if (first.startsWith(QLatin1String("http://127.")) || first.startsWith(QLatin1String("http://[::1]"))) {
        Say(stdout, QStringLiteral("Этот адрес открывается только на этом компьютере, QR-код для телефонов не "
                                   "нужен; сеть класса: --serve 0.0.0.0:8080"));
        return;
    }
    QString why;
    // A code that cannot be made is reported and no more; the address is already printed and the
    // exchange goes on.
    const std::optional<QrCode> code = QrCode::Encode(first, &why);
    if (!code) {
        Say(stdout, QStringLiteral("QR-код не напечатан: %1").arg(why));
        return;
    }
    Say(stdout, code->TerminalLines().join(QLatin1Char('\n')));
    Say(stdout, addresses.size() > 1
                    ? QStringLiteral("QR-код первого адреса, %1: наведите на него камеру телефона.").arg(first)
                    : QStringLiteral("QR-код адреса %1: наведите на него камеру телефона.").arg(first));
}

// What the window's program says of a start that failed: in a dialog that waits for nobody, then it ends.
int Failed(bool window, int status, const QString& text) {
    // Written before any dialog, so the reason is on stderr in both modes.
    Say(stderr, QStringLiteral("torvalen-exchange: %1").arg(text));
    // Without --window the application object is a plain QCoreApplication, and a message box needs
    // a QApplication.
    if (!window)
        return status;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Биржа игры ТОРВАЛЕН"),
                    QStringLiteral("Биржа не запустилась."), QMessageBox::Ok);
    // The messages begin in lower case because they follow "torvalen-exchange: " on stderr; in the
    // dialog they stand alone and get a capital.
    box.setInformativeText(text.left(1).toUpper() + text.mid(1));
    box.setWindowModality(Qt::NonModal);
    // Closing the box in whatever way ends the event loop below. The loop's own result is dropped,
    // and the caller's status is what main returns.
    QObject::connect(&box, &QMessageBox::finished, qApp, &QCoreApplication::quit);
    box.show();
    QCoreApplication::exec();
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    Desktop::QuietQtNotes();
    // Gathered by hand, since QCoreApplication::arguments() needs an application object, and which
    // kind to make depends on these very options.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Options options = Parse(arguments);
    // Answered before the display, the settings or the address are looked at, so help works where
    // the exchange itself could not start.
    if (options.help)
        return Print(RussianLocale() ? kHelpRu : kHelpEn);
    if (options.version)
        return Print("torvalen-exchange " TORVALEN_VERSION "\n");
    if (options.serve.isNull() && !options.window)
        Usage(QStringLiteral("нужен --serve [АДРЕС:]ПОРТ или --window; подробнее: torvalen-exchange --help"));
    // The window serves the class: every address, at 8080 unless a port is given.
    QString serve = options.serve;
    if (options.window && serve.isNull())
        serve = QStringLiteral("0.0.0.0:8080");
    else if (options.window && !serve.isEmpty() &&
             std::all_of(serve.begin(), serve.end(), [](QChar c) { return c.isDigit(); }))
        serve = QStringLiteral("0.0.0.0:") + serve;
    // True when exactly one of the two is given. Later steps can then look at tlsCert alone.
    if (options.tlsCert.isNull() != options.tlsKey.isNull())
        Usage(QStringLiteral("--tls-cert и --tls-key задаются вместе: сертификат и его закрытый ключ"));
    // Shared by the steps below: each one that fails leaves its reason here, and it is reported at
    // once.
    QString problem;
    const std::optional<Web::Endpoint> endpoint = Web::ParseEndpoint(serve, &problem);
    if (!endpoint)
        Usage(QStringLiteral("--serve: %1").arg(problem));

    // Declared before the exchange and the window, so it is destroyed after them; Qt objects
    // should not outlive their application.
    std::unique_ptr<QCoreApplication> app;
    if (options.window) {
        // Asked first because QApplication aborts the whole program when it finds no display to
        // connect to.
        if (!Desktop::SessionAvailable("torvalen-exchange"))
            return Desktop::kNoSessionStatus;
        app = std::make_unique<QApplication>(argc, argv);
        // The desktop entry's name: the window class it is matched by (StartupWMClass), and Wayland's id.
        QGuiApplication::setDesktopFileName(QStringLiteral("torvalen-exchange"));
        Desktop::LoadQtTranslation();
        Q_INIT_RESOURCE(ui);
        FirstFrame::SetEmblemIcon();
        FormKit::InstallFontSubstitutes();
    } else
        app = std::make_unique<QCoreApplication>(argc, argv);
    // The settings are the console's own: the same file, the same keys.
    QCoreApplication::setOrganizationName(QStringLiteral("torvalen"));
    // Both names must be set before ChooseWorkDir and Drives::FromSettings below read the
    // settings.
    QCoreApplication::setApplicationName(QStringLiteral("console"));
    // A signal ends the program in order, also while a failure waits for its "OK".
    if (QSocketNotifier* notifier = Process::NotifyEndSignals(app.get()))
        QObject::connect(notifier, &QSocketNotifier::activated, app.get(), &QCoreApplication::quit);
    // From here on a failure goes through Failed, which can show its dialog now that the
    // application object exists.
    if (!Cp1251::Available())
        return Failed(options.window, 2,
                      QStringLiteral("в этой сборке Qt нет преобразователя кодировки Windows-1251."));
    const Settings::WorkDir workDir = Settings::ChooseWorkDir(options.workDir);
    if (!workDir.problem.isEmpty())
        return Failed(options.window, 2, workDir.problem);
    // Read before the exchange opens, so that a refused file leaves every other as it was.
    std::optional<Web::Tls> tls;
    // Without --tls-cert the right side is not evaluated, tls stays empty and the exchange speaks
    // plain HTTP.
    if (!options.tlsCert.isNull() && !(tls = Web::Tls::Read(options.tlsCert, options.tlsKey, &problem)))
        return Failed(options.window, 2, problem);
    std::unique_ptr<Stations> stations;
    try {
        stations = std::make_unique<Stations>(Drives::FromSettings(), workDir.path);
    } catch (const StartupError& error) {
        return Failed(options.window, 2, error.Message());
    } catch (const PlatformError& error) {
        return Failed(options.window, 2, error.Report());
    }
    // Has to come before Start, so that the first connection already meets TLS.
    if (tls && !stations->UseTls(std::move(*tls), &problem))
        return Failed(options.window, 2, problem);
    // Moving from an optional leaves it engaged; this destroys what remains of the certificate and
    // key now instead of at the end of main.
    tls.reset();
    // Status 1 sets a failure to start serving apart from the 2 of wrong options, settings or
    // files.
    if (!stations->Start(*endpoint, &problem))
        return Failed(options.window, 1, problem);
    const QStringList addresses = Addresses(stations->Address(), stations->Port());
    PrintAddresses(addresses);
    std::unique_ptr<ExchangeWindow> window;
    if (options.window) {
        window = std::make_unique<ExchangeWindow>(*stations, addresses);
        window->show();
    }
    // Returns when a signal calls quit or, with --window, when the last window closes, which is
    // Qt's default and is left in force here.
    const int status = QCoreApplication::exec();
    // The window works on *stations, so it goes first; the exchange is then stopped while the
    // application object still exists.
    window.reset();
    stations->Stop();
    return status;
}

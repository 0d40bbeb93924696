// SPDX-License-Identifier: GPL-3.0-or-later
// torvalen-exchange: the classroom exchange, serving the teams' stations their JSON interface. No display: it reads
// the console's settings (DriveZ, WorkDir) as the console does and runs until a signal ends it.
#include "exchange/Stations.h"
#include "platform/Cp1251.h"
#include "platform/Drives.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Terminal.h"
#include "web/WebServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char kHelpRu[] = R"(Биржа игры ТОРВАЛЕН для станций команд.

Запуск:
       torvalen-exchange --serve [АДРЕС:]ПОРТ [--workdir КАТАЛОГ]
                         [--tls-cert ФАЙЛ --tls-key ФАЙЛ]

  --serve [АДРЕС:]ПОРТ  открыть станциям команд интерфейс JSON (/api/...);
                     один порт — только на этом компьютере, для класса:
                     --serve 0.0.0.0:8080
  --workdir КАТАЛОГ  рабочий каталог консоли (книга сделок биржи лежит там,
                     рядом с журналом); без него — параметр WorkDir
  --tls-cert ФАЙЛ --tls-key ФАЙЛ  HTTPS вместо HTTP: сертификат и его
                     закрытый ключ (PEM, ключ без пароля, chmod 600);
                     без них пароли команд идут по сети открытым текстом
  --help, --version

Диск игры — параметр DriveZ из настроек консоли. Торги открыты, пока консоль
ведёт игру на этом диске. Останавливается сигналом (Ctrl+C).
)";

constexpr const char kHelpEn[] = R"(The TORVALEN game's exchange for the teams' stations.

Usage:
       torvalen-exchange --serve [ADDRESS:]PORT [--workdir DIR]
                         [--tls-cert FILE --tls-key FILE]

  --serve [ADDRESS:]PORT  serve the teams' stations the JSON interface
                 (/api/...); a port alone is this computer only, for the
                 class: --serve 0.0.0.0:8080
  --workdir DIR  the console's working folder (the exchange's ledger lies
                 there, beside the journal); without it the setting WorkDir
  --tls-cert FILE --tls-key FILE  HTTPS instead of HTTP: the certificate
                 and its private key (PEM, the key unencrypted, chmod 600);
                 without them the teams' passwords cross the network in clear
  --help, --version

The game drive is the console's setting DriveZ. Trading is open while a
console plays a game on that drive. A signal (Ctrl+C) stops it.
)";

using Terminal::Print;
using Terminal::RussianLocale;

void Say(FILE* stream, const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

[[noreturn]] void Usage(const QString& text) {
    Say(stderr, QStringLiteral("torvalen-exchange: ") + text);
    std::exit(2);
}

struct Options {
    bool help = false;
    bool version = false;
    QString serve;
    QString workDir;
    QString tlsCert, tlsKey;
};

Options Parse(const QStringList& arguments) {
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--help"))
            options.help = true;
        else if (argument == QStringLiteral("--version"))
            options.version = true;
        else if (argument == QStringLiteral("--serve") || argument == QStringLiteral("--workdir")) {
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
    if (!options.workDir.isEmpty())
        options.workDir = QDir(options.workDir).absolutePath();
    return options;
}

// The addresses a station's browser can open: every address of this computer when it listens on them all.
QStringList Addresses(const QString& bound, quint16 port) {
    const QString host = bound.section(QLatin1Char('/'), 2, 2).section(QLatin1Char(':'), 0, -2);
    if (host != QLatin1String("0.0.0.0") && host != QLatin1String("[::]"))
        return {bound};
    const QStringList addresses =
        Web::AddressesToOpen(port, host == QLatin1String("[::]"), bound.startsWith(QLatin1String("https:")));
    return addresses.isEmpty() ? QStringList{bound} : addresses;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Options options = Parse(arguments);
    if (options.help)
        return Print(RussianLocale() ? kHelpRu : kHelpEn);
    if (options.version)
        return Print("torvalen-exchange " TORVALEN_VERSION "\n");
    if (options.serve.isNull())
        Usage(QStringLiteral("нужен --serve [АДРЕС:]ПОРТ; подробнее: torvalen-exchange --help"));
    if (options.tlsCert.isNull() != options.tlsKey.isNull())
        Usage(QStringLiteral("--tls-cert и --tls-key задаются вместе: сертификат и его закрытый ключ"));

    QCoreApplication app(argc, argv);
    // The settings are the console's own: the same file, the same keys.
    QCoreApplication::setOrganizationName(QStringLiteral("torvalen"));
    QCoreApplication::setApplicationName(QStringLiteral("console"));
    QString problem;
    const std::optional<Web::Endpoint> endpoint = Web::ParseEndpoint(options.serve, &problem);
    if (!endpoint)
        Usage(QStringLiteral("--serve: %1").arg(problem));
    if (!Cp1251::Available()) {
        Say(stderr, QStringLiteral("torvalen-exchange: в этой сборке Qt нет преобразователя кодировки Windows-1251."));
        return 2;
    }
    const Settings::WorkDir workDir = Settings::ChooseWorkDir(options.workDir);
    if (!workDir.problem.isEmpty()) {
        Say(stderr, QStringLiteral("torvalen-exchange: %1").arg(workDir.problem));
        return 2;
    }
    // Read before the exchange opens, so that a refused file leaves every other as it was.
    std::optional<Web::Tls> tls;
    if (!options.tlsCert.isNull() && !(tls = Web::Tls::Read(options.tlsCert, options.tlsKey, &problem))) {
        Say(stderr, QStringLiteral("torvalen-exchange: %1").arg(problem));
        return 2;
    }
    std::unique_ptr<Stations> stations;
    try {
        stations = std::make_unique<Stations>(Drives::FromSettings(), workDir.path);
    } catch (const StartupError& error) {
        Say(stderr, QStringLiteral("torvalen-exchange: %1").arg(error.Message()));
        return 2;
    } catch (const PlatformError& error) {
        Say(stderr, QStringLiteral("torvalen-exchange: %1").arg(error.Report()));
        return 2;
    }
    if (tls && !stations->UseTls(std::move(*tls), &problem)) {
        Say(stderr, QStringLiteral("torvalen-exchange: %1").arg(problem));
        return 2;
    }
    tls.reset();
    if (!stations->Start(*endpoint, &problem)) {
        Say(stderr, QStringLiteral("torvalen-exchange: %1").arg(problem));
        return 1;
    }
    if (QSocketNotifier* notifier = Process::NotifyEndSignals(&app))
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    Say(stdout, QStringLiteral("Биржа для станций команд: %1")
                    .arg(Addresses(stations->Address(), stations->Port()).join(QStringLiteral(" или "))));
    const int status = QCoreApplication::exec();
    stations->Stop();
    return status;
}

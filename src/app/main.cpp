// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/ConsoleWindows.h"
#include "game/EventCatalogue.h"
#include "journal/SqliteJournal.h"
#include "platform/Cp1251.h"
#include "platform/Desktop.h"
#include "platform/Drives.h"
#include "platform/HookStarter.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/Terminal.h"
#include "ui/FailureReport.h"
#include "ui/FirstFrame.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Runs the administrator console from its command line to its event loop. Arguments that only ask
// for text are answered first. Then come the checks, in the order their results are needed: a
// graphical session, the text encoding, the settings, the working folder and the drives. A check
// that fails inside main goes through StartupFailure and ends with status 2. After that the hook
// starter, random source and journal are built as locals of main, handed to Console by pointer,
// and Qt's event loop takes over until the exit callback stops it.
const char kHelpRu[] = R"(Использование: torvalen-console [--help | --version]

Консоль администратора биржевой игры «ТОРВАЛЕН»: стартовые количества денег
и товаров, регистрация команд и генератор мировых событий. В рабочем каталоге
консоль хранит rfefsf (стартовые количества), pdadsdw (пароль администратора)
и журнал игр journal.sqlite; там же запускаются сценарии событий. Рабочий
каталог задаёт параметр WorkDir; без него это текущий каталог, но не
домашний (из меню рабочего стола консоль запускается в домашнем каталоге).
Консоли нужен графический сеанс. Закрывается она кнопкой «Выход».

  --help     показать эту справку и выйти
  --version  показать версию и выйти

Настройки: $XDG_CONFIG_HOME/torvalen/console.ini (обычно
~/.config/torvalen/console.ini), недостающие ключи берутся из
/etc/xdg/torvalen/console.ini. Ключи: DriveZ — каталог вместо диска z:
(в нём resource/), DriveC — каталог вместо диска c: (в нём sobyt/ со
сценариями событий), AdminLogin — имя администратора, WorkDir — рабочий
каталог консоли (полный путь). Новую игру с настройками создаёт команда
torvalen-new-game.

Журнал journal.sqlite записывает каждый этап игры; прерванную игру консоль
предлагает продолжить после нажатия «Начать генерацию».
Проверка игры перед уроком: torvalen-monitor --check.
Доска новостей (30 записей по 150 байт в Windows-1251):
  head -c 4500 "$DriveZ/resource/news" | fold -b -w150 | tr -d '\0' |
    iconv -f cp1251 -t utf-8 | sed 's/ *$//' | grep .

Код завершения: 0 — консоль закрыта своей кнопкой; 1 — после сообщения
о сбое; 2 — консоль не может начать работу (нет графического сеанса, нет
настроек или рабочего каталога) или параметр неизвестен.
Подробно: man torvalen-console
)";

// The English counterpart of kHelpRu. Both describe the same options, keys and exit statuses, so a
// change to one belongs in the other too. Button captions stay in Russian here because they are
// quoted as the window shows them.
const char kHelpEn[] = R"(Usage: torvalen-console [--help | --version]

The administrator console of the TORVALEN stock-exchange game: the starting
quantities of money and goods, the registration of teams and the world-event
generator. In its working folder it keeps rfefsf (the starting quantities),
pdadsdw (the administrator password) and the game journal journal.sqlite, and
starts the event scripts there. The setting WorkDir names that folder;
without it, the current folder, but never the home folder (where the
desktop menu starts programs). The console needs a graphical session. End
it with its «Выход» button.

  --help     show this help and exit
  --version  show the version and exit

Settings: $XDG_CONFIG_HOME/torvalen/console.ini (usually
~/.config/torvalen/console.ini); a key missing there is read from
/etc/xdg/torvalen/console.ini. Keys: DriveZ, the folder that stands for
drive z: (it holds resource/); DriveC, the folder that stands for drive c:
(it holds sobyt/ with the event scripts); AdminLogin, the administrator's
login name; WorkDir, the console's working folder (an absolute path).
torvalen-new-game makes a new game with its settings.

The journal journal.sqlite records every stage of a game; the console offers
to continue an interrupted game when «Начать генерацию» is pressed.
The check before class: torvalen-monitor --check.
The news board (30 records of 150 bytes in Windows-1251):
  head -c 4500 "$DriveZ/resource/news" | fold -b -w150 | tr -d '\0' |
    iconv -f cp1251 -t utf-8 | sed 's/ *$//' | grep .

Exit status: 0 when the console is ended by its own button; 1 after a
failure was reported; 2 when it cannot start (no graphical session, no
settings or no working folder) or for an unknown argument.
More: man torvalen-console
)";

using Terminal::Print;
using Terminal::RussianLocale;

// --help and --version answer before any window system is looked for, so they work without a display.
// Any other argument is refused: the console has no options that change what it does.
std::optional<int> CommandLine(int argc, char* argv[]) {
    // The flags are only collected in the loop and acted on after it, so an unknown argument
    // anywhere wins: "--help --x" prints the error and returns 2, not the help.
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            help = true;
        else if (std::strcmp(argv[i], "--version") == 0)
            version = true;
        else {
            std::fprintf(stderr,
                         RussianLocale() ? "torvalen-console: неизвестный параметр %s. Параметры консоли: "
                                           "torvalen-console --help\n"
                                         : "torvalen-console: unknown argument %s. The console's options: "
                                           "torvalen-console --help\n",
                         argv[i]);
            return 2;
        }
    }
    // Help is tested before the version, so "--version --help" prints the help alone.
    if (help)
        return Print(RussianLocale() ? kHelpRu : kHelpEn);
    // An empty optional tells main that nothing was answered and the start goes on. It is spelled
    // out because both branches of the conditional need a common type. TORVALEN_VERSION must
    // expand to a string literal, since it is joined to its neighbours at compile time.
    return version ? Print("torvalen-console " TORVALEN_VERSION "\n") : std::optional<int>();
}

int StartupFailure(const QString& message) {
    std::fprintf(stderr, "torvalen-console: %s\n", message.toLocal8Bit().constData());
    FirstFrame::SetEmblemIcon();
    QMessageBox::critical(nullptr, QStringLiteral("Биржевая игра \"ТОРВАЛЕН\""), message);
    return 2;
}

// Everything the settings lack, said at once: a new installation learns the whole list in one start.
QString SettingsProblems() {
    if (QString problem = Settings::FilesProblem(); !problem.isEmpty())
        return problem;
    struct Key {
        const char* name;
        const char* meaning;
    };
    const Key keys[] = {{Settings::kDriveZ, "каталог, который заменяет диск z:"},
                        {Settings::kDriveC, "каталог, который заменяет диск c:"},
                        {Settings::kAdminLogin, "логин администратора"}};
    QStringList problems;
    QStringList missing;
    for (const Key& key : keys) {
        if (QString problem = Settings::Problem(key.name); !problem.isEmpty())
            problems << problem;
        else if (const auto value = Settings::Value(key.name); !value || value->trimmed().isEmpty())
            missing << QStringLiteral("%1 (%2)").arg(QLatin1String(key.name), QString::fromUtf8(key.meaning));
    }
    if (!missing.isEmpty()) {
        const bool none = !QFileInfo::exists(Settings::FilePath()) && !QFileInfo::exists(Settings::SystemFilePath());
        QString text =
            none ? QStringLiteral("Нет файла настроек %1. Создайте его и задайте в нём параметры: %2, а "
                                  "также WorkDir (рабочий каталог консоли).")
                       .arg(Settings::FilePath(), missing.join(QStringLiteral(", ")))
                 : QStringLiteral("В файле настроек %1 не %2: %3.")
                       .arg(Settings::FilePath(),
                            missing.size() == 1 ? QStringLiteral("задан параметр") : QStringLiteral("заданы параметры"),
                            missing.join(QStringLiteral(", ")));
        text += QStringLiteral(" Новую игру вместе с файлом настроек создаёт команда torvalen-new-game.");
        problems.prepend(text);
    }
    return problems.join(QLatin1Char('\n'));
}
} // namespace

int main(int argc, char* argv[]) {
    Desktop::QuietQtNotes();
    if (const std::optional<int> status = CommandLine(argc, argv))
        return *status;
    if (!Desktop::SessionAvailable("torvalen-console"))
        return Desktop::kNoSessionStatus;

    QApplication app(argc, argv);
    // The desktop entry's name: the window class it is matched by (StartupWMClass), and Wayland's application id.
    QGuiApplication::setDesktopFileName(QStringLiteral("torvalen-console"));
    // Qt's own texts (a text box's context menu, the buttons of a message) in the console's language.
    Desktop::LoadQtTranslation();
    QApplication::setOrganizationName(QStringLiteral("torvalen"));
    QApplication::setApplicationName(QStringLiteral("console"));
    // Windows come and go with hide and show; the console ends only through its end buttons or a failure.
    QApplication::setQuitOnLastWindowClosed(false);
    Q_INIT_RESOURCE(ui);

    if (!Cp1251::Available())
        return StartupFailure(QStringLiteral("В этой сборке Qt нет преобразователя кодировки Windows-1251; "
                                             "файлы игры не могут быть записаны."));
    if (const QString problems = SettingsProblems(); !problems.isEmpty())
        return StartupFailure(problems);
    // rfefsf, pdadsdw and the journal are named relative to it, and the hook scripts start in it.
    const Settings::WorkDir workDir = Settings::ChooseWorkDir();
    if (!workDir.problem.isEmpty())
        return StartupFailure(workDir.problem);
    if (!QDir::setCurrent(workDir.path))
        return StartupFailure(QStringLiteral("Не удалось перейти в рабочий каталог консоли %1.").arg(workDir.path));
    Drives drives;
    try {
        drives = Drives::FromSettings();
    } catch (const StartupError& error) {
        return StartupFailure(error.Message());
    }

    // Said on the terminal and started all the same: the login window stays the only window, and the login and the
    // password change need no share; the menu says it again.
    if (const QString share = drives.ShareProblem(); !share.isEmpty())
        std::fprintf(stderr, "torvalen-console: %s\n", share.toLocal8Bit().constData());

    ProcessHookStarter hooks(drives);
    ClockSeededRandom random;
    // Beside rfefsf and pdadsdw: a game outlives the console that plays it.
    SqliteJournal journal(SqliteJournal::kFileName, &FailureReport::Warn);
    ConsoleWindows console(Services{drives, &hooks, &random, &EventCatalogue::Standard(), &FailureReport::Warn,
                                    &FailureReport::Show, [](int status) { QCoreApplication::exit(status); },
                                    &journal});
    // The icon (a PNG decoded, its sizes made) is not in the first frame: the taskbar takes it a moment later.
    FirstFrame::Then(console.Window(FormId::Form1), &FirstFrame::SetEmblemIcon);
    console.Start();
    return QApplication::exec();
}

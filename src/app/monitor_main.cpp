// SPDX-License-Identifier: GPL-3.0-or-later
// The game monitor: a window that shows a game as it runs, a view for the classroom projector, the pre-game check
// and the debrief. It reads the console's files and journal and never writes a game file.
#include "game/EventCatalogue.h"
#include "monitor/ClassView.h"
#include "monitor/MonitorFeed.h"
#include "monitor/MonitorWindow.h"
#include "monitor/check/PreGameCheck.h"
#include "monitor/webview/Serve.h"
#include "platform/Cp1251.h"
#include "platform/Desktop.h"
#include "platform/Drives.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Terminal.h"
#include "ui/FirstFrame.h"
#include "ui/FormKit.h"
#include "ui/Guide.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Turns the command line into one of several runs: help, version, a check printed as text, a web
// page, the guide in a browser, or a window on the running game. Parse reads the arguments first,
// and main then tests the modes in a fixed order, so the first match wins when several are given.
// The modes that need no window come before the test for a graphical session and make at most a
// QCoreApplication; the others share one QApplication. The settings are looked up under the
// console's names, so those are set before a work directory is chosen. Both window modes draw on
// one MonitorFeed, declared before the view so that it outlives it.
const char kHelpRu[] = R"(Использование: torvalen-monitor [--class] [--workdir КАТАЛОГ]
       torvalen-monitor --check [--workdir КАТАЛОГ]
       torvalen-monitor --serve [АДРЕС:]ПОРТ [--workdir КАТАЛОГ]
       torvalen-monitor --guide | --help | --version

Монитор биржевой игры «ТОРВАЛЕН»: ход игры, доска новостей, рынок и график
цен, команды, вид для класса, проверка игры перед уроком и итоги игры. Монитор
открывает файлы игры и журнал консоли только для чтения и ничего в них не
пишет. Журнал, в который не пишет консоль, читается как неизменяемый: рядом с
ним ничего не создаётся. Пока консоль играет (или после её аварийного конца),
монитор читает журнал через служебные файлы SQLite journal.sqlite-wal и
journal.sqlite-shm, которые завела консоль; недостающий journal.sqlite-shm
SQLite создаёт сам. Пароли команд монитор не показывает.
Итоги игры (таблица CSV и график PNG) записываются только в выбранную папку
вне папок игры.

  --class            сразу вид для класса на весь экран (для компьютера
                     проектора); F11 — на весь экран и обратно, Esc — выйти
                     из полноэкранного режима
  --check            проверить игру перед уроком без окна и без дисплея:
                     строка на каждую проверку («ОШИБКА:», «ВНИМАНИЕ:» или
                     «В порядке:»), затем итог; в файлы игры не пишет
  --serve [АДРЕС:]ПОРТ  показывать вид для класса веб-страницей (только
                     чтение) без окна и без дисплея; один ПОРТ — только на
                     этом компьютере (127.0.0.1), сеть класса открывается
                     адресом: --serve 0.0.0.0:8080
  --guide            открыть руководство учителя в браузере (как F1 в окне)
  --workdir КАТАЛОГ  рабочий каталог консоли (где лежат rfefsf и журнал
                     journal.sqlite); по умолчанию тот, что задаёт параметр
                     WorkDir, а без него текущий каталог
  --help             показать эту справку и выйти
  --version          показать версию и выйти

Настройки те же, что у консоли: $XDG_CONFIG_HOME/torvalen/console.ini
(обычно ~/.config/torvalen/console.ini), за ним
/etc/xdg/torvalen/console.ini; монитор читает ключи DriveZ, DriveC и
WorkDir, проверка — ещё AdminLogin. Окну монитора нужен графический сеанс;
--check, --help и --version работают и без него.
Доска новостей (30 записей по 150 байт в Windows-1251):
  head -c 4500 "$DriveZ/resource/news" | fold -b -w150 | tr -d '\0' |
    iconv -f cp1251 -t utf-8 | sed 's/ *$//' | grep .

Код завершения --check: 0 — ошибок нет (предупреждения возможны),
1 — есть хотя бы одна ошибка. --serve: 1 — адрес не открывается (порт
занят). 2 — параметр неизвестен или окно монитора не может открыться (нет
графического сеанса). Без настроек окно открывается на вкладке «Проверка»
со списком того, что нужно задать.
Подробно: man torvalen-monitor
)";

// Has to be kept in step with kHelpRu and with the options Parse accepts. A raw string ends at the
// first closing parenthesis followed directly by a double quote, so that pair may not appear in
// the text.
const char kHelpEn[] = R"(Usage: torvalen-monitor [--class] [--workdir DIR]
       torvalen-monitor --check [--workdir DIR]
       torvalen-monitor --serve [ADDRESS:]PORT [--workdir DIR]
       torvalen-monitor --guide | --help | --version

The game monitor of the TORVALEN stock-exchange game: the game's progress,
the news board, the market and its price chart, the teams, the class view,
the check before class and the debrief. It opens the game's files and the
console's journal read-only and writes nothing into them. A journal no
console is writing is read as immutable: nothing is created beside it. While
a console plays (or after it was killed), the monitor reads the journal
through SQLite's side files journal.sqlite-wal and journal.sqlite-shm, which
the console made; SQLite itself makes a missing journal.sqlite-shm. It never
shows a team password. The debrief (a CSV table and a PNG chart) is
written only into a folder of your choice outside the game's folders.

  --class        start straight into the class view, full screen (for the
                 projector's computer); F11 toggles full screen, Esc leaves it
  --check        check the game before class without a window or a display:
                 one line for each check ("ОШИБКА:" error, "ВНИМАНИЕ:"
                 warning, "В порядке:" fine), then a summary; writes no game file
  --serve [ADDRESS:]PORT  serve the class view as a read-only web page,
                 without a window or a display; a bare PORT listens on this
                 computer only (127.0.0.1), an address opens the classroom's
                 network: --serve 0.0.0.0:8080
  --guide        open the teacher's guide (Russian) in the browser, as F1 in
                 the window does
  --workdir DIR  the console's working directory (where rfefsf and the
                 journal journal.sqlite lie); by default the one the
                 setting WorkDir names, and without it the current one
  --help         show this help and exit
  --version      show the version and exit

The settings are the console's: $XDG_CONFIG_HOME/torvalen/console.ini
(usually ~/.config/torvalen/console.ini), with
/etc/xdg/torvalen/console.ini behind it; the monitor reads DriveZ, DriveC
and WorkDir, the check AdminLogin too. The monitor's window needs a
graphical session; --check, --help and --version work without one.
The news board (30 records of 150 bytes in Windows-1251):
  head -c 4500 "$DriveZ/resource/news" | fold -b -w150 | tr -d '\0' |
    iconv -f cp1251 -t utf-8 | sed 's/ *$//' | grep .

Exit status of --check: 0 when there is no error (warnings may be), 1 when
there is at least one. --serve: 1 when the address cannot be had (the port
is in use). 2 for an unknown argument, or when the monitor's window cannot
open (no graphical session). Without settings the window opens on its
«Проверка» tab, which lists what to set.
More: man torvalen-monitor
)";

using Terminal::Print;
using Terminal::RussianLocale;

// The flags do not exclude each other here; main's order of tests decides. With --check and
// --serve together the check runs, and --class counts only when main gets as far as building the
// window.
struct Options {
    bool check = false;
    bool classView = false; // straight into the class view, full screen
    bool guide = false;     // the teacher's guide in the browser, for the desktop menu
    bool help = false;
    bool version = false;
    // Null while the option is absent, which is what main tests. Parse does not look into the
    // text: it goes to Web::Serve as typed.
    QString serve; // [ADDRESS:]PORT
    // Absolute once --workdir is given: "game", typed in /home/class, becomes /home/class/game.
    // QDir takes an empty path for the current directory, so an empty value after --workdir gives
    // that directory and not an empty string.
    QString workDir;
};

// Does not come back from a bad argument: it prints a message and ends the process with status 2,
// which is possible because main has built no application object yet. A repeated option overwrites
// the earlier value, so --workdir a --workdir b leaves b.
Options Parse(const QStringList& arguments) {
    Options options; // workDir stays empty unless --workdir names one
    // Starts at 1 because element 0 is the program's name.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--check"))
            options.check = true;
        else if (arguments[i] == QStringLiteral("--class"))
            options.classView = true;
        else if (arguments[i] == QStringLiteral("--guide"))
            options.guide = true;
        else if (arguments[i] == QStringLiteral("--help"))
            options.help = true;
        else if (arguments[i] == QStringLiteral("--version"))
            options.version = true;
        else if (arguments[i] == QStringLiteral("--serve")) {
            // The value is the argument that follows, so an option in last place has none: with
            // only --serve given, i is 1 and the size is 2, and 1 + 1 >= 2 ends the run. What
            // follows is taken whatever it looks like, so --serve --check makes "--check" the
            // address and leaves check false.
            if (i + 1 >= arguments.size()) {
                std::fprintf(stderr, "torvalen-monitor: после --serve нужен порт или адрес:порт (--serve 8080)\n");
                std::exit(2);
            }
            // The increment steps over the value; otherwise the next turn of the loop would read
            // the port as an argument of its own and refuse it as unknown.
            options.serve = arguments[++i];
        } else if (arguments[i].startsWith(QStringLiteral("--serve=")))
            options.serve = arguments[i].section(QLatin1Char('='), 1);
        else if (arguments[i] == QStringLiteral("--workdir")) {
            if (i + 1 >= arguments.size()) {
                std::fprintf(stderr, "torvalen-monitor: после --workdir нужен рабочий каталог консоли\n");
                std::exit(2);
            }
            // The form with an equals sign, below, keeps everything after the first one, so
            // --workdir=a=b names the folder a=b.
            options.workDir = QDir(arguments[++i]).absolutePath();
        } else if (arguments[i].startsWith(QStringLiteral("--workdir=")))
            options.workDir = QDir(arguments[i].section(QLatin1Char('='), 1)).absolutePath();
        else {
            // The argument is put in through %s and not joined to the format, so a percent sign in
            // it prints as typed. The converted bytes are a temporary that lives until the fprintf
            // call is over.
            std::fprintf(stderr,
                         RussianLocale() ? "torvalen-monitor: неизвестный параметр %s. Параметры монитора: "
                                           "torvalen-monitor --help\n"
                                         : "torvalen-monitor: unknown argument %s. The monitor's options: "
                                           "torvalen-monitor --help\n",
                         arguments[i].toLocal8Bit().constData());
            std::exit(2);
        }
    }
    return options;
}

// The report and the exit status come from the same lines, so what is printed and what a script
// sees cannot disagree.
int RunCheck(const Options& options) {
    const auto lines =
        RunPreGameCheck(CheckInputsFromSettings(Settings::ChooseWorkDir(options.workDir), &EventCatalogue::Standard()));
    std::fputs(CheckReport(lines).toLocal8Bit().constData(), stdout);
    return CheckExitStatus(lines);
}

} // namespace

int main(int argc, char* argv[]) {
    Desktop::QuietQtNotes();
    // The check runs without a display: it needs no window at all.
    QStringList arguments;
    // Read before an application object exists. QApplication takes Qt's own options, such as
    // -platform, out of argv; here Parse sees them first and refuses them as unknown.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Options options = Parse(arguments);
    // Nothing else starts for these: they answer with or without a display.
    if (options.help)
        return Print(RussianLocale() ? kHelpRu : kHelpEn);
    // The literals are joined at compile time, so TORVALEN_VERSION has to be defined as a quoted
    // string, not as bare digits.
    if (options.version)
        return Print("torvalen-monitor " TORVALEN_VERSION "\n");
    if (options.check) {
        QCoreApplication app(argc, argv);
        // Has to come before RunCheck, which looks up the work directory and the check's inputs in
        // the settings.
        QCoreApplication::setOrganizationName(QStringLiteral("torvalen"));
        QCoreApplication::setApplicationName(QStringLiteral("console"));
        return RunCheck(options);
    }
    // The web page is served without a window: a core application needs no display and loads no platform plugin.
    if (!options.serve.isNull()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("torvalen"));
        QCoreApplication::setApplicationName(QStringLiteral("console"));
        return Web::Serve(Settings::ChooseWorkDir(options.workDir).path, options.serve);
    }

    // Has to come before QApplication: its constructor aborts the process when no platform plugin
    // can start, while this test leads to an ordinary exit status.
    if (!Desktop::SessionAvailable("torvalen-monitor"))
        return Desktop::kNoSessionStatus;
    // Declared before the feed and the windows, so it is destroyed after them; Qt widgets must not
    // outlive the application object.
    QApplication app(argc, argv);
    // The desktop entry's name: the window class it is matched by (StartupWMClass), and Wayland's application id.
    QGuiApplication::setDesktopFileName(QStringLiteral("torvalen-monitor"));
    Desktop::LoadQtTranslation();
    // The settings are the console's own: the same file, the same keys.
    QApplication::setOrganizationName(QStringLiteral("torvalen"));
    QApplication::setApplicationName(QStringLiteral("console"));
    // Registers the resources by an explicit call, because a linker may drop their automatic
    // registration when they come from a static library. The macro declares a function and cannot
    // be used inside a namespace.
    Q_INIT_RESOURCE(ui);
    // Answered before main reads the drives or the work directory, and without starting an event
    // loop; the status only tells whether Open succeeded.
    if (options.guide) {
        FirstFrame::SetEmblemIcon();
        return Guide::Open(nullptr) ? 0 : 1;
    }
    FormKit::InstallFontSubstitutes();
    // Tested before the feed is built, since the news board is stored in Windows-1251. The message
    // box runs an event loop of its own, so it works although exec() has not been called.
    if (!Cp1251::Available()) {
        FirstFrame::SetEmblemIcon();
        QMessageBox::critical(nullptr, QStringLiteral("Монитор игры ТОРВАЛЕН"),
                              QStringLiteral("В этой сборке Qt нет преобразователя кодировки Windows-1251."));
        return 2;
    }
    // Stays default-constructed when the settings are lacking. The feed and the window are built
    // with it all the same, so a new installation gets a window and not just an exit status.
    Drives drives;
    // Gathers three causes: a problem with the settings files, one with the work directory, and
    // drives that cannot be read from the settings. Once true it stays true, which is why the
    // second step joins the old value with ||.
    bool settingsLacking = !Settings::FilesProblem().isEmpty();
    const Settings::WorkDir workDir = Settings::ChooseWorkDir(options.workDir);
    settingsLacking = settingsLacking || !workDir.problem.isEmpty();
    try {
        // Skipped when a problem is already known. If FromSettings throws, the assignment never
        // happens and drives keeps its default value.
        if (!settingsLacking)
            drives = Drives::FromSettings();
    } catch (const StartupError&) {
        settingsLacking = true;
    }
    // SIGTERM and SIGINT end the monitor in order, also while it reads the game for the first time.
    if (QSocketNotifier* notifier = Process::NotifyEndSignals(&app))
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // The class view's first frame ranks the teams; the window's first tab does not show them, and its team files,
    // which may be many thousands, are read after its first frame.
    MonitorFeed feed(Monitor::Sources{drives, workDir.path}, nullptr,
                     options.classView ? MonitorFeed::First::Everything : MonitorFeed::First::AllButTeams);
    // The view lives in this block and exec() runs inside it, so the view exists for as long as
    // events are handled.
    if (options.classView) {
        ClassView view(feed);
        // Registered before the view is shown, so the first frame cannot pass unnoticed.
        FirstFrame::Then(view, &FirstFrame::SetEmblemIcon);
        view.showFullScreen();
        return QApplication::exec();
    }
    // FirstFrameFirst leaves part of the window unbuilt until Complete() is called, so code that
    // needs a finished window has to call that first.
    MonitorWindow window(feed, EventCatalogue::Standard(), MonitorWindow::Build::FirstFrameFirst);
    // Neither the icon (a PNG decoded, the image plugins loaded) nor the market tab is in the first frame: the
    // taskbar takes the icon a moment later, and the tab is built before anyone can open it.
    FirstFrame::Then(window, [&feed, &window] {
        FirstFrame::SetEmblemIcon();
        window.Complete();
        // Comes after Complete(), so the window is whole when this poll's results arrive. The feed
        // was built with AllButTeams, which leaves the teams to a later read.
        feed.Poll();
    });
    window.show();
    // A new installation learns here what to set: the check names every key and folder.
    if (settingsLacking) {
        // Cannot wait for the first frame, because the next lines use the check tab at once. The
        // callback above calls Complete() again later, so it has to bear a second call.
        window.Complete();
        // The tab widget wants the page itself, and the page is reached as the parent of
        // CheckText. Putting CheckText into another container inside the page would break this.
        window.Tabs->setCurrentWidget(window.CheckText->parentWidget());
        // click() emits the button's signal at once, so the check starts on the same path as a
        // teacher's click, before the event loop runs.
        window.Check->click();
    }
    // A signal caught by the notifier leads to quit(), which ends exec() with status 0. The window
    // is then destroyed before the feed it was given.
    return QApplication::exec();
}

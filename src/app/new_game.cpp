// SPDX-License-Identifier: GPL-3.0-or-later
// torvalen-new-game: a complete game folder for a classroom in one command, and the settings that point at it.
#include "files/GameFacts.h"
#include "newgame/NewGame.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Reads the command line, then either makes a new game folder or puts an existing one back for the
// next lesson, and reports the result on standard output. main goes through the arguments and
// checks their combination before it calls NewGame, so a refused argument stops the run before any
// game file is written. NewGame does the file work; a PlatformError from it becomes a message on
// standard error and status 1 through Refuse. After making a game, main also tries to write the
// settings file, and prints the lines to enter by hand when it was not written.
const char kHelpRu[] = R"(Использование: torvalen-new-game [--drive-z ПАПКА] КАТАЛОГ
       torvalen-new-game --next-lesson КАТАЛОГ [--drive-z ПАПКА]
       torvalen-new-game --help | --version

Создаёт в КАТАЛОГЕ (новом или пустом) полную папку игры «ТОРВАЛЕН»:
  КАТАЛОГ/work          рабочий каталог консоли с файлом стартовых
                        количеств rfefsf (100000 денег и по 10 единиц
                        каждого товара у каждой новой команды);
  КАТАЛОГ/z/resource/   папка общего диска z: с папкой команд team/ и тремя
                        файлами биржи rfefsfbir, rfefsfcen, rfefsfel
                        (стартовый рынок 16 товаров);
  КАТАЛОГ/c/sobyt/      28 сценариев событий ccc1.bat … ccc27.bat и
                        cccend.bat, которые ничего не делают.
Копия стартового рынка (записанного или найденного на общем диске)
хранится в КАТАЛОГ/work/start-market/, вне общего диска.
Если у пользователя ещё нет файла настроек ~/.config/torvalen/console.ini,
программа записывает его (DriveZ, DriveC, WorkDir и AdminLogin=admin); если
он есть, ничего в нём не меняет и печатает строки, которые нужно в него
внести. Ни один существующий файл не перезаписывается.

  --drive-z ПАПКА  часть общего диска положить в существующую папку
                   (подключённый общий ресурс) вместо КАТАЛОГ/z; там
                   создаётся только то, чего нет: файлы биржи, которые
                   ведут программы биржи, остаются как есть
  --next-lesson КАТАЛОГ
                   подготовить папку игры, созданную этой командой, к
                   следующему уроку: вернуть файлы рынка к сохранённой
                   копии стартового рынка (байт за байтом, на месте; файл
                   не укорачивается), очистить доску новостей, отложить
                   книгу сделок биржи exchange.sqlite под именем с датой.
                   Отказ, пока на диске идёт игра или работает биржа.
                   Команды прошлого урока удаляются в консоли кнопкой
                   «Обнуление файла команд»
  --help           показать эту справку и выйти
  --version        показать версию и выйти

Затем: torvalen-monitor --check (проверка игры), зарегистрируйте команды в
консоли torvalen-console и задайте пароль администратора кнопкой «Изменить».
Код завершения: 0 — папка игры создана (или подготовлена); 1 — отказ (КАТАЛОГ не пуст, ПАПКА
не существует, неверные параметры) или сбой записи, с сообщением.
Подробно: man torvalen-new-game
)";

// Has to be kept in step with kHelpRu and with the options main accepts. This help and the refusal
// of an unknown option are chosen by locale; the reports further down are Russian in every locale.
const char kHelpEn[] = R"(Usage: torvalen-new-game [--drive-z FOLDER] DIR
       torvalen-new-game --next-lesson DIR [--drive-z FOLDER]
       torvalen-new-game --help | --version

Makes a complete TORVALEN game folder in DIR (new or empty):
  DIR/work          the console's working folder with the starting
                    quantities rfefsf (100000 money and 10 of every good for
                    each new team);
  DIR/z/resource/   the folder of the shared drive z: with the team folder
                    team/ and the three market files rfefsfbir, rfefsfcen,
                    rfefsfel (a starting market of 16 goods);
  DIR/c/sobyt/      the 28 hook scripts ccc1.bat ... ccc27.bat and
                    cccend.bat, which do nothing.
A copy of the starting market (written, or found on the share) is kept in
DIR/work/start-market/, off the share.
When the user has no settings file ~/.config/torvalen/console.ini yet, it
writes one (DriveZ, DriveC, WorkDir and AdminLogin=admin); when there is one,
it changes nothing in it and prints the lines to put there. No existing file
is ever overwritten.

  --drive-z FOLDER  put the shared drive's part into an existing folder (a
                    mounted share) instead of DIR/z; only what is missing is
                    written there: market files kept by the exchange's
                    programs stay as they are
  --next-lesson DIR put a game folder this command made back for the next
                    lesson: the market files to the kept starting market
                    (byte for byte, in place; a file is never shortened), the
                    news board emptied, the exchange's ledger exchange.sqlite
                    moved aside under a dated name. Refused while a game is
                    played or an exchange runs on the drive. The last
                    lesson's teams are removed in the console with
                    «Обнуление файла команд»
  --help            show this help and exit
  --version         show the version and exit

Then: torvalen-monitor --check (the check before class), register the teams
in torvalen-console and set the administrator password with «Изменить».
Exit status: 0 when the game folder was made (or put back); 1 on a refusal (DIR not
empty, FOLDER missing, wrong arguments) or a failed write, with a message.
More: man torvalen-new-game
)";

// Returns the failure status, so a caller can print and leave in one statement. The text goes in
// through %s, so a percent sign in a folder's name prints as it is.
int Refuse(const QString& text) {
    std::fprintf(stderr, "torvalen-new-game: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// Adds no line end; each text brings its own. Output is buffered and a failure is not reported
// here, which is why the callers look at fflush before they claim success.
void Say(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// The restoring is finished before the first line is printed, so a refusal from
// NewGame::NextLesson leaves no half report on standard output. driveZ is empty when --drive-z was
// not given.
int NextLesson(const QString& folder, const QString& driveZ) {
    try {
        const NewGame::Restored done = NewGame::NextLesson(folder, driveZ);
        // The drive shown comes from the result, because the driveZ argument may be empty. Both
        // values go in with one arg() call: chained calls would search the inserted path again and
        // take a %2 in a folder's name for a placeholder.
        Say(QStringLiteral("Папка игры %1 готова к следующему уроку (общий диск %2):\n")
                .arg(QDir(folder).absolutePath(), done.driveZ));
        for (const QString& path : done.restored)
            Say(QStringLiteral("  файл рынка возвращён к стартовому рынку: %1\n").arg(path));
        // Each entry is set into the middle of the sentence, after the word for "restored", so it
        // has to be text that fits there. What lies beyond the copy's length stays: with a
        // 4000-byte copy, a 4096-byte file keeps its last 96 bytes.
        for (const QString& longer : done.longer)
            Say(QStringLiteral("  файл длиннее копии, восстановлены %1: станции их не читают, файл не "
                               "укорачивается\n")
                    .arg(longer));
        // An empty path means that there was no board to empty, which is an ordinary result and
        // not a failure.
        if (done.board.isEmpty())
            Say(QStringLiteral("  доски новостей нет: очищать нечего, консоль заведёт её при первом событии\n"));
        else
            Say(QStringLiteral("  доска новостей очищена (30 пустых записей): %1\n").arg(done.board));
        // Needs no else: when the list is empty, the loop after it runs zero times.
        if (done.ledgerMoved.isEmpty())
            Say(QStringLiteral("  книги сделок биржи нет: биржа класса заведёт новую при запуске\n"));
        for (const QString& move : done.ledgerMoved)
            Say(QStringLiteral("  книга сделок биржи отложена: %1 (биржа заведёт новую)\n").arg(move));
        // The teams are only counted here, not removed; the text sends the teacher to the console
        // for that.
        if (done.teams > 0)
            Say(QStringLiteral("Команды прошлого урока остались (файлов команд: %1). Удалите их в консоли "
                               "torvalen-console кнопкой «Обнуление файла команд» в меню и зарегистрируйте команды "
                               "нового класса.\n")
                    .arg(done.teams));
        else
            Say(QStringLiteral("Команд в папке команд нет: зарегистрируйте команды нового класса в консоли.\n"));
        Say(QStringLiteral("Дальше: torvalen-monitor --check проверит игру.\n"));
    } catch (const PlatformError& error) {
        return Refuse(error.Text());
    }
    // With output redirected to a full disk the failure may show only at this flush. Status 1 then
    // means that the report was lost, although the game folder has already been put back.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

// Works in three stages: read the arguments, check them together, act. Help and version are
// answered after the loop, so a bad argument outweighs them: --help with an unknown option is
// refused, while --help with a folder prints the help.
int main(int argc, char* argv[]) {
    NewGame::Options options;
    bool help = false;
    bool version = false;
    // Tells a missing option from an empty value. Both --drive-z= and --drive-z "" leave the path
    // empty but set this flag, and the run is refused; without the flag the shared drive would
    // quietly go to the default place.
    bool driveZGiven = false;
    bool nextLesson = false;
    // Gathers the plain arguments so that their number can be checked once at the end.
    // --next-lesson is a mere flag and its folder lands here too, so --next-lesson DIR --drive-z F
    // and --drive-z F DIR --next-lesson mean the same. A lone "-" counts as a folder name.
    QStringList folders;
    for (int i = 1; i < argc; ++i) {
        // The test that follows turns the text back into bytes and compares. In a UTF-8 system a
        // stray byte FF is decoded to the replacement character, which encodes as EF BF BD, so the
        // two differ and the argument is refused.
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // A name the system's encoding cannot hold would be made under another name than the one given.
        if (QFile::encodeName(argument) != QByteArrayView(argv[i]))
            return Refuse(QStringLiteral("аргумент «%1» не в кодировке системы: папка с таким именем была бы создана "
                                         "под другим именем. Выберите папку, имя которой записано в кодировке "
                                         "системы (обычно UTF-8).")
                              .arg(argument));
        if (argument == QStringLiteral("--help"))
            help = true;
        else if (argument == QStringLiteral("--version"))
            version = true;
        else if (argument == QStringLiteral("--next-lesson"))
            nextLesson = true;
        else if (argument == QStringLiteral("--drive-z")) {
            driveZGiven = true;
            if (i + 1 >= argc)
                return Refuse(QStringLiteral("после --drive-z нужна папка общего диска. Справка: torvalen-new-game "
                                             "--help"));
            // Takes the following argument even when it begins with a dash: --drive-z --help names
            // a folder "--help" and prints no help.
            options.driveZ = QString::fromLocal8Bit(argv[++i]);
        } else if (argument.startsWith(QStringLiteral("--drive-z="))) {
            driveZGiven = true;
            // Keeps everything after the first equals sign, so --drive-z=/mnt/a=b gives /mnt/a=b.
            options.driveZ = argument.section(QLatin1Char('='), 1);
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QStringLiteral("-"))
            return Refuse((Terminal::RussianLocale() ? QStringLiteral("неизвестный параметр %1. Справка: "
                                                                      "torvalen-new-game --help")
                                                     : QStringLiteral("unknown argument %1. Help: "
                                                                      "torvalen-new-game --help"))
                              .arg(argument));
        else
            folders << argument;
    }
    if (help)
        return Terminal::Print(Terminal::RussianLocale() ? kHelpRu : kHelpEn);
    if (version)
        return Terminal::Print("torvalen-new-game " TORVALEN_VERSION "\n");
    if (driveZGiven && options.driveZ.isEmpty())
        return Refuse(QStringLiteral("после --drive-z нужна папка общего диска, а задана пустая строка. Справка: "
                                     "torvalen-new-game --help"));
    // Comes before the general count so that the message can show the --next-lesson form. Past
    // both tests the list holds exactly one folder, which folders.front() below relies on.
    if (nextLesson && folders.size() != 1)
        return Refuse(QStringLiteral("после --next-lesson укажите одну папку игры, созданную torvalen-new-game: "
                                     "torvalen-new-game --next-lesson КАТАЛОГ. Справка: torvalen-new-game --help"));
    if (folders.size() != 1)
        return Refuse(QStringLiteral("укажите один каталог для новой игры: torvalen-new-game КАТАЛОГ. Справка: "
                                     "torvalen-new-game --help"));
    // Returns before the application object and its names are set up; those serve the settings
    // file, which main writes only after making a new game.
    if (nextLesson)
        return NextLesson(folders.front(), options.driveZ);
    options.folder = folders.front();

    QCoreApplication app(argc, argv);
    // The settings are the console's own: the same file, the same keys.
    QCoreApplication::setOrganizationName(QStringLiteral("torvalen"));
    QCoreApplication::setApplicationName(QStringLiteral("console"));
    try {
        // If Make throws, control leaves before the first Say, so no line claims that a folder was
        // created.
        const NewGame::Made made = NewGame::Make(options);
        Say(QStringLiteral("Создана папка игры %1:\n  рабочий каталог консоли  %2\n  общий диск z:            %3\n"
                           "  диск c: (сценарии)       %4\n")
                .arg(QDir(options.folder).absolutePath(), made.work, made.driveZ, made.driveC));
        // These files were there before, as on a share given with --drive-z. They are named
        // because their contents may differ from the starting market.
        for (const QString& kept : made.kept)
            Say(QStringLiteral("  оставлен как был: %1\n").arg(kept));
        Say(QStringLiteral("  копия стартового рынка    %1/%2\n").arg(made.work, GameFacts::kStartMarketFolder));
        // A missing copy does not stop the run: the game can be played, but there will be nothing
        // to put the market back from, so each reason is printed now.
        for (const QString& why : made.uncopied)
            Say(QStringLiteral("  файл рынка не скопирован, --next-lesson не сможет вернуть рынок: %1\n").arg(why));
        // Built once, before the attempt to write, so the lines printed for entry by hand are the
        // same as those meant for the file. The bytes are UTF-8, hence fromUtf8 before they are
        // shown.
        const QByteArray settings = NewGame::SettingsText(made);
        bool written = false;
        // Has a handler of its own because the outer one would report only the error and drop the
        // settings lines.
        try {
            // There are three outcomes: true when the file was written, false when one already
            // existed and was left alone, and an exception when writing failed.
            written = NewGame::WriteSettingsIfNone(settings);
        } catch (const PlatformError& error) {
            // The game stands; the administrator still needs the lines that point at it.
            Say(QStringLiteral("Чтобы играть в эту игру, запишите в файл настроек %1 строки:\n%2")
                    .arg(Settings::FilePath(), QString::fromUtf8(settings)));
            // Standard error is not buffered and would overtake the lines above when both streams
            // go to one terminal or file, so they are pushed out first.
            std::fflush(stdout);
            return Refuse(QStringLiteral("папка игры создана, но файл настроек не записан: %1").arg(error.Text()));
        }
        if (written)
            Say(QStringLiteral("Записан файл настроек %1.\n").arg(Settings::FilePath()));
        else
            Say(QStringLiteral("Файл настроек %1 уже есть, в нём ничего не изменено. Чтобы играть в эту игру, "
                               "запишите в него строки:\n%2")
                    .arg(Settings::FilePath(), QString::fromUtf8(settings)));
        Say(QStringLiteral("Дальше: torvalen-monitor --check проверит игру; в консоли torvalen-console задайте пароль "
                           "администратора кнопкой «Изменить» и зарегистрируйте команды.\n"));
    } catch (const PlatformError& error) {
        // A failed settings write has already returned from the inner handler, so what arrives
        // here comes from another step, chiefly Make.
        return Refuse(error.Text());
    }
    // A failed flush gives status 1 although the folder exists by now. A second run on the same
    // folder would then be refused, as it is no longer empty.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

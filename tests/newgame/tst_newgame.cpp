// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ConsoleSupport.h"

#include "files/SlotFile.h"
#include "files/TeamFile.h"
#include "game/EventCatalogue.h"
#include "monitor/check/PreGameCheck.h"
#include "newgame/NewGame.h"
#include "platform/DriveLock.h"
#include "platform/Drives.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names expected in the sobyt folder: ccc1.bat to ccc27.bat, one for each event number, and
// cccend.bat, 28 in all.
QStringList HookNames() {
    QStringList names;
    for (int n = 1; n <= 27; ++n)
        names << QStringLiteral("ccc%1.bat").arg(n);
    return names << QStringLiteral("cccend.bat");
}

// Every file below `folder` with its bytes, to tell that nothing was written over.
QMap<QString, QByteArray> Files(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // isDir follows links, so the link test keeps the walk from leaving the folder through a
        // link to another one.
        if (info.isDir() && !info.isSymLink())
            files.insert(Files(info.filePath()));
        else
            files.insert(info.filePath(), ReadAll(info.filePath()));
    }
    return files;
}

// Builds the check's inputs as they would stand with the game's own settings. The settings text is
// written to console.ini in the game's folder, beside work, so calling this adds a file there.
CheckInputs InputsFor(const NewGame::Made& made) {
    CheckInputs in;
    in.settingsFile = QFileInfo(made.work).path() + QStringLiteral("/console.ini");
    WriteAll(in.settingsFile, NewGame::SettingsText(made));
    in.driveZ = made.driveZ;
    in.driveC = made.driveC;
    in.adminLogin = QStringLiteral("admin");
    in.workDir = made.work;
    return in;
}

// The texts of one severity in the order of the report, so that a test can compare the whole list
// and not just look for one line.
QStringList Lines(const std::vector<CheckLine>& lines, CheckLine::Severity severity) {
    QStringList texts;
    for (const CheckLine& line : lines)
        if (line.severity == severity)
            texts << line.text;
    return texts;
}

// The program as an administrator runs it, with the settings of a scratch configuration folder.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// XDG_CONFIG_HOME sends the program's settings to config/torvalen/console.ini, away from those of
// the account that runs the tests. The rest of the environment is passed on as it is.
Run NewGameProgram(const QStringList& arguments, const QString& config) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TORVALEN_NEW_GAME), arguments);
    Run run;
    // Covers both a program that could not be started and one still running after a minute; the
    // texts then stay empty.
    if (!process.waitForFinished(60000))
        return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Every entry below `folder` by its path, with its kind; a link as itself, never followed.
QStringList Tree(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The link is asked about first, since isDir would answer for its target. A folder ends in
        // "/", a link reads "path -> target", and a file is its bare path, so one kind replaced by
        // another changes the entry.
        entries << info.filePath() + (info.isSymLink() ? QStringLiteral(" -> ") + info.symLinkTarget()
                                      : info.isDir()   ? QStringLiteral("/")
                                                       : QString());
    }
    entries.sort();
    return entries;
}

// The beginning of the refusal for the given path. Where the game was to be made, more text
// follows it, so callers compare with startsWith.
QString LinkRefusalOf(const QString& path) {
    return QStringLiteral(
               "%1 — символическая ссылка: новая игра не создаёт ни папок, ни файлов по ссылке, чтобы они не "
               "оказались вне папки игры. Замените ссылку самой папкой.")
        .arg(path);
}

} // namespace

// The tests follow three paths: NewGame::Make, which creates a game's folder; NewGame::NextLesson,
// which puts its market back; and the command-line program over both. A refusal is expected as a
// PlatformError with an errno number and a Russian text, and the folders are usually listed before
// and after to show that they are as they were. Tests that need a full disk or another account are
// skipped without root.
class TestNewGame : public QObject {
    Q_OBJECT
private slots:
    void completeFolder();
    void checkedWithoutErrorButTheTeams();
    void marketSoundInAnyOrder();
    void refusesFolderNotEmpty();
    void driveZWritesOnlyWhatIsMissing();
    void driveZMustBeAFolder();
    void settingsWrittenOnlyWhenNone();
    void settingsReadBackWithOddPaths();
    void fullDiskLeavesNoHalfFile();
    void fullDiskTakesBackWhatItMade();
    void settingsNotWrittenStillSaid();
    void oddPlacesRefused_data();
    void oddPlacesRefused();
    void nameNotInTheSystemsEncoding();
    void linkAtAnyLevelRefused_data();
    void linkAtAnyLevelRefused();
    void programRefusesALinkOnTheShare();
    void eachFileOnTheDiskWhenMade();
    void program();
    void programLeavesSettingsAlone();
    void startingMarketKept();
    void nextLessonRestoresTheMarket();
    void nextLessonRefusedWhileLocked_data();
    void nextLessonRefusedWhileLocked();
    void nextLessonFileFaults_data();
    void nextLessonFileFaults();
    void nextLessonFullDiskTakesBack();
    void nextLessonProgram();
};

void TestNewGame::completeFolder() {
    QTemporaryDir top;
    // The space and the Cyrillic letters take every path of the game through quoting and file-name
    // encoding.
    const QString dir = top.filePath(QStringLiteral("класс 7Б"));
    // With both drives left empty, they are made as z and c inside the game's own folder.
    const NewGame::Made made = NewGame::Make({dir, {}, {}, false});
    QCOMPARE(made.work, dir + QStringLiteral("/work"));
    QCOMPARE(made.driveZ, dir + QStringLiteral("/z"));
    QCOMPARE(made.driveC, dir + QStringLiteral("/c"));
    // Nothing stood there before, so no file can have been kept in place of a new one.
    QVERIFY(made.kept.isEmpty());
    QVERIFY(QFileInfo(dir + QStringLiteral("/z/resource/team")).isDir());
    QVERIFY(QDir(dir + QStringLiteral("/z/resource/team")).isEmpty());

    // rfefsf: money 100000 (0x40F86A0000000000) at byte 0, ten of good 1 (0x4024000000000000) at byte 9.
    const QByteArray rfefsf = ReadAll(made.work + QStringLiteral("/rfefsf"));
    // Values of 8 bytes start 9 bytes apart: money at 0 and good n at n × 9. Good 16 starts at 144
    // and ends at 152, which is the whole size.
    QCOMPARE(rfefsf.size(), 152);
    // The doubles are stored with the low byte first, so the hex reads backwards from the number:
    // 40 F8 6A at the top becomes 6a f8 40 at the end.
    QCOMPARE(rfefsf.mid(0, 8).toHex(), QByteArray("00000000006af840"));
    QCOMPARE(rfefsf.mid(9, 8).toHex(), QByteArray("0000000000002440"));
    QCOMPARE(rfefsf.mid(144, 8).toHex(), QByteArray("0000000000002440"));
    // Petrol at 45 (0x4046800000000000) in the price file, byte 9; positions 1 to 9 empty.
    const QByteArray prices = ReadAll(made.driveZ + QStringLiteral("/resource/rfefsfcen"));
    QCOMPARE(prices.size(), 152);
    QCOMPARE(prices.left(9), QByteArray(9, '\0'));
    QCOMPARE(prices.mid(9, 8).toHex(), QByteArray("0000000000804640"));
    for (const char* name : {"rfefsfbir", "rfefsfel"})
        QCOMPARE(ReadAll(made.driveZ + QStringLiteral("/resource/") + QLatin1String(name)).size(), 152);
    // No news board is made with the game.
    QVERIFY(!QFileInfo::exists(made.driveZ + QStringLiteral("/resource/news")));

    QCOMPARE(QDir(made.driveC + QStringLiteral("/sobyt")).entryList(QDir::Files).size(), 28);
    for (const QString& name : HookNames()) {
        const QString path = made.driveC + QStringLiteral("/sobyt/") + name;
        const QByteArray script = ReadAll(path);
        // The name inside the script is compared with the file's own name, so two hooks with their
        // contents swapped would fail.
        QVERIFY2(script.startsWith("#!/bin/sh\n# " + name.toUtf8() + ": "), script.constData());
        QVERIFY(script.contains("Школа может поместить сюда"));
        QVERIFY(QFileInfo(path).isExecutable());
        // It does nothing: it ends at once, well, and leaves nothing behind.
        QProcess sh;
        // The hook runs in work, so a file it left under a relative name would show in the listing
        // of that folder further down.
        sh.setWorkingDirectory(made.work);
        sh.start(QStringLiteral("/bin/sh"), {path});
        QVERIFY(sh.waitForFinished(10000));
        QCOMPARE(sh.exitCode(), 0);
    }
    QVERIFY(ReadAll(made.driveC + QStringLiteral("/sobyt/ccc7.bat"))
                .contains("событие 7, «Уменьшились мировые цены на нефть»."));
    // An exact listing: it shows both that nothing else was made in work and that none of the 28
    // scripts left anything there.
    QCOMPARE(QDir(made.work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("rfefsf"), QStringLiteral("start-market")}));
    // rfefsf, the three market files, their three copies and the note of the drive, the 28 hooks.
    QCOMPARE(made.written.size(), 4 + 4 + 28);
}

// Joins the new game to the monitor's check. A fresh folder must have one error, the missing
// teams, and registering a team must remove it without bringing up another.
void TestNewGame::checkedWithoutErrorButTheTeams() {
    QTemporaryDir top;
    const NewGame::Made made = NewGame::Make({top.filePath(QStringLiteral("game")), {}, {}, false});
    const CheckInputs in = InputsFor(made);
    auto lines = RunPreGameCheck(in);
    const QString report = CheckReport(lines);
    // The whole list of errors is compared, so a second error of any kind fails here too.
    QCOMPARE(Lines(lines, CheckLine::Severity::Error),
             QStringList{QStringLiteral("не зарегистрировано ни одной команды: в папке команд %1/resource/team нет ни "
                                        "одного файла команды. Зарегистрируйте команды в окне «Регистрация команд».")
                             .arg(made.driveZ)});
    QVERIFY2(report.contains(QStringLiteral("прогон всех 27 событий на копии рынка в памяти прошёл")),
             qPrintable(report));

    // A team registered at once gets the starting quantities, and then nothing stops the game.
    const QString previous = QDir::currentPath();
    // Register is given the drives and no working folder, so the current directory is made the
    // game's work for the call. It belongs to the whole process and is put back for the tests that
    // follow.
    QDir::setCurrent(made.work);
    TeamFile::Register(Drives(made.driveZ, made.driveC), QStringLiteral("Альфа"), QStringLiteral("12345"));
    QDir::setCurrent(previous);
    // The range from Money to Money reads one slot. Its 100000 is the money that the new game
    // wrote to rfefsf, so the team did get the starting quantities.
    QCOMPARE(ReadSlots(OnDrive(made.driveZ, GameFacts::kTeamFolder) + QStringLiteral("/Альфа"), SlotFile::kTeamBase,
                       ResourceKind::Money, ResourceKind::Money),
             std::vector<double>{100000});
    // The same inputs again: the check reads the folders afresh and finds the team registered
    // since.
    lines = RunPreGameCheck(in);
    QVERIFY2(CheckExitStatus(lines) == 0, qPrintable(CheckReport(lines)));
    // Only the password is left to set.
    QCOMPARE(Lines(lines, CheckLine::Severity::Warning).size(), 1);
    QVERIFY(Lines(lines, CheckLine::Severity::Warning)
                .front()
                .startsWith(QStringLiteral("пароль администратора не задан")));
}

void TestNewGame::marketSoundInAnyOrder() {
    // A quantity moves by (1 ± rate), a price by (1 ∓ rate · elasticity): each step keeps a value above zero
    // whatever came before when its factor is above zero, so no order of the draw can bring one to nothing.
    for (const WorldEvent& event : EventCatalogue::Standard().Rows())
        for (const Adjustment& adjustment : event.adjustments) {
            // Goods are numbered from 1 and the array from 0, so good 1 is element 0.
            const NewGame::Good& good = NewGame::kMarket[static_cast<std::size_t>(Index(adjustment.good)) - 1];
            const bool raise = adjustment.direction == Raise;
            // For a rate of 0.2 and an elasticity of 2, a raise multiplies the quantity by 1.2 and
            // the price by 1 − 0.4 = 0.6. An elasticity of 5 would make the price factor 0, and a
            // lowering at a rate of 1 the quantity factor 0; both fail below.
            const double quantityFactor = raise ? 1 + adjustment.rate : 1 - adjustment.rate;
            const double priceFactor =
                raise ? 1 - adjustment.rate * good.elasticity : 1 + adjustment.rate * good.elasticity;
            QVERIFY2(quantityFactor > 0 && priceFactor > 0,
                     qPrintable(QStringLiteral("event %1, %2").arg(event.number).arg(ResourceName(adjustment.good))));
        }
    // A factor above zero keeps a value above zero only if it starts there, so the starting values
    // are checked as well. An elasticity of 0 is allowed: the price then does not move.
    for (const NewGame::Good& good : NewGame::kMarket)
        QVERIFY(good.quantity > 0 && good.price > 0 && good.elasticity >= 0);
    for (double value : NewGame::kStartingQuantities)
        QVERIFY(value > 0);
}

void TestNewGame::refusesFolderNotEmpty() {
    QTemporaryDir top;
    // A hidden file, so the refusal must count what an ordinary listing leaves out.
    WriteAll(top.filePath(QStringLiteral(".keep")), "mine");
    const auto before = Files(top.path());
    try {
        NewGame::Make({top.path(), {}, {}, false});
        QFAIL("a folder that holds a file was taken");
    } catch (const PlatformError& error) {
        QCOMPARE(error.Number(), ENOTEMPTY);
        QCOMPARE(error.Text(), QStringLiteral("папка %1 не пуста: новая игра создаётся в новой или пустой папке, чтобы "
                                              "ни один файл не был перезаписан.")
                                   .arg(top.path()));
    }
    QCOMPARE(Files(top.path()), before);
    // Files does not show empty folders, so the entries are counted too: a work or z folder left
    // behind would make more than one.
    QCOMPARE(QDir(top.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    // A file in the folder's place is refused as well.
    try {
        NewGame::Make({top.filePath(QStringLiteral(".keep")), {}, {}, false});
        QFAIL("a file was taken for a folder");
    } catch (const PlatformError& error) {
        // A plain file has its own number, ENOTDIR, so a caller can tell it from a folder that is
        // not empty.
        QCOMPARE(error.Number(), ENOTDIR);
    }
    QCOMPARE(Files(top.path()), before);
}

// On a share already in use, each market file is considered by itself: the ones found stay byte
// for byte and are reported in kept, and the missing ones are written.
void TestNewGame::driveZWritesOnlyWhatIsMissing() {
    QTemporaryDir top;
    QTemporaryDir share;
    // The exchange's programs keep the prices here; a team is registered already; a link stands for the news.
    QDir().mkpath(share.filePath(BelowDrive(GameFacts::kTeamFolder)));
    // A filling that no new market has, so an overwritten price file could not pass for the old
    // one.
    const QByteArray exchange(152, '\x11');
    WriteAll(share.filePath(BelowDrive(GameFacts::kPriceFile)), exchange);
    WriteAll(share.filePath(BelowDrive(GameFacts::kTeamFolder) + QStringLiteral("/Бета")), QByteArray(161, '\x22'));
    // The link stands in the place of the elasticities, and its target does not exist. Writing
    // through it would create "outside", which is looked for below.
    QVERIFY(
        QFile::link(top.filePath(QStringLiteral("outside")), share.filePath(BelowDrive(GameFacts::kElasticityFile))));
    const auto before = Files(share.path());

    const NewGame::Made made = NewGame::Make({top.filePath(QStringLiteral("game")), share.path(), {}, false});
    QCOMPARE(made.driveZ, share.path());
    // An existing link counts as a file found: it is listed as kept and not replaced.
    QCOMPARE(made.kept, (QStringList{share.filePath(BelowDrive(GameFacts::kPriceFile)),
                                     share.filePath(BelowDrive(GameFacts::kElasticityFile))}));
    for (auto it = before.begin(); it != before.end(); ++it)
        QCOMPARE(ReadAll(it.key()), it.value());
    QVERIFY(QFileInfo(share.filePath(BelowDrive(GameFacts::kElasticityFile))).isSymLink());
    QVERIFY(!QFileInfo::exists(top.filePath(QStringLiteral("outside"))));
    // The one market file that was missing is written in full.
    QCOMPARE(ReadAll(share.filePath(BelowDrive(GameFacts::kQuantityFile))).size(), 152);
    // With a share given, no z folder of the game's own is made.
    QVERIFY(!QFileInfo::exists(top.filePath(QStringLiteral("game/z"))));
    QCOMPARE(QDir(made.driveC + QStringLiteral("/sobyt")).entryList(QDir::Files).size(), 28);
}

void TestNewGame::driveZMustBeAFolder() {
    QTemporaryDir top;
    try {
        NewGame::Make({top.filePath(QStringLiteral("game")), top.filePath(QStringLiteral("no-share")), {}, false});
        QFAIL("a missing share was taken");
    } catch (const PlatformError& error) {
        QCOMPARE(error.Number(), ENOTDIR);
        QVERIFY(error.Text().contains(QStringLiteral("--drive-z")));
    }
    // The share is refused without leaving a game folder behind, so the command can be repeated
    // with the right path.
    QVERIFY(!QFileInfo::exists(top.filePath(QStringLiteral("game"))));
}

void TestNewGame::settingsWrittenOnlyWhenNone() {
    const QString path = Settings::FilePath();
    // The path is that of this test process itself, and the test holds only if no settings are
    // there at the start.
    QVERIFY(!QFileInfo::exists(path));
    // Removes the file when the test returns, also early from a failed check. Left behind, it
    // would make WriteSettingsIfNone refuse in the next test.
    struct Gone {
        QString path;
        ~Gone() { QFile::remove(path); }
    } gone{path};
    QVERIFY(NewGame::WriteSettingsIfNone("[General]\nDriveZ=/srv/z\n"));
    QCOMPARE(ReadAll(path), QByteArray("[General]\nDriveZ=/srv/z\n"));
    // False says that settings were there already; the next line shows that the first text was not
    // touched.
    QVERIFY(!NewGame::WriteSettingsIfNone("[General]\nDriveZ=/elsewhere\n"));
    QCOMPARE(ReadAll(path), QByteArray("[General]\nDriveZ=/srv/z\n"));
}

void TestNewGame::settingsReadBackWithOddPaths() {
    QTemporaryDir top;
    // A comma would make a list and a semicolon a comment of a value that is not quoted.
    const NewGame::Made made = NewGame::Make({top.filePath(QStringLiteral("игра, 7Б; \"вторник\"")), {}, {}, false});
    const QString path = Settings::FilePath();
    struct Gone {
        QString path;
        ~Gone() { QFile::remove(path); }
    } gone{path};
    QVERIFY(NewGame::WriteSettingsIfNone(NewGame::SettingsText(made)));
    QCOMPARE(Settings::Value(Settings::kDriveZ), std::optional<QString>(made.driveZ));
    QCOMPARE(Settings::Value(Settings::kDriveC), std::optional<QString>(made.driveC));
    QCOMPARE(Settings::Value(Settings::kWorkDir), std::optional<QString>(made.work));
    QCOMPARE(Settings::Value(Settings::kAdminLogin), std::optional<QString>(QStringLiteral("admin")));
    for (const char* key : {Settings::kDriveZ, Settings::kDriveC, Settings::kWorkDir})
        QVERIFY2(Settings::Problem(key).isEmpty(), qPrintable(Settings::Problem(key)));
    // The root and home folders are offered besides, and the folder from the settings must still
    // be the one chosen.
    const Settings::WorkDir chosen = Settings::ChooseWorkDir({}, QStringLiteral("/"), QDir::homePath());
    QCOMPARE(chosen.path, made.work);
    QVERIFY(chosen.problem.isEmpty());
}

// The disk fills up while the game is being written into a folder that existed before. The test
// looks at the files that remain, however many there are, and asks that each be complete.
void TestNewGame::fullDiskLeavesNoHalfFile() {
    QTemporaryDir top;
    const QString dir = top.filePath(QStringLiteral("game"));
    QDir().mkpath(dir);
    // The size is in KiB: 16 of them make four pages of 4 KiB.
    if (!MountSmallFileSystem(dir, 16))
        QSKIP("mounting a small file system needs root");
    // Four pages: room for a few of the game's files, not for all 32.
    bool failed = false;
    try {
        // The mount point exists already, and the last argument is true here, unlike in the tests
        // that start from no folder.
        NewGame::Make({dir, {}, {}, true});
    } catch (const PlatformError& error) {
        failed = true;
        QCOMPARE(error.Number(), ENOSPC);
    }
    // Checked outside the try block: a Make that returned normally would otherwise end the test
    // without a word.
    QVERIFY(failed);
    // Whatever was written is whole: no file that a console or a station would read short.
    const auto files = Files(dir);
    for (auto it = files.begin(); it != files.end(); ++it) {
        // A complete file has one of three forms: 152 bytes of market or starting quantities, a
        // script from its first line to a final newline, or the drive's note with its newline. A
        // script or note cut short would lack the newline at its end.
        QVERIFY2(it.value().size() == 152 || (it.value().startsWith("#!/bin/sh") && it.value().endsWith("\n")) ||
                     (it.key().endsWith(QStringLiteral("/start-market/drive-z")) && it.value().endsWith("\n")),
                 qPrintable(it.key()));
        QVERIFY(it.value().size() > 0);
    }
}

void TestNewGame::fullDiskTakesBackWhatItMade() {
    QTemporaryDir top;
    // Here the small disk is the parent folder and the game's folder does not exist yet, so after
    // the failure it has to be gone altogether.
    const QString disk = top.filePath(QStringLiteral("disk"));
    if (!MountSmallFileSystem(disk, 16))
        QSKIP("mounting a small file system needs root");
    const QString dir = disk + QStringLiteral("/game");
    // The settings lie outside the small disk, so their absence after the failure cannot be put
    // down to the lack of room.
    const QString config = top.filePath(QStringLiteral("config"));
    try {
        NewGame::Make({dir, {}, {}, false});
        QFAIL("a whole game fitted in four pages");
    } catch (const PlatformError& error) {
        QCOMPARE(error.Number(), ENOSPC);
        // Only the beginning and the end are compared: which file meets the full disk first is
        // left open.
        QVERIFY2(error.Text().startsWith(QStringLiteral("не удалось ")), qPrintable(error.Text()));
        QVERIFY2(error.Text().endsWith(QStringLiteral("Папка игры не создана: всё, что эта команда успела создать, "
                                                      "удалено.")),
                 qPrintable(error.Text()));
    }
    QVERIFY(!QFileInfo::exists(dir));
    QVERIFY(QDir(disk).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

    // The program says it in Russian, writes no settings for a game that is not there, and runs again once there
    // is room.
    Run run = NewGameProgram({dir}, config);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("torvalen-new-game: не удалось ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("Папка игры не создана")), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(dir));
    QVERIFY(!QFileInfo::exists(config));
    // A larger file system is mounted over the same folder, 1024 KiB for the 16 before, and the
    // same command is then repeated with success.
    QVERIFY(MountSmallFileSystem(disk, 1024));
    run = NewGameProgram({dir}, config);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(QDir(dir + QStringLiteral("/c/sobyt")).entryList(QDir::Files).size(), 28);
}

void TestNewGame::settingsNotWrittenStillSaid() {
    QTemporaryDir top;
    const QString config = top.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    // A plain file stands where the settings' folder should be, so that folder cannot be created,
    // not even by root.
    WriteAll(config + QStringLiteral("/torvalen"), "not a folder");
    const QString dir = top.filePath(QStringLiteral("game"));
    const Run run = NewGameProgram({dir}, config);
    // The status is 1 although the game was made, so a script that calls the program learns that a
    // step is left to do.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("папка игры создана, но файл настроек не записан: не удалось создать "
                                             "папку %1/torvalen")
                                  .arg(config)),
             qPrintable(run.err));
    // The settings are printed as well, so the administrator can still put them in place by hand.
    // The game's folder is kept, unlike after a failure in making the game itself.
    QVERIFY2(run.out.contains(QStringLiteral("WorkDir=\"%1/work\"").arg(dir)), qPrintable(run.out));
    QCOMPARE(ReadAll(config + QStringLiteral("/torvalen")), QByteArray("not a folder"));
    QCOMPARE(QDir(dir + QStringLiteral("/c/sobyt")).entryList(QDir::Files).size(), 28);
}

// The word "game" among the arguments stands for the real path, and %1 in the expected text for
// the temporary folder; neither is known until the test runs.
void TestNewGame::oddPlacesRefused_data() {
    QTest::addColumn<QString>("plant"); // what stands at top/game
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    const QStringList game{QStringLiteral("game")};
    QTest::newRow("game a dangling link")
        << "dangling" << game << QStringLiteral("— ссылка на %1/nowhere, которого нет");
    QTest::newRow("game a FIFO") << "fifo" << game << QStringLiteral("— не папка");
    // The empty share is given in both spellings, joined with "=" and as an argument of its own.
    // It must be refused and not taken for an option left out, which would make the game's own z.
    QTest::newRow("--drive-z= empty") << "" << QStringList{QStringLiteral("--drive-z="), QStringLiteral("game")}
                                      << QStringLiteral("после --drive-z нужна папка общего диска, а задана пустая");
    QTest::newRow("--drive-z empty") << ""
                                     << QStringList{QStringLiteral("--drive-z"), QString(), QStringLiteral("game")}
                                     << QStringLiteral("после --drive-z нужна папка общего диска, а задана пустая");
}

// Refused with the reason in Russian; nothing is made, the settings neither.
void TestNewGame::oddPlacesRefused() {
    QFETCH(QString, plant);
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    QTemporaryDir top;
    const QString game = top.filePath(QStringLiteral("game"));
    // A link whose target does not exist. If it were followed, a folder "nowhere" would appear,
    // and the last check looks for that.
    if (plant == QStringLiteral("dangling"))
        QVERIFY(QFile::link(top.filePath(QStringLiteral("nowhere")), game));
    else if (plant == QStringLiteral("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(game).constData(), 0644) == 0);
    // Names only: a FIFO is never read.
    const auto names = [&] {
        return QDir(top.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = names();
    for (QString& argument : arguments)
        if (argument == QStringLiteral("game"))
            argument = game;
    // The configuration folder would lie in top, so the comparison of names below also shows that
    // no settings were written.
    const QString config = top.filePath(QStringLiteral("config"));
    const Run run = NewGameProgram(arguments, config);
    QCOMPARE(run.status, 1);
    // The texts without %1 come back from arg unchanged.
    QVERIFY2(run.err.contains(says.arg(top.path())), qPrintable(run.err));
    QCOMPARE(names(), before);
    QVERIFY(!QFileInfo::exists(top.filePath(QStringLiteral("nowhere"))));
}

void TestNewGame::nameNotInTheSystemsEncoding() {
    QTemporaryDir top;
    const QString config = top.filePath(QStringLiteral("config"));
    // The byte 0xFF is no UTF-8: the shell passes it as it is.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // Fixes the program's encoding as UTF-8 whatever the machine's own is, so that the byte 0xFF
    // is invalid in it.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    // In the shell's text "$0" is the program and "$1" the path, in which printf turns \377 into
    // the single byte. The exec puts the program in the shell's place, so the exit code read below
    // is the program's own.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%b' \"$1\")\""),
                   QStringLiteral(TORVALEN_NEW_GAME), top.path() + QStringLiteral("/\\377 game")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("не в кодировке системы")), qPrintable(err));
    // Neither a folder under a mangled name nor the settings may have been made.
    QVERIFY(QDir(top.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

void TestNewGame::linkAtAnyLevelRefused_data() {
    QTest::addColumn<bool>("share");          // the drive's part goes to an existing folder (--drive-z)
    QTest::addColumn<QStringList>("folders"); // made first, below the game's folder or the share
    QTest::addColumn<QString>("link");        // a link to a folder outside, below the same
    // The rows go down one level at a time, on the share and then in the game's own folder. The
    // folders listed are the link's parents, so the link is the first thing wrong on the way.
    QTest::newRow("share/resource") << true << QStringList() << QStringLiteral("resource");
    QTest::newRow("share/resource/team") << true << QStringList{QStringLiteral("resource")}
                                         << QStringLiteral("resource/team");
    QTest::newRow("work") << false << QStringList() << QStringLiteral("work");
    QTest::newRow("z") << false << QStringList() << QStringLiteral("z");
    QTest::newRow("z/resource") << false << QStringList{QStringLiteral("z")} << QStringLiteral("z/resource");
    QTest::newRow("z/resource/team") << false << QStringList{QStringLiteral("z/resource")}
                                     << QStringLiteral("z/resource/team");
    QTest::newRow("c") << false << QStringList() << QStringLiteral("c");
    QTest::newRow("c/sobyt") << false << QStringList{QStringLiteral("c")} << QStringLiteral("c/sobyt");
}

// A link at any level below the folders the administrator named is refused, naming it, and nothing is written
// through it; what the command made is taken back.
void TestNewGame::linkAtAnyLevelRefused() {
    QFETCH(bool, share);
    QFETCH(QStringList, folders);
    QFETCH(QString, link);
    QTemporaryDir top;
    const QString dir = top.filePath(QStringLiteral("game"));
    const QString shared = top.filePath(QStringLiteral("share"));
    const QString outside = top.filePath(QStringLiteral("outside"));
    // The folder in which the link is planted: the share when one is given, otherwise the game's
    // own, which then exists before the command runs.
    const QString base = share ? shared : dir;
    QVERIFY(QDir().mkpath(outside) && QDir().mkpath(base));
    for (const QString& folder : folders)
        QVERIFY(QDir().mkpath(base + QLatin1Char('/') + folder));
    QVERIFY(QFile::link(outside, base + QLatin1Char('/') + link));
    // Tree and not Files, since folders and links are what matters here: a removed link or an
    // added empty folder has to show.
    const QStringList before = Tree(top.path());
    try {
        // Without a share the game's folder already holds the planted link. The last argument is
        // true then, which lets it past the refusal of a folder that is not empty and on to the
        // link.
        NewGame::Make({dir, share ? shared : QString(), {}, !share});
        QFAIL("a game was made through a link");
    } catch (const PlatformError& error) {
        // The number of a refused link, ELOOP, at whatever level the link stands.
        QCOMPARE(error.Number(), ELOOP);
        QVERIFY2(error.Text().startsWith(LinkRefusalOf(base + QLatin1Char('/') + link)), qPrintable(error.Text()));
        QVERIFY2(error.Text().endsWith(QStringLiteral("Папка игры не создана: всё, что эта команда успела создать, "
                                                      "удалено.")),
                 qPrintable(error.Text()));
    }
    // The link leads to this folder, so anything written through it would be found here.
    QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QStringList after = Tree(top.path());
    // The game's own folder, made by this command, goes again.
    if (share)
        after.removeOne(dir + QLatin1Char('/'));
    QCOMPARE(after, before);
}

// The program as the administrator runs it on a share where a link stands for resource/: refused in Russian, the
// link's target untouched, no game folder and no settings left.
void TestNewGame::programRefusesALinkOnTheShare() {
    QTemporaryDir top;
    const QString share = top.filePath(QStringLiteral("share"));
    const QString elsewhere = top.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(share) && QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, share + QStringLiteral("/resource")));
    const QString dir = top.filePath(QStringLiteral("game"));
    const QString config = top.filePath(QStringLiteral("config"));
    const Run run = NewGameProgram({QStringLiteral("--drive-z"), share, dir}, config);
    QCOMPARE(run.status, 1);
    // The program puts only its own name before the text, and the link named is the one on the
    // share, not its target.
    QVERIFY2(
        run.err.startsWith(QStringLiteral("torvalen-new-game: ") + LinkRefusalOf(share + QStringLiteral("/resource"))),
        qPrintable(run.err));
    QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QVERIFY(!QFileInfo::exists(dir));
    QVERIFY(!QFileInfo::exists(config));
}

void TestNewGame::eachFileOnTheDiskWhenMade() {
    // After a power cut a new game's files must not come back empty: each is synced once written, before the
    // command goes on. No test sees a missing sync by its effect; strace sees the calls, in order.
    QTemporaryDir top;
    // The traced paths are compared with those in written as text, so a link in the temporary
    // folder's own path must be resolved beforehand.
    const QString dir = QDir(top.path()).canonicalPath() + QStringLiteral("/game");
    FileCallTrace trace;
    // Several calls can write to a file. All of them are traced, so a write made after the sync by
    // another of them is not missed.
    if (!trace.Start({QStringLiteral("write"), QStringLiteral("pwrite64"), QStringLiteral("writev"),
                      QStringLiteral("fsync"), QStringLiteral("fdatasync"), QStringLiteral("close")}))
        QSKIP("strace is missing or may not trace this process here");
    const NewGame::Made made = NewGame::Make({dir, {}, {}, false});
    const auto calls = trace.Stop();
    // Makes sure that the loop below has files to go through; with an empty list it would prove
    // nothing.
    QCOMPARE(made.written.size(), 36);
    for (const QString& file : made.written) {
        // Written, then synced, then closed, and never written after the sync.
        QStringList seen;
        // Repeats are folded, so write, write, fsync, close becomes write, sync, close. A write
        // after the sync would give write, sync, write, close and fail.
        for (const auto& [call, path] : calls) {
            const QString what =
                call == QLatin1String("fsync") || call == QLatin1String("fdatasync") ? QStringLiteral("sync") : call;
            // Calls on other files in between are passed over, so only the order within one file
            // is compared.
            if (path == file && (seen.isEmpty() || seen.back() != what))
                seen << what;
        }
        QVERIFY2(seen == (QStringList{QStringLiteral("write"), QStringLiteral("sync"), QStringLiteral("close")}),
                 qPrintable(file + QStringLiteral(": ") + seen.join(QLatin1Char(' '))));
    }
}

// Takes the program through an administrator's first day: version and help, wrong arguments, a new
// game, the same command again, and then the monitor's check with the settings just written.
void TestNewGame::program() {
    QTemporaryDir top;
    const QString config = top.filePath(QStringLiteral("config"));
    Run run = NewGameProgram({QStringLiteral("--version")}, config);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("torvalen-new-game " TORVALEN_VERSION "\n"));
    run = NewGameProgram({QStringLiteral("--help")}, config);
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains(QStringLiteral("--drive-z")));
    // An unknown option is refused with a pointer to --help, even though a folder is given with
    // it.
    run = NewGameProgram({QStringLiteral("--frobnicate"), top.filePath(QStringLiteral("g"))}, config);
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains(QStringLiteral("--help")));
    run = NewGameProgram({}, config);
    QCOMPARE(run.status, 1);
    // None of the four runs so far had a game to make, so none may have left a configuration
    // folder.
    QVERIFY(!QFileInfo::exists(config));

    const QString dir = top.filePath(QStringLiteral("game"));
    run = NewGameProgram({dir}, config);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("Записан файл настроек %1/torvalen/console.ini.").arg(config)));
    const QByteArray settings = ReadAll(config + QStringLiteral("/torvalen/console.ini"));
    // The whole file is compared, with each value in quotes, so an added or reordered key would
    // fail too.
    QCOMPARE(settings, QByteArray("[General]\nDriveZ=\"" + dir.toUtf8() + "/z\"\nDriveC=\"" + dir.toUtf8() +
                                  "/c\"\nWorkDir=\"" + dir.toUtf8() + "/work\"\nAdminLogin=\"admin\"\n"));

    // Again into the same folder: refused, with a Russian message, and nothing changes.
    const auto before = Files(top.path());
    run = NewGameProgram({dir}, config);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("не пуста")), qPrintable(run.err));
    QCOMPARE(Files(top.path()), before);

    // The monitor's check, with those settings, from a folder that is not the game's: only the teams are missing.
    QProcess monitor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    monitor.setProcessEnvironment(environment);
    // The monitor starts outside the game's folder, so it can find work only through WorkDir in
    // the settings.
    monitor.setWorkingDirectory(top.path());
    monitor.start(QStringLiteral(TORVALEN_MONITOR), {QStringLiteral("--check")});
    QVERIFY(monitor.waitForFinished(60000));
    const QString report = QString::fromUtf8(monitor.readAllStandardOutput());
    // The exit code is 1 because of that one error, and the count in the next line shows that
    // there is no second.
    QCOMPARE(monitor.exitCode(), 1);
    QCOMPARE(report.count(QStringLiteral("ОШИБКА:")), 1);
    QVERIFY2(report.contains(QStringLiteral("ОШИБКА: не зарегистрировано ни одной команды")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("проверяется рабочий каталог консоли %1/work (параметр WorkDir в файле "
                                            "настроек %2/torvalen/console.ini).")
                                 .arg(dir, config)),
             qPrintable(report));
}

void TestNewGame::programLeavesSettingsAlone() {
    QTemporaryDir top;
    const QString config = top.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/torvalen"));
    // The text differs from what the program would write in both keys, and two keys are missing,
    // so replacing, merging or completing it would all show.
    const QByteArray mine = "[General]\nDriveZ=/mnt/share\nAdminLogin=teacher\n";
    WriteAll(config + QStringLiteral("/torvalen/console.ini"), mine);
    const QString dir = top.filePath(QStringLiteral("game"));
    const Run run = NewGameProgram({dir}, config);
    QCOMPARE(run.status, 0);
    QCOMPARE(ReadAll(config + QStringLiteral("/torvalen/console.ini")), mine);
    QVERIFY2(run.out.contains(QStringLiteral("уже есть, в нём ничего не изменено")), qPrintable(run.out));
    // The lines for the new game are still printed, since the file that was left alone does not
    // name it.
    QVERIFY(run.out.contains(QStringLiteral("WorkDir=\"%1/work\"").arg(dir)));
}

namespace {

// A game folder after a lesson: every market file moved (one grown past its copy), headlines on the board, a team, and
// the exchange's ledger with its log.
// Every entry below `folder`: a regular file by its bytes, anything else by its kind, never opened (a FIFO would hold
// the test).
QMap<QString, QByteArray> Snapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The link is asked about first, since isDir and isFile answer for its target. What is
        // left at the end, such as a FIFO, is only named.
        entries.insert(info.filePath(), info.isSymLink() ? "link to " + info.symLinkTarget().toUtf8()
                                        : info.isDir()   ? QByteArray("folder")
                                        : info.isFile()  ? ReadAll(info.filePath())
                                                         : QByteArray("other"));
    }
    return entries;
}

// Keeps what the tests of the next lesson compare with: the folders made and the market as it was
// before the lesson changed it.
struct Played {
    QString dir;
    NewGame::Made made;
    QMap<QString, QByteArray> start; // the market files as the new game wrote them
};

// Makes a real game and then changes it as a lesson would. The starting bytes are read first,
// because the writes that follow replace them on the drive.
Played PlayedGame(const QString& dir) {
    Played played{dir, NewGame::Make({dir, {}, {}, false}), {}};
    const QString z = played.made.driveZ;
    for (const QString& file : {GameFacts::kQuantityFile, GameFacts::kPriceFile, GameFacts::kElasticityFile})
        played.start.insert(file, ReadAll(OnDrive(z, file)));
    // Petrol sold down to 4000 at 50,5; grain's price to 13; and the elasticities' file longer than it was.
    WriteAll(OnDrive(z, GameFacts::kQuantityFile), With(played.start[GameFacts::kQuantityFile], StockOffset(1), 4000));
    WriteAll(OnDrive(z, GameFacts::kPriceFile),
             With(With(played.start[GameFacts::kPriceFile], StockOffset(1), 50.5), StockOffset(2), 13));
    // The tail has 19 bytes, so the file grows from 152 to 171, the numbers that the next lesson
    // later reports.
    WriteAll(OnDrive(z, GameFacts::kElasticityFile),
             With(played.start[GameFacts::kElasticityFile], StockOffset(16), 9) + QByteArray("tail of an exchange"));
    // The board takes 4500 bytes. Its beginning is filled so that there is something to clear, and
    // bytes are added after it that the clearing must leave alone.
    QByteArray board(4500, '\0');
    board.replace(0, 6, "\xcd\xe5\xf4\xf2\xfc ");
    WriteAll(OnDrive(z, GameFacts::kNewsBoardFile), board + "past the board");
    WriteAll(OnDrive(z, GameFacts::kTeamFolder) + QStringLiteral("/Альфа"), QByteArray(161, '\x22'));
    WriteAll(played.made.work + QStringLiteral("/exchange.sqlite"), "ledger");
    // SQLite looks for its log under the database's name with "-wal" added, so the two files
    // belong together and have to be moved together.
    WriteAll(played.made.work + QStringLiteral("/exchange.sqlite-wal"), "log");
    return played;
}

} // namespace

void TestNewGame::startingMarketKept() {
    // Made on a share whose exchange keeps its own prices: the copy holds what was found, the others what was written.
    QTemporaryDir top;
    QTemporaryDir share;
    QDir().mkpath(share.filePath(BelowDrive(GameFacts::kTeamFolder)));
    // Longer than the 152 bytes of a new price file, so a copy cut to that size would fail the
    // comparison.
    const QByteArray exchange = QByteArray(152, '\x11') + "longer";
    WriteAll(share.filePath(BelowDrive(GameFacts::kPriceFile)), exchange);
    const NewGame::Made made = NewGame::Make({top.filePath(QStringLiteral("game")), share.path(), {}, false});
    const QString kept = made.work + QStringLiteral("/start-market/");
    QCOMPARE(ReadAll(kept + QStringLiteral("rfefsfcen")), exchange);
    // Petrol's 5000 (0x40B3880000000000) at byte 9 of the quantities.
    QCOMPARE(ReadAll(kept + QStringLiteral("rfefsfbir")).mid(9, 8).toHex(), QByteArray("000000000088b340"));
    QCOMPARE(ReadAll(kept + QStringLiteral("rfefsfel")),
             ReadAll(share.filePath(BelowDrive(GameFacts::kElasticityFile))));
    // The note holds the drive's path and a newline. NextLesson is given only the game's folder,
    // so the drive has to be found from what is kept there.
    QCOMPARE(ReadAll(kept + QStringLiteral("drive-z")), share.path().toUtf8() + '\n');
    // The copies belong to the game's work folder, and the share gets none of them, neither at its
    // top nor in resource.
    QVERIFY(!QFileInfo::exists(share.filePath(QStringLiteral("start-market"))));
    QVERIFY(!QFileInfo::exists(share.filePath(QStringLiteral("resource/start-market"))));
}

void TestNewGame::nextLessonRestoresTheMarket() {
    QTemporaryDir top;
    const Played played = PlayedGame(top.filePath(QStringLiteral("game")));
    const QString z = played.made.driveZ;
    // Only the game's folder is passed. The drive that comes back must be the one the game was
    // made with.
    const NewGame::Restored done = NewGame::NextLesson(played.dir);
    QCOMPARE(done.driveZ, z);
    QCOMPARE(ReadAll(OnDrive(z, GameFacts::kQuantityFile)), played.start[GameFacts::kQuantityFile]);
    QCOMPARE(ReadAll(OnDrive(z, GameFacts::kPriceFile)), played.start[GameFacts::kPriceFile]);
    // Never shortened: the copy's 152 bytes, then what the exchange had written after them.
    QCOMPARE(ReadAll(OnDrive(z, GameFacts::kElasticityFile)),
             played.start[GameFacts::kElasticityFile] + QByteArray("tail of an exchange"));
    // Only the elasticities had grown, so one line is expected: 152 bytes put back out of 171.
    QCOMPARE(done.longer.size(), 1);
    QVERIFY2(done.longer.front().contains(QStringLiteral("первые 152 из 171 байт")), qPrintable(done.longer.front()));
    // The board's 4500 bytes are zero again, and what followed them is kept, as with the longer
    // market file.
    QCOMPARE(ReadAll(OnDrive(z, GameFacts::kNewsBoardFile)), QByteArray(4500, '\0') + "past the board");
    // The ledger and its log moved aside together under one dated name; the exchange starts a new one.
    QVERIFY(!QFileInfo::exists(played.made.work + QStringLiteral("/exchange.sqlite")));
    QVERIFY(!QFileInfo::exists(played.made.work + QStringLiteral("/exchange.sqlite-wal")));
    // The pattern matches both moved files. The listing is by name, and a name comes before the
    // same name with "-wal" added, so the first is the ledger.
    const QStringList aside = QDir(played.made.work).entryList({QStringLiteral("exchange.sqlite.*")}, QDir::Files);
    QCOMPARE(aside.size(), 2);
    QVERIFY2(
        aside.front().contains(QRegularExpression(QStringLiteral("^exchange\\.sqlite\\.\\d{4}-\\d\\d-\\d\\d-\\d{6}$"))),
        qPrintable(aside.front()));
    QCOMPARE(ReadAll(played.made.work + QLatin1Char('/') + aside.front()), QByteArray("ledger"));
    // The log must carry the ledger's new name with "-wal" after it, or SQLite would not find it
    // when the old ledger is opened.
    QCOMPARE(ReadAll(played.made.work + QLatin1Char('/') + aside.front() + QStringLiteral("-wal")), QByteArray("log"));
    QCOMPARE(done.ledgerMoved.size(), 2);
    // The teams stay for the console's own reset to remove.
    QCOMPARE(done.teams, 1);
    QVERIFY(QFileInfo::exists(OnDrive(z, GameFacts::kTeamFolder) + QStringLiteral("/Альфа")));

    // The check finds the market at its start again.
    const std::vector<CheckLine> lines = RunPreGameCheck(InputsFor(played.made));
    // The check compares the drive with the market kept at the start, so this confirms the result
    // by a second way than reading the files.
    QVERIFY(Lines(lines, CheckLine::Severity::Ok).filter(QStringLiteral("рынок на общем диске — стартовый")).size() ==
            1);
}

void TestNewGame::nextLessonRefusedWhileLocked_data() {
    // The lock's range is passed as a plain int and turned back into the enumeration in the test.
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("says");
    QTest::newRow("a console plays") << int(DriveLock::Range::Game) << QStringLiteral("идёт игра: её играет консоль");
    QTest::newRow("an exchange runs") << int(DriveLock::Range::Exchange) << QStringLiteral("работает биржа класса");
}

void TestNewGame::nextLessonRefusedWhileLocked() {
    QFETCH(int, range);
    QFETCH(QString, says);
    QTemporaryDir top;
    const Played played = PlayedGame(top.filePath(QStringLiteral("game")));
    // Another opening of the drive's lock file, as the console's or the exchange's own.
    DriveLock other(Drives(played.made.driveZ, QString()).File(GameFacts::kGameLockFile));
    QCOMPARE(other.TakeRange(DriveLock::Range(range)), DriveLock::Result::Taken);
    // Taken after the lock, since taking it may create the lock file, which would otherwise look
    // like a change.
    const auto before = Snapshot(top.path());
    try {
        NewGame::NextLesson(played.dir);
        QFAIL("the next lesson was prepared under a running game");
    } catch (const PlatformError& error) {
        // The number is EBUSY for both holders; only the text tells a console's game from a
        // running exchange.
        QCOMPARE(error.Number(), EBUSY);
        QVERIFY2(error.Text().contains(says), qPrintable(error.Text()));
        QVERIFY2(error.Text().endsWith(QStringLiteral("Ничего не изменено: файлы рынка, доска новостей и книга сделок "
                                                      "биржи остались как были.")),
                 qPrintable(error.Text()));
    }
    QCOMPARE(Snapshot(top.path()), before);
}

// Each row gives what to plant, the expected errno number and a piece of the text that names the
// file or the reason.
void TestNewGame::nextLessonFileFaults_data() {
    QTest::addColumn<QString>("plant");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("says");
    QTest::newRow("a link for the prices") << "link prices" << ELOOP << QStringLiteral("Символическая ссылка");
    QTest::newRow("a folder for the board") << "folder board" << EISDIR << QStringLiteral("/resource/news");
    QTest::newRow("a FIFO for the board") << "fifo board" << EINVAL << QStringLiteral("Это не обычный файл");
    QTest::newRow("a link for the ledger") << "link ledger" << ELOOP << QStringLiteral("exchange.sqlite");
    QTest::newRow("a link for the kept copy") << "link copy" << ELOOP << QStringLiteral("start-market/rfefsfel");
    QTest::newRow("no kept copy") << "no copy" << ENOENT << QStringLiteral("нет копии стартового рынка");
    QTest::newRow("no permission") << "read-only" << EACCES << QStringLiteral("rfefsfbir");
}

// Each refused in Russian before anything is written: every file as it was.
void TestNewGame::nextLessonFileFaults() {
    QFETCH(QString, plant);
    QFETCH(int, number);
    QFETCH(QString, says);
    QTemporaryDir top;
    const Played played = PlayedGame(top.filePath(QStringLiteral("game")));
    const QString z = played.made.driveZ;
    const QString outside = top.filePath(QStringLiteral("outside"));
    // The links lead to this file. Its contents are compared at the end, so writing through a link
    // would be noticed.
    WriteAll(outside, "not the game's");
    // Removes what stands at the path so that a link, folder or FIFO can take its place, and
    // returns the path for use in the same expression. A file that is not there is no error.
    const auto replace = [](const QString& path) {
        QFile::remove(path);
        return path;
    };
    if (plant == QStringLiteral("link prices"))
        QVERIFY(QFile::link(outside, replace(OnDrive(z, GameFacts::kPriceFile))));
    else if (plant == QStringLiteral("folder board"))
        QVERIFY(QDir().mkdir(replace(OnDrive(z, GameFacts::kNewsBoardFile))));
    else if (plant == QStringLiteral("fifo board"))
        QVERIFY(::mkfifo(QFile::encodeName(replace(OnDrive(z, GameFacts::kNewsBoardFile))).constData(), 0666) == 0);
    else if (plant == QStringLiteral("link ledger"))
        QVERIFY(QFile::link(outside, replace(played.made.work + QStringLiteral("/exchange.sqlite-wal"))));
    else if (plant == QStringLiteral("link copy"))
        QVERIFY(QFile::link(outside, replace(played.made.work + QStringLiteral("/start-market/rfefsfel"))));
    else if (plant == QStringLiteral("no copy"))
        QVERIFY(QDir(played.made.work + QStringLiteral("/start-market")).removeRecursively());
    // Taken after the planting, so the planted thing itself must also be left as it is.
    const auto before = Snapshot(top.path());
    const bool asNobody = plant == QStringLiteral("read-only");
    if (asNobody) {
        // Another account, which may read the game and write none of it.
        QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
        if (::geteuid() != 0)
            QSKIP("changing to another account needs root");
        // Only the effective user changes. The real one stays root, which allows the way back
        // after the call.
        QCOMPARE(::seteuid(65534), 0);
    }
    // The outcome is stored and compared later, because a failed check returns at once and would
    // leave the process under the other account. A 0 left here means that nothing was thrown.
    int thrown = 0;
    QString text;
    try {
        NewGame::NextLesson(played.dir);
    } catch (const PlatformError& error) {
        thrown = error.Number();
        text = error.Text();
    }
    // Root again before anything is compared, and before the temporary folder is removed.
    if (asNobody)
        QCOMPARE(::seteuid(0), 0);
    QCOMPARE(thrown, number);
    QVERIFY2(text.contains(says), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("остались как были.")), qPrintable(text));
    QCOMPARE(Snapshot(top.path()), before);
    QCOMPARE(ReadAll(outside), QByteArray("not the game's"));
}

// Unlike the faults found before writing, this one comes in the middle: some market files have
// been restored already when the disk is full, and they must go back to their contents from before
// the call.
void TestNewGame::nextLessonFullDiskTakesBack() {
    QTemporaryDir top;
    const QString share = top.filePath(QStringLiteral("share"));
    // Only the share is on the small disk. The game's folder with its kept copies lies outside, so
    // the large copy below can be written.
    if (!MountSmallFileSystem(share, 64))
        QSKIP("mounting a small file system needs root");
    QDir().mkpath(share + QStringLiteral("/resource/team"));
    const NewGame::Made made = NewGame::Make({top.filePath(QStringLiteral("game")), share, {}, false});
    // The last file's copy larger than the room left: the first two are written, then taken back.
    WriteAll(OnDrive(share, GameFacts::kQuantityFile), QByteArray(152, '\x33'));
    WriteAll(OnDrive(share, GameFacts::kPriceFile), QByteArray(152, '\x44'));
    WriteAll(made.work + QStringLiteral("/exchange.sqlite"), "ledger");
    // The copy has 256 KiB for a disk of 64, so it cannot fit whatever else is freed.
    WriteAll(made.work + QStringLiteral("/start-market/rfefsfel"), QByteArray(256 * 1024, '\x55'));
    const auto before = Snapshot(top.path());
    try {
        NewGame::NextLesson(top.filePath(QStringLiteral("game")));
        QFAIL("a quarter of a mebibyte fitted in 64 KiB");
    } catch (const PlatformError& error) {
        QCOMPARE(error.Number(), ENOSPC);
        QVERIFY2(error.Text().contains(QStringLiteral("rfefsfel")), qPrintable(error.Text()));
    }
    // The drive's lock file is made by the lock taken, as by every console's game; it is no file of the game.
    QMap<QString, QByteArray> after = Snapshot(top.path());
    after.remove(OnDrive(share, GameFacts::kGameLockFile));
    QCOMPARE(after, before);
    // The file that met the full disk has its old size again, with nothing left of the part that
    // did fit.
    QCOMPARE(QFileInfo(OnDrive(share, GameFacts::kElasticityFile)).size(), 152);
}

// The same restoring through the command line: a missing folder is refused, and a full run names
// each file it put back and what else it did.
void TestNewGame::nextLessonProgram() {
    QTemporaryDir top;
    const QString config = top.filePath(QStringLiteral("config"));
    const Played played = PlayedGame(top.filePath(QStringLiteral("game")));
    Run run = NewGameProgram({QStringLiteral("--next-lesson")}, config);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("после --next-lesson укажите одну папку игры")), qPrintable(run.err));
    run = NewGameProgram({QStringLiteral("--next-lesson"), played.dir}, config);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    for (const QString& file : {GameFacts::kQuantityFile, GameFacts::kPriceFile, GameFacts::kElasticityFile})
        QVERIFY2(
            run.out.contains(
                QStringLiteral("файл рынка возвращён к стартовому рынку: %1").arg(OnDrive(played.made.driveZ, file))),
            qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("доска новостей очищена")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("книга сделок биржи отложена")), qPrintable(run.out));
    // The teams are not removed by this command, so its output points to the console's own reset
    // for them.
    QVERIFY2(run.out.contains(QStringLiteral("«Обнуление файла команд»")), qPrintable(run.out));
    // The messages alone would not prove the work, so one market file is compared with its
    // starting bytes as well.
    QCOMPARE(ReadAll(OnDrive(played.made.driveZ, GameFacts::kPriceFile)), played.start[GameFacts::kPriceFile]);
}

QTEST_MAIN(TestNewGame)
#include "tst_newgame.moc"

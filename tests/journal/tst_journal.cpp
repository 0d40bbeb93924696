// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ConsoleSupport.h"

#include "files/SlotFile.h"
#include "game/EventCatalogue.h"
#include "generator/ContinueForm.h"
#include "generator/Form11.h"
#include "generator/Form12.h"
#include "generator/Form7.h"
#include "generator/IntervalTimer.h"
#include "journal/JournalReader.h"
#include "journal/JournalSchema.h"
#include "journal/SqliteJournal.h"
#include "monitor/Debrief.h"
#include "monitor/MonitorModel.h"
#include "monitor/check/PreGameCheck.h"
#include "platform/Cp1251.h"
#include "platform/DriveLock.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const QString kJournal = QStringLiteral("journal.sqlite");

// Plants what stands at the journal's place; its argument is a file beside it that a planted link points to.
using PlantJournal = std::function<bool(const QString&)>;

struct Files {
    QByteArray news, quantities, prices, elasticities;
    bool operator==(const Files&) const = default;
};

Files Read(const TempGame& game) {
    return {ReadAll(game.File(GameFacts::kNewsBoardFile)), ReadAll(game.File(GameFacts::kQuantityFile)),
            ReadAll(game.File(GameFacts::kPriceFile)), ReadAll(game.File(GameFacts::kElasticityFile))};
}

// An uninterrupted run of the same draw, without a journal: what the teams must see in the end.
Files Reference(const QList<int>& order) {
    TempGame game;
    SeedMarket(game);
    TestConsole t(game);
    for (int n : order)
        t.random.Draw({n});
    StartRun(t);
    return Read(game);
}

} // namespace

Q_DECLARE_METATYPE(PlantJournal)

namespace {

// The journal of a game continued in SQLite's rollback mode holds its whole second run: 26 steps done, completed.
bool ContinuedInRollbackModeToItsEnd() {
    ScratchJournal db(kJournal);
    return db.Value(QStringLiteral("PRAGMA journal_mode")).toString() == QStringLiteral("delete") &&
           db.Value(QStringLiteral("SELECT count(*) FROM event WHERE market_done IS NOT NULL")) == QVariant(26) &&
           db.Row(QStringLiteral("SELECT outcome, continuable FROM run WHERE id = 2")) ==
               (QVariantList{QStringLiteral("completed"), 1});
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void recordsAWholeRun();
    void continuesWhereItStopped_data();
    void continuesWhereItStopped();
    void newGameAbandonsTheOld();
    void newGameOnAHeldDriveKeepsTheOldGame();
    void oddGameLockComesBeforeTheQuestion();
    void unusableJournalNeverStopsTheGame_data();
    void unusableJournalNeverStopsTheGame();
    void emptyFileIsANewJournal();
    void liveConsoleKeepsItsGame();
    void failedWriteIsSaidOnceAndTheGameGoesOn();
    void readBackAsAnotherProgram();
    void readBackALiveGame();
    void twoConsolesAnswerOneQuestion();
    void lateAnswerOnAFinishedGameChangesNothing();
    void answersAtTheSameMomentPlayOneGame();
    void answerAfterAnotherConsoleWentOnIsRefused();
    void refusedBoxKeepsTheQuestion();
    void hookThatFailedToStartRunsWhenContinued();
    void handEditedJournalIsNotOffered_data();
    void handEditedJournalIsNotOffered();
    void offerStatusAndCheckAgree_data();
    void offerStatusAndCheckAgree();
    void notOfferedGameStartsANewOneAndSaysWhy();
    void followerEqualsAFullReadAtEveryStage();
    void secondConsoleOnTheSameDriveIsRefused();
    void lockedJournalNeverStallsTheGame();
    void endIsRecordedOnceTheJournalIsFree();
    void fullDiskNeverBlocksTheStart();
    void gameLockOfADeadConsoleIsTakenOver();
    void oddGameLockStopsTheGame_data();
    void oddGameLockStopsTheGame();
    void emptyJournalLockOfADeadConsoleIsTakenOver();
    void journalLockOfALiveConsoleIsKept_data();
    void journalLockOfALiveConsoleIsKept();
    void journalBusyAtOpenIsTriedAgainNextGame();
    void locksOfANumberAnotherProgramTookAreNoConsole();
    void unreadableJournalIsSaidBeforeTheGame_data();
    void unreadableJournalIsSaidBeforeTheGame();
    void readersHoldNothingBetweenLooksInRollbackMode();
    void gameInRollbackModeWithTheMonitorBeside();
    void versionOneGameIsMigratedAndContinued();
    void followerKeepsOneConnectionWhileAConsolePlays();
    void followerOpensAgainWhenTheJournalChanges_data();
    void followerOpensAgainWhenTheJournalChanges();
    void followerReadsAJournalMadeAgainInItsPlace_data();
    void followerReadsAJournalMadeAgainInItsPlace();
    void keptConnectionMeetsALinkAsAFullReadDoes_data();
    void keptConnectionMeetsALinkAsAFullReadDoes();
    void keptConnectionHoldsNothingBetweenLooksInRollbackMode();
    void keptConnectionReadsOnlyWhatCanHaveChanged();
    void journalFileAloneHoldsAGameTheMonitorWatched();
    void plantedCodeIsRefusedAndNeverRuns_data();
    void plantedCodeIsRefusedAndNeverRuns();
    void connectionRunsNothingPlanted_data();
    void connectionRunsNothingPlanted();
    void fifoBesideAJournalIsRefusedAtOnce_data();
    void fifoBesideAJournalIsRefusedAtOnce();
    void fifoAtTheLocksRemovalWhenTheAnswerComesIsRefused();
    void onlyTheCataloguesHeadlinesAreShown();
    void followerRefusesWhatIsPlantedWhileItLooks();
    void failedStepRecordIsNeverContinuedTwice();
    void failedEndIsSaidAndNeverOffered_data();
    void failedEndIsSaidAndNeverOffered();
    void writerWaitsOutAMonitorsBriefRead();
    void fifoPlantedInTheMiddleOfAGameStopsOnlyTheJournal();
    void consoleOfAnotherComputerKeepsItsGame();
};

void TestJournal::recordsAWholeRun() {
    TempGame game;
    SeedMarket(game);
    const Files before = Read(game);
    SqliteJournal journal(kJournal, [](const QString& text) { qWarning("%s", qPrintable(text)); });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    StartRun(t, QStringLiteral("0"));
    QCOMPARE(t.reports.size(), 0);
    QCOMPARE(t.warnings, QStringList());
    QCOMPARE(Read(game), Reference(GameOrder()));

    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("PRAGMA user_version")).toInt(), 2);
    QCOMPARE(db.Value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(db.Row(QStringLiteral("SELECT outcome, half_interval, continues IS NULL, continuable FROM run")),
             (QVariantList{QStringLiteral("completed"), 0, 1, 1}));
    QVERIFY(!db.Value(QStringLiteral("SELECT completed FROM game")).isNull());
    QVERIFY(!db.Value(QStringLiteral("SELECT final_hook_begun FROM game")).isNull());
    // The draw in its order, 28, 29 and the unperformed last number included.
    QStringList drawn;
    for (int slot = 1; slot <= 29; ++slot)
        drawn << db.Value(QStringLiteral("SELECT number FROM draw WHERE slot = %1").arg(slot)).toString();
    QStringList expected;
    for (int n : GameOrder())
        expected << QString::number(n);
    QCOMPARE(drawn, expected);
    // 26 performed events, each with every stage, its place on the board and its headline.
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM event WHERE market_done IS NOT NULL AND hook_begun <= "
                                     "board_written AND board_written <= market_computed")),
             QVariant(26));
    QCOMPARE(db.Row(QStringLiteral("SELECT number, place, headline FROM event WHERE slot = 3")),
             (QVariantList{1, 2, EventCatalogue::Standard().Find(1)->headline}));
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM event WHERE number IN (13, 28, 29)")), QVariant(0));
    // Event 7 (slot 10 of this draw) raises petrol by 0.25: its one adjustment, and what its step read and wrote.
    QCOMPARE(db.Row(QStringLiteral("SELECT good, direction, rate FROM adjustment WHERE slot = "
                                   "(SELECT slot FROM event WHERE number = 7)")),
             (QVariantList{1, QStringLiteral("raise"), 0.25}));
    // The market as the run found it.
    QCOMPARE(db.Row(QStringLiteral("SELECT quantity, price, elasticity FROM run_market WHERE good = 2")),
             (QVariantList{1074.0, 12.0, 0.7}));
    Q_UNUSED(before);
    // Each step's values chain: what one wrote is what the next read.
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM market_step a JOIN market_step b ON b.good = a.good AND "
                                     "b.slot = (SELECT min(slot) FROM market_step WHERE slot > a.slot) "
                                     "WHERE a.quantity_after <> b.quantity_before OR a.price_after <> b.price_before")),
             QVariant(0));
    QVERIFY(!Exists(kJournal + QStringLiteral(".lock"))); // the lock goes with the run
}

void TestJournal::continuesWhereItStopped_data() {
    QTest::addColumn<int>("endAtEvent");
    QTest::addColumn<QString>("halfInterval");
    QTest::addColumn<bool>("boardMarkLost"); // the board's stage, which no commit of its own syncs, lost to a power cut
    // At half-interval 0 the end lands in the draw pause after the event's market step; at 120 s it lands in the
    // wait between the event's headline and its market step.
    QTest::newRow("early, after the step") << 1 << QStringLiteral("0") << false;
    QTest::newRow("early, before the step") << 5 << QStringLiteral("120") << false;
    QTest::newRow("late, after the step") << 24 << QStringLiteral("0") << false;
    QTest::newRow("late, before the step") << 27 << QStringLiteral("120") << false;
    QTest::newRow("early, before the step, the board's stage lost") << 5 << QStringLiteral("120") << true;
    QTest::newRow("late, before the step, the board's stage lost") << 27 << QStringLiteral("120") << true;
}

void TestJournal::continuesWhereItStopped() {
    QFETCH(int, endAtEvent);
    QFETCH(QString, halfInterval);
    QFETCH(bool, boardMarkLost);
    TempGame game;
    SeedMarket(game);
    QStringList started;
    {
        SqliteJournal journal(kJournal, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        const auto moment =
            halfInterval == QStringLiteral("0") ? GameEnd::Moment::AfterHook : GameEnd::Moment::BeforeStep;
        PlayJournaledGame(t, GameOrder(), halfInterval, {endAtEvent, moment});
        QCOMPARE(t.exits, QList<int>{0});
        started = t.recorder.started;
        ScratchJournal db(kJournal, boardMarkLost ? ScratchJournal::Access::Write : ScratchJournal::Access::Read);
        QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run")).toString(), QStringLiteral("console ended"));
        if (boardMarkLost)
            QVERIFY(db.Exec(QStringLiteral("UPDATE event SET board_written = NULL WHERE number = %1").arg(endAtEvent)));
    }

    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    const QList<int> order = GameOrder();
    for (int n : order.mid(order.indexOf(endAtEvent) + 1))
        t.random.Draw({n});
    StartRun(t, QStringLiteral("0"));
    ContinueForm* question = &t.console->continueForm();
    QVERIFY(question && question->isVisible());
    QVERIFY(!t.console->form11().isVisible()); // the run waits for the answer
    QVERIFY(!t.console->form7().Command2->isEnabled());
    int performed = 0; // the events drawn up to the one in flight, which reached the board too
    for (int n : order.mid(0, order.indexOf(endAtEvent) + (boardMarkLost ? 0 : 1)))
        performed += n <= 27 ? 1 : 0;
    QVERIFY2(question->Label2->text().startsWith(QStringLiteral("Проведено событий: %1 из 27.").arg(performed)),
             qPrintable(question->Label2->text()));
    if (!boardMarkLost)
        QVERIFY(question->Label2->text().contains(EventCatalogue::Standard().Find(endAtEvent)->headline.trimmed()));
    QVERIFY(QTest::qWaitForWindowActive(question));
    QCOMPARE(QApplication::focusWidget(), question->Command1);
    QTest::mouseClick(question->Command1, Qt::LeftButton);

    QCOMPARE(t.reports.size(), 0);
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(Read(game), Reference(order));
    // Every hook once: the one in flight at the end is not started again.
    started += t.recorder.started;
    QStringList all;
    for (int n : order.mid(0, 28))
        if (n <= 27)
            all << EventCatalogue::HookPath(n);
    all << QStringLiteral("c:\\sobyt\\cccend.bat");
    QCOMPARE(started, all);
    ScratchJournal db(kJournal);
    QCOMPARE(db.Row(QStringLiteral("SELECT outcome, continues FROM run WHERE id = 2")),
             (QVariantList{QStringLiteral("completed"), 1}));
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 1")).toString(), QStringLiteral("continued"));
    QCOMPARE(db.Value(QStringLiteral("SELECT count(DISTINCT game) FROM run")), QVariant(1));
}

void TestJournal::newGameAbandonsTheOld() {
    TempGame game;
    {
        SqliteJournal journal(kJournal, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(GameOrder());
        EndAtHook(t, 3);
        StartRun(t);
    }
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    StartRun(t);
    QVERIFY(t.console->continueForm().isVisible());
    QTest::mouseClick(t.console->continueForm().Command2, Qt::LeftButton);
    // Exactly today's run: a fresh draw, the board from its first record.
    QCOMPARE(t.recorder.started.first(), EventCatalogue::HookPath(1));
    QCOMPARE(t.recorder.started.size(), 28);
    QCOMPARE(ReadAll(game.File(GameFacts::kNewsBoardFile)).left(150).trimmed(),
             Cp1251::Encode(EventCatalogue::Standard().Find(1)->headline).value().trimmed());
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 1")).toString(), QStringLiteral("abandoned"));
    QCOMPARE(db.Value(QStringLiteral("SELECT count(DISTINCT game) FROM run")), QVariant(2));
    // And neither is offered again.
    SqliteJournal again(kJournal, {});
    QVERIFY(!again.Interrupted(game.drives, EventCatalogue::Standard()).has_value());
}

void TestJournal::unusableJournalNeverStopsTheGame_data() {
    // Each row plants what stands at the journal's place, given a file beside it that a link may point to, and the
    // Russian meaning the message begins its reason with.
    QTest::addColumn<PlantJournal>("plant");
    QTest::addColumn<QString>("cause");
    const auto schema = [](const QString& statement) {
        return PlantJournal([statement](const QString&) {
            ScratchJournal db(kJournal, ScratchJournal::Access::Write);
            return db.Exec(statement) && db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS future (x)"));
        });
    };
    // A second name of an outside file: SQLite would write its index into it.
    const auto hardLink = [](const QString& name) {
        return PlantJournal([name](const QString& target) {
            return ::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0;
        });
    };
    QTest::newRow("random bytes") << PlantJournal([](const QString&) {
        QByteArray noise(8192, '\0');
        for (char& byte : noise)
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        WriteAll(kJournal, noise);
        return true;
    }) << QStringLiteral("это не журнал игры");
    QTest::newRow("newer schema") << schema(QStringLiteral("PRAGMA user_version = 7"))
                                  << QStringLiteral("более новой версией");
    // The very next version, which a console that only knows this one must not write down to it.
    QTest::newRow("the next version")
        << schema(QStringLiteral("PRAGMA user_version = %1").arg(JournalSchema::kVersion + 1))
        << QStringLiteral("версия схемы 3, эта программа знает версию 2");
    QTest::newRow("another database") << schema(QStringLiteral("CREATE TABLE pupils (name TEXT)"))
                                      << QStringLiteral("не журнал игры");
    QTest::newRow("a link") << PlantJournal([](const QString& target) { return PlantLink(kJournal, target); })
                            << QStringLiteral("символическая ссылка");
    QTest::newRow("a folder") << PlantJournal([](const QString&) { return PlantFolder(kJournal); })
                              << QStringLiteral("папка");
    QTest::newRow("its lock a FIFO") << PlantJournal([](const QString&) {
        return PlantFifo(kJournal + QStringLiteral(".lock"));
    }) << QStringLiteral("канал");
    QTest::newRow("its lock a link") << PlantJournal([](const QString& target) {
        return PlantLink(kJournal + QStringLiteral(".lock"), target);
    }) << QStringLiteral("символическая ссылка");
    QTest::newRow("the journal a hard link") << hardLink(kJournal) << QStringLiteral("жёсткая ссылка");
    QTest::newRow("its -shm a hard link")
        << hardLink(kJournal + QStringLiteral("-shm")) << QStringLiteral("жёсткая ссылка");
    QTest::newRow("its -wal a FIFO beside an empty journal") << PlantJournal([](const QString&) {
        WriteAll(kJournal, QByteArray());
        return PlantFifo(kJournal + QStringLiteral("-wal"));
    }) << QStringLiteral("канал");
}

void TestJournal::unusableJournalNeverStopsTheGame() {
    QFETCH(PlantJournal, plant);
    QFETCH(QString, cause);
    TempGame game;
    SeedMarket(game);
    const QString target = game.work + QStringLiteral("/elsewhere.sqlite");
    WriteAll(target, "not to be touched");
    QVERIFY(plant(target));
    const bool folder = QFileInfo(kJournal).isDir();
    ::alarm(20); // a lock that is a FIFO would hold the console for ever
    const QStringList entriesBefore = QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QByteArray bytesBefore = folder ? QByteArray() : ReadAll(kJournal);
    // The check says the journal is unusable, as the console finds it.
    CheckInputs inputs;
    inputs.driveZ = game.z;
    inputs.driveC = game.c;
    inputs.workDir = game.work;
    bool checkWarns = false;
    for (const CheckLine& line : RunPreGameCheck(inputs))
        if (line.text.contains(game.work + QLatin1Char('/') + kJournal))
            checkWarns = line.severity == CheckLine::Severity::Warning;
    QVERIFY(checkWarns);

    QStringList said;
    SqliteJournal counted(kJournal, [&](const QString& text) { said << text; });
    TestConsole t(game, nullptr, nullptr, nullptr, &counted);
    t.random.Draw(GameOrder());
    StartRun(t);
    QCOMPARE(t.reports.size(), 0);
    QCOMPARE(t.exits, QList<int>());
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(Read(game), Reference(GameOrder()));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QStringLiteral("без журнала")), qPrintable(said[0]));
    // The cause in Russian, before any text of SQLite's own.
    QVERIFY2(said[0].contains(cause), qPrintable(said[0]));
    QString words = said[0];
    words.remove(QRegularExpression(QStringLiteral("\\S*journal\\.sqlite\\S*")));
    const qsizetype english = words.indexOf(QRegularExpression(QStringLiteral("[A-Za-z]{4,}")));
    QVERIFY2(english < 0 || english > words.indexOf(cause), qPrintable(said[0]));
    // The file, and whatever stands beside it, exactly as they were.
    if (!folder)
        QCOMPARE(ReadAll(kJournal), bytesBefore);
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
    ::alarm(0);
    QCOMPARE(ReadAll(target), QByteArray("not to be touched"));
}

void TestJournal::emptyFileIsANewJournal() {
    TempGame game;
    WriteAll(kJournal, QByteArray());
    QStringList said;
    SqliteJournal journal(kJournal, [&](const QString& text) { said << text; });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    StartRun(t);
    QCOMPARE(said, QStringList());
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run")).toString(), QStringLiteral("completed"));
}

void TestJournal::liveConsoleKeepsItsGame() {
    // A run with no word of its end, whose console still holds the lock: a second console started by a double
    // click neither offers it nor writes into it.
    TempGame game;
    QLockFile live(kJournal + QStringLiteral(".lock"));
    {
        SqliteJournal first(kJournal, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &first);
        t.random.Draw(GameOrder());
        EndAtHook(t, 2);
        StartRun(t);
    }
    {
        // Wipe the recorded end, as a kill leaves it; then hold the lock as a live console would.
        QVERIFY(ScratchJournal(kJournal, ScratchJournal::Access::Write)
                    .Exec(QStringLiteral("UPDATE run SET outcome = NULL, ended = NULL")));
    }
    QVERIFY(live.tryLock(0));
    QStringList said;
    SqliteJournal second(kJournal, [&](const QString& text) { said << text; });
    QVERIFY(!second.Interrupted(game.drives, EventCatalogue::Standard()).has_value());
    TestConsole t(game, nullptr, nullptr, nullptr, &second);
    t.random.Draw(InOrder());
    const QByteArray board = ReadAll(game.File(GameFacts::kNewsBoardFile));
    StartRun(t);
    QCOMPARE(said.size(), 1);
    QVERIFY(said[0].contains(QStringLiteral("другой запущенной консолью")));
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM run")), QVariant(1));
    live.unlock();
    // The second game's board is not what the first game's journal knows: that game is not offered.
    {
        SqliteJournal looked(kJournal, {});
        QVERIFY(!looked.Interrupted(game.drives, EventCatalogue::Standard()).has_value());
        QVERIFY2(looked.NotOffered().contains(QStringLiteral("доске новостей")), qPrintable(looked.NotOffered()));
    }
    // With the board as the first game left it, and its console gone, it is offered.
    WriteAll(game.File(GameFacts::kNewsBoardFile), board);
    SqliteJournal third(kJournal, {});
    const auto offered = third.Interrupted(game.drives, EventCatalogue::Standard());
    QVERIFY(offered.has_value());
    QCOMPARE(offered->performed, 3); // 5, 1 and 2 of the draw
}

void TestJournal::failedWriteIsSaidOnceAndTheGameGoesOn() {
    TempGame game;
    SeedMarket(game);
    const QString work = game.work + QStringLiteral("/small");
    if (!MountSmallFileSystem(work, 512))
        QSKIP("needs a small file system of its own, which only root may mount");
    QDir::setCurrent(work);
    QStringList said;
    SqliteJournal journal(kJournal, [&](const QString& text) { said << text; });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    QDateTime full;
    t.recorder.onStart = [&](const QString& hook) {
        if (hook == EventCatalogue::HookPath(2)) {
            QVERIFY(FillFileSystem(work));
            full = QDateTime::currentDateTimeUtc();
        }
    };
    StartRun(t);
    QCOMPARE(t.reports.size(), 0);
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(Read(game), Reference(GameOrder()));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QStringLiteral("не удалась")), qPrintable(said[0]));
    // With room again, the run is either never offered, or offered with the time its journal stops.
    QVERIFY(QFile::remove(work + QStringLiteral("/.filler")));
    SqliteJournal later(kJournal, {});
    if (const auto offered = later.Interrupted(game.drives, EventCatalogue::Standard()))
        QVERIFY(offered->lastRecord <= full);
}

void TestJournal::readBackAsAnotherProgram() {
    TempGame game;
    SeedMarket(game);
    {
        SqliteJournal journal(kJournal, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(GameOrder());
        EndAtHook(t, 3);
        StartRun(t);
    }
    // Read from an account that cannot write the folder: nothing may be created beside the journal.
    const QStringList before = QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QByteArray bytes = ReadAll(kJournal);
    const bool root = geteuid() == 0;
    QVERIFY(QFile::setPermissions(game.work, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther));
    for (QString folder = QFileInfo(game.work).path(); folder != QDir::tempPath(); folder = QFileInfo(folder).path())
        QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    if (root)
        QCOMPARE(::seteuid(65534), 0);
    const JournalRead::Journal read = JournalRead::ReadLast(game.work + QLatin1Char('/') + kJournal);
    if (root)
        QCOMPARE(::seteuid(0), 0);
    QVERIFY(QFile::setPermissions(game.work, QFile::permissions(game.work) | QFileDevice::WriteOwner));

    QVERIFY2(read.problem.isEmpty(), qPrintable(read.problem));
    QVERIFY(read.last.has_value());
    const JournalRead::Game& g = *read.last;
    QCOMPARE(g.status, JournalRead::Game::Status::Interrupted);
    QVERIFY(g.continuable);
    QCOMPARE(g.Last().outcome, QStringLiteral("console ended"));
    QCOMPARE(g.drawn, (std::vector<int>{5, 28, 1, 29, 2, 3}));
    QCOMPARE(g.Performed(), 4);
    QCOMPARE(g.events.back().headline, EventCatalogue::Standard().Find(3)->headline);
    // The market as the run found it, and the last step's values as the market files hold them.
    QCOMPARE(g.startMarket.quantity[2], 1074.0);
    QVERIFY(g.events.back().hasMarket);
    const auto quantities = ReadSlots(game.File(GameFacts::kQuantityFile), 1, kFirstGood, kLastGood);
    for (int r = 1; r <= 16; ++r)
        QCOMPARE(g.events.back().after.quantity[static_cast<std::size_t>(r)],
                 quantities[static_cast<std::size_t>(r - 1)]);
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QCOMPARE(ReadAll(kJournal), bytes);
}

void TestJournal::readBackALiveGame() {
    TempGame game;
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    std::optional<JournalRead::Journal> seen;
    t.recorder.onStart = [&](const QString& hook) {
        if (hook == EventCatalogue::HookPath(2))
            seen = JournalRead::ReadLast(kJournal); // while the run plays
    };
    StartRun(t);
    QVERIFY(seen && seen->last);
    QCOMPARE(seen->last->status, JournalRead::Game::Status::Running);
    QCOMPARE(seen->last->Performed(), 2); // 5 and 1; event 2's hook is just starting
    const JournalRead::Journal after = JournalRead::ReadLast(kJournal);
    QVERIFY(after.last);
    QCOMPARE(after.last->status, JournalRead::Game::Status::Completed);
    QCOMPARE(after.last->Performed(), 26);
    QVERIFY(!after.last->continuable);
}

namespace {

// A game of `game` stopped by the end of its console at the hook of `event`.
void Interrupt(const TempGame& game, int event) {
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    EndAtHook(t, event);
    StartRun(t);
}

// Two consoles on one working directory, both asking about the game stopped at event 3; the first has the rest of
// the draw.
struct TwoConsoles {
    TwoConsoles() {
        Interrupt(game, 3);
        a.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1));
        StartRun(a);
        StartRun(b);
    }
    TempGame game;
    SqliteJournal first{kJournal, {}};
    SqliteJournal second{kJournal, {}};
    TestConsole a{game, nullptr, nullptr, nullptr, &first};
    TestConsole b{game, nullptr, nullptr, nullptr, &second};
};

} // namespace

void TestJournal::newGameOnAHeldDriveKeepsTheOldGame() {
    // The question is asked, and another console takes the drive before the answer: «Начать новую игру» is refused as
    // any game is on a held drive, and the interrupted game stays as it was, to be asked about and continued later.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    const QVariantList before =
        ScratchJournal(kJournal).Row(QStringLiteral("SELECT outcome, ended, continuable FROM run WHERE id = 1"));
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1));
    StartRun(t);
    QVERIFY(t.console->continueForm().isVisible());
    {
        DriveLock other(game.drives.File(GameFacts::kGameLockFile));
        QCOMPARE(other.TakeRange(DriveLock::Range::Game), DriveLock::Result::Taken);
        QTest::mouseClick(t.console->continueForm().Command2, Qt::LeftButton);
    }
    QCOMPARE(t.recorder.started, QStringList());
    QCOMPARE(t.warnings.size(), 1);
    QVERIFY2(t.warnings[0].contains(
                 QStringLiteral("Игру уже ведёт другая консоль (процесс %1)").arg(QCoreApplication::applicationPid())),
             qPrintable(t.warnings[0]));
    {
        ScratchJournal db(kJournal);
        QCOMPARE(db.Row(QStringLiteral("SELECT outcome, ended, continuable FROM run WHERE id = 1")), before);
        QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM run")), QVariant(1));
    }
    // The drive free again, the game is offered and goes on to the end an uninterrupted game has.
    StartRun(t);
    QVERIFY(t.console->continueForm().isVisible());
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    QCOMPARE(t.warnings.size(), 1);
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(Read(game), Reference(GameOrder()));
}

void TestJournal::oddGameLockComesBeforeTheQuestion() {
    // A FIFO where the drive's lock goes: the interrupted game is not even asked about, and stays as it was.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    const QVariantList before = ScratchJournal(kJournal).Row(QStringLiteral("SELECT outcome, ended FROM run"));
    // The lock file the stopped game left, put aside for a FIFO.
    QVERIFY(QFile::remove(GameLockFile(game)));
    QVERIFY(PlantFifo(GameLockFile(game)));
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    StartRun(t);
    QVERIFY(!t.console->continueForm().isVisible());
    QCOMPARE(t.recorder.started, QStringList());
    QCOMPARE(t.warnings.size(), 1);
    QVERIFY2(t.warnings[0].startsWith(QStringLiteral("Игра не начата: на месте файла блокировки игры %1 именованный "
                                                     "канал; удалите его")
                                          .arg(GameLockFile(game))),
             qPrintable(t.warnings[0]));
    QCOMPARE(ScratchJournal(kJournal).Row(QStringLiteral("SELECT outcome, ended FROM run")), before);
}

void TestJournal::twoConsolesAnswerOneQuestion() {
    // Two consoles on one working directory both ask; the first answer takes the game, the second is refused.
    TwoConsoles consoles;
    auto& [game, first, second, a, b] = consoles;
    QVERIFY(a.console->continueForm().isVisible());
    QVERIFY(b.console->continueForm().isVisible());
    // b answers while a plays: a's run holds the game.
    bool answered = false;
    a.recorder.onStart = [&](const QString&) {
        if (answered)
            return;
        answered = true;
        QTest::mouseClick(b.console->continueForm().Command1, Qt::LeftButton);
    };
    QTest::mouseClick(a.console->continueForm().Command1, Qt::LeftButton);
    QVERIFY(answered);
    QCOMPARE(b.recorder.started, QStringList());
    QCOMPARE(b.warnings.size(), 1);
    QVERIFY(b.warnings[0].contains(QStringLiteral("другая консоль")));
    // After a finished, b's late "new game" leaves a's word as it is.
    StartRun(b);
    QVERIFY(!b.console->continueForm().isVisible()); // nothing left to continue
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 1")).toString(), QStringLiteral("continued"));
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 2")).toString(), QStringLiteral("completed"));
}

void TestJournal::lateAnswerOnAFinishedGameChangesNothing() {
    TwoConsoles consoles;
    auto& [game, first, second, a, b] = consoles;
    QTest::mouseClick(a.console->continueForm().Command1, Qt::LeftButton); // a plays it to its end
    QTest::mouseClick(b.console->continueForm().Command2, Qt::LeftButton); // then b, long after, says "new game"
    QCOMPARE(b.recorder.started, QStringList());
    QCOMPARE(b.warnings.size(), 1);
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 1")).toString(), QStringLiteral("continued"));
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM run")), QVariant(2));
}

namespace {

// A journal whose claim lets `during` run right after it has taken the game, before the run records anything: the
// moment another console's answer would come if both were pressed at once.
class ClaimWithAnswer : public SqliteJournal {
public:
    using SqliteJournal::SqliteJournal;
    Claimed Claim(const Game& asked) override {
        Claimed claimed = SqliteJournal::Claim(asked);
        if (const auto answer = std::exchange(during, {}))
            answer();
        return claimed;
    }
    std::function<void()> during;
};

} // namespace

void TestJournal::answersAtTheSameMomentPlayOneGame() {
    TempGame game;
    Interrupt(game, 3);
    ClaimWithAnswer first(kJournal, {});
    SqliteJournal second(kJournal, {});
    TestConsole a(game, nullptr, nullptr, nullptr, &first);
    TestConsole b(game, nullptr, nullptr, nullptr, &second);
    for (int n : GameOrder().mid(GameOrder().indexOf(3) + 1)) {
        a.random.Draw({n});
        b.random.Draw({n});
    }
    StartRun(a);
    StartRun(b);
    QVERIFY(a.console->continueForm().isVisible());
    QVERIFY(b.console->continueForm().isVisible());
    bool answered = false;
    first.during = [&] {
        answered = true;
        QTest::mouseClick(b.console->continueForm().Command1, Qt::LeftButton);
    };
    QTest::mouseClick(a.console->continueForm().Command1, Qt::LeftButton);
    QVERIFY(answered);
    // One game, played once: b is refused and starts nothing, a plays it to its end.
    QCOMPARE(b.recorder.started, QStringList());
    QCOMPARE(b.warnings.size(), 1);
    QVERIFY2(b.warnings[0].contains(QStringLiteral("другая консоль")), qPrintable(b.warnings[0]));
    QVERIFY(a.console->form12().isVisible());
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM run")), QVariant(2));
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 1")).toString(), QStringLiteral("continued"));
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 2")).toString(), QStringLiteral("completed"));
}

void TestJournal::answerAfterAnotherConsoleWentOnIsRefused() {
    // b continues the game and ends in the middle of it, which leaves a game to go on with; a, asked before b
    // answered, answers only now. The game a was asked about is not the one the journal now holds: a plays nothing.
    TwoConsoles consoles;
    auto& [game, first, second, a, b] = consoles;
    b.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1));
    EndAtHook(b, 6);
    QTest::mouseClick(b.console->continueForm().Command1, Qt::LeftButton);
    QCOMPARE(b.exits, QList<int>{0});
    QVERIFY(b.recorder.started.contains(EventCatalogue::HookPath(6)));
    const Files before = Read(game);
    QTest::mouseClick(a.console->continueForm().Command1, Qt::LeftButton);
    QCOMPARE(a.recorder.started, QStringList());
    QCOMPARE(a.warnings.size(), 1);
    QVERIFY2(a.warnings[0].contains(QStringLiteral("другая консоль")), qPrintable(a.warnings[0]));
    QVERIFY(Read(game) == before);
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM run")), QVariant(2));
    // b's run is left for the next console to go on with.
    SqliteJournal next(kJournal, {});
    QVERIFY(next.Interrupted(game.drives, EventCatalogue::Standard()).has_value());
}

void TestJournal::refusedBoxKeepsTheQuestion() {
    TempGame game;
    Interrupt(game, 3);
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    StartRun(t);
    QVERIFY(t.console->continueForm().isVisible());
    t.console->form7().Text1->setText(QStringLiteral("abc"));
    QTest::mouseClick(t.console->continueForm().Command2, Qt::LeftButton);
    QCOMPARE(t.warnings.size(), 1);
    QCOMPARE(t.recorder.started, QStringList());
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 1")).toString(),
             QStringLiteral("console ended"));
    QVERIFY(SqliteJournal(kJournal, {})
                .Interrupted(game.drives, EventCatalogue::Standard())
                .has_value()); // still there to be continued
}

void TestJournal::hookThatFailedToStartRunsWhenContinued() {
    // A script missing at the hook's start: the run fails, and once the script is mended the game goes on with it.
    TempGame game;
    {
        SqliteJournal journal(kJournal, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(GameOrder());
        t.recorder.onStart = [](const QString& hook) {
            if (hook == EventCatalogue::HookPath(2))
                throw PlatformError(ENOENT, QStringLiteral("No such file or directory (ccc2.bat)"));
        };
        StartRun(t);
        QCOMPARE(t.reports.size(), 1);
    }
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder().mid(GameOrder().indexOf(2) + 1));
    StartRun(t);
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    QCOMPARE(t.reports.size(), 0);
    QCOMPARE(t.recorder.started.first(), EventCatalogue::HookPath(2));
}

void TestJournal::handEditedJournalIsNotOffered_data() {
    QTest::addColumn<QString>("edit");
    QTest::newRow("a value that is not a number")
        << "UPDATE event SET market_done = NULL, quantities_written = NULL WHERE number = 3; "
           "UPDATE market_step SET quantity_after = 'abc' WHERE slot = (SELECT slot FROM event WHERE number = 3)";
    QTest::newRow("an event's record gone") << "DELETE FROM event WHERE number = 1";
}

void TestJournal::handEditedJournalIsNotOffered() {
    QFETCH(QString, edit);
    TempGame game;
    Interrupt(game, 3);
    {
        ScratchJournal db(kJournal, ScratchJournal::Access::Write);
        for (const QString& statement : edit.split(QStringLiteral("; ")))
            QVERIFY2(db.Exec(statement), qPrintable(statement));
    }
    QVERIFY(!SqliteJournal(kJournal, {}).Interrupted(game.drives, EventCatalogue::Standard()).has_value());
}

namespace {

// Runs `statements` (separated by "; ") on the journal as another program would.
void Edit(const QString& statements) {
    ScratchJournal db(kJournal, ScratchJournal::Access::Write);
    for (const QString& statement : statements.split(QStringLiteral("; "), Qt::SkipEmptyParts))
        QVERIFY2(db.Exec(statement), qPrintable(statement));
}

// The journal line of the check, on the game `game` whose working directory is the current one.
CheckLine JournalLine(const TempGame& game) {
    CheckInputs inputs;
    inputs.driveZ = game.z;
    inputs.driveC = game.c;
    inputs.workDir = game.work;
    for (const CheckLine& line : RunPreGameCheck(inputs))
        if (line.text.contains(game.work + QLatin1Char('/') + kJournal))
            return line;
    return {};
}

// The news board's record `place` (1 on) holding `headline`, as the console writes it.
void PutOnBoard(const TempGame& game, int place, const QString& headline) {
    QByteArray board = ReadAll(game.File(GameFacts::kNewsBoardFile));
    board = board.leftJustified(4500, '\0');
    const QByteArray record = Cp1251::Encode(headline).value().leftJustified(150, ' ');
    board.replace((place - 1) * 150, 150, record);
    WriteAll(game.File(GameFacts::kNewsBoardFile), board);
}

} // namespace

void TestJournal::offerStatusAndCheckAgree_data() {
    // The game stopped at event 3 of GameOrder(): slots 1 to 6 hold 5, 28, 1, 29, 2, 3; events 5, 1, 2 and 3 are done.
    // `edit` changes the journal as a hand, a tool or a lagging journal might; `board` puts a headline on the board.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("boardEvent"); // the event whose headline goes into record 5 of the board; 0: none; -1: the
                                         // board is a folder
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("why"); // part of the one reason all three give

    const QString step3 = QStringLiteral("(SELECT slot FROM event WHERE number = 3)");
    // The first good event 3 moves.
    const QString moved = QStringLiteral("(SELECT good FROM adjustment WHERE position = 1 AND slot = %1)").arg(step3);
    QTest::newRow("as the console left it") << QString() << 0 << true << QString();
    QTest::newRow("a drawn number changed")
        << QStringLiteral("UPDATE draw SET number = 17 WHERE slot = 2") << 0 << false << QStringLiteral("хода 2");
    QTest::newRow("a number drawn twice")
        << QStringLiteral("UPDATE draw SET number = 5 WHERE slot = 2") << 0 << false << QStringLiteral("число 5");
    QTest::newRow("a draw that is not a whole number")
        << QStringLiteral("UPDATE draw SET number = 'x' WHERE slot = 2") << 0 << false << QStringLiteral("не целым");
    QTest::newRow("a quantity of 1e308")
        << QStringLiteral("UPDATE market_step SET quantity_after = 1e308 WHERE good = %1 AND slot = %2")
               .arg(moved, step3)
        << 0 << false << QStringLiteral("не совпадает с расчётом");
    QTest::newRow("a price of -1e308")
        << QStringLiteral("UPDATE market_step SET price_after = -1e308 WHERE good = %1 AND slot = %2").arg(moved, step3)
        << 0 << false << QStringLiteral("не совпадает с расчётом");
    QTest::newRow("a recorded value gone")
        << QStringLiteral("UPDATE market_step SET price_before = NULL WHERE good = %1 AND slot = %2").arg(moved, step3)
        << 0 << false << QStringLiteral("не конечными");
    QTest::newRow("a good the event does not move, moved")
        << QStringLiteral(
               "UPDATE market_step SET quantity_after = quantity_after + 1 WHERE slot = %1 AND good = (SELECT "
               "min(good) FROM market_step WHERE slot = %1 AND good NOT IN (SELECT good FROM adjustment "
               "WHERE slot = %1))")
               .arg(step3)
        << 0 << false << QStringLiteral("не касается");
    QTest::newRow("a market row deleted")
        << QStringLiteral("DELETE FROM market_step WHERE good = 4 AND slot = %1").arg(step3) << 0 << false
        << QStringLiteral("не полностью");
    QTest::newRow("a good numbered 99")
        << QStringLiteral("UPDATE market_step SET good = 99 WHERE good = 4 AND slot = %1").arg(step3) << 0 << false
        << QStringLiteral("не полностью");
    QTest::newRow("another elasticity")
        << QStringLiteral("UPDATE market_step SET elasticity = elasticity * 2 WHERE good = %1 AND slot = %2")
               .arg(moved, step3)
        << 0 << false << QStringLiteral("не совпадает с расчётом");
    QTest::newRow("a moved good's elasticity gone, its value moved")
        << QStringLiteral("UPDATE market_step SET elasticity = NULL, quantity_after = 1e308 WHERE good = %1 AND "
                          "slot = %2")
               .arg(moved, step3)
        << 0 << false << QStringLiteral("без упругости");
    QTest::newRow("the game's version erased, a value moved")
        << QStringLiteral("UPDATE game SET schema = NULL; UPDATE market_step SET quantity_after = 1e308 WHERE good = "
                          "%1 AND slot = %2")
               .arg(moved, step3)
        << 0 << false << QStringLiteral("не совпадает с расчётом");
    // An int keeps the low 32 bits of these, which are the numbers as they were.
    QTest::newRow("a drawn number beyond an int")
        << QStringLiteral("UPDATE draw SET number = number + 4294967296 WHERE slot = 2") << 0 << false
        << QStringLiteral("не целым");
    QTest::newRow("an event's number beyond an int")
        << QStringLiteral("UPDATE event SET number = number + 4294967296 WHERE number = 1") << 0 << false
        << QStringLiteral("не целым");
    QTest::newRow("a good beyond an int")
        << QStringLiteral("UPDATE market_step SET good = good + 4294967296 WHERE good = 4 AND slot = %1").arg(step3)
        << 0 << false << QStringLiteral("не полностью");
    QTest::newRow("a headline of two million characters")
        << QStringLiteral("UPDATE event SET headline = substr(replace(hex(zeroblob(1000000)), '0', 'ab'), 1, "
                          "2000000) WHERE number = 2")
        << 0 << false << QStringLiteral("заголовок не из каталога");
    QTest::newRow("another rate") << QStringLiteral("UPDATE adjustment SET rate = 0.5 WHERE slot = %1").arg(step3) << 0
                                  << false << QStringLiteral("изменения рынка");
    QTest::newRow("stages out of order") << QStringLiteral("UPDATE event SET board_written = NULL WHERE number = 1")
                                         << 0 << false << QStringLiteral("не по порядку");
    // Each of these breaks one rule alone, so that the reason names that rule and no earlier one.
    QTest::newRow("the draw's slots out of order") << QStringLiteral("UPDATE draw SET slot = 9 WHERE slot = 4") << 0
                                                   << false << QStringLiteral("нарушен порядок вытянутых чисел");
    QTest::newRow("the end begun before the last number")
        << QStringLiteral("UPDATE game SET final_hook_begun = started") << 0 << false
        << QStringLiteral("конец игры отмечен до того");
    QTest::newRow("an event on another record of the board")
        << QStringLiteral("UPDATE event SET place = 9 WHERE number = 1") << 0 << false
        << QStringLiteral("№1 (ход 3) не та запись доски");
    // Event 1 at slot 3 is unfinished: the event after it (2, at slot 5) is the one out of order.
    QTest::newRow("an event begun after an unfinished one")
        << QStringLiteral("UPDATE event SET market_done = NULL WHERE number = 1") << 0 << false
        << QStringLiteral("этапы события №2 (ход 5) записаны не по порядку");
    // The game as it stood at slot 4 (29, no event), event 1 of slot 3 left unfinished.
    QTest::newRow("a number drawn after an unfinished event")
        << QStringLiteral("DELETE FROM market_step WHERE slot > 4; DELETE FROM adjustment WHERE slot > 4; DELETE FROM "
                          "event WHERE slot > 4; DELETE FROM draw WHERE slot > 4; UPDATE event SET market_done = NULL "
                          "WHERE slot = 3")
        << 0 << false << QStringLiteral("после незаконченного события");
    // 1e308 times 1e308 overflows the price.
    QTest::newRow("a step that cannot be computed")
        << QStringLiteral("UPDATE market_step SET price_before = 1e308, elasticity = 1e308 WHERE good = %1 AND "
                          "slot = %2")
               .arg(moved, step3)
        << 0 << false << QStringLiteral("не мог быть рассчитан");
    QTest::newRow("marked as not to be continued")
        << QStringLiteral("UPDATE run SET continuable = 0") << 0 << false << QStringLiteral("запись в него не удалась");
    QTest::newRow("the board shows an event the journal never heard of")
        << QString() << 7 << false << QStringLiteral("перестал следовать");
    // Killed between the board's write and its record: the board is one begun event ahead, which is no lag.
    QTest::newRow("the board one begun event ahead")
        << QStringLiteral("UPDATE event SET board_written = NULL, market_computed = NULL, quantities_written = NULL, "
                          "market_done = NULL WHERE number = 3; DELETE FROM market_step WHERE slot = %1")
               .arg(step3)
        << 0 << true << QString();
    QTest::newRow("the board cannot be read") << QString() << -1 << false << QStringLiteral("не читается");
    QTest::newRow("the board two events ahead")
        << QStringLiteral("UPDATE event SET board_written = NULL, market_computed = NULL, quantities_written = NULL, "
                          "market_done = NULL WHERE number = 3; DELETE FROM market_step WHERE slot = %1")
               .arg(step3)
        << 7 << false << QStringLiteral("перестал следовать");
}

void TestJournal::offerStatusAndCheckAgree() {
    QFETCH(QString, edit);
    QFETCH(int, boardEvent);
    QFETCH(bool, offered);
    QFETCH(QString, why);
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    if (!edit.isEmpty())
        Edit(edit);
    if (boardEvent > 0)
        PutOnBoard(game, 5, EventCatalogue::Standard().Find(boardEvent)->headline);
    if (boardEvent < 0) {
        QVERIFY(QFile::remove(game.File(GameFacts::kNewsBoardFile)));
        QVERIFY(QDir().mkdir(game.File(GameFacts::kNewsBoardFile)));
    }

    // The console's offer.
    SqliteJournal journal(kJournal, {});
    const bool consoleOffers = journal.Interrupted(game.drives, EventCatalogue::Standard()).has_value();
    const QString consoleSays = journal.NotOffered();
    // The monitor's status line.
    const QString status = Monitor::StatusText(Monitor::Read({game.drives, game.work}).journal);
    // The check's journal line.
    CheckInputs inputs;
    inputs.driveZ = game.z;
    inputs.driveC = game.c;
    inputs.workDir = game.work;
    QString checkSays;
    for (const CheckLine& line : RunPreGameCheck(inputs))
        if (line.text.contains(QStringLiteral("прервана игра")))
            checkSays = line.text;

    QCOMPARE(consoleOffers, offered);
    QCOMPARE(status.contains(QStringLiteral("консоль может её продолжить")), offered);
    QVERIFY2(checkSays.contains(QStringLiteral("Консоль может её продолжить")) == offered, qPrintable(checkSays));
    if (offered) {
        QVERIFY(consoleSays.isEmpty());
        return;
    }
    QVERIFY2(consoleSays.contains(why), qPrintable(consoleSays));
    QVERIFY2(status.endsWith(consoleSays), qPrintable(status));
    QVERIFY2(checkSays.contains(consoleSays), qPrintable(checkSays));
}

void TestJournal::notOfferedGameStartsANewOneAndSaysWhy() {
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(QStringLiteral("UPDATE draw SET number = 17 WHERE slot = 2"));
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    StartRun(t);
    // No question: a new game at once, with one message that says why.
    QVERIFY(!t.console->continueForm().isVisible());
    QCOMPARE(t.recorder.started.size(), 28);
    QCOMPARE(t.warnings.size(), 1);
    QVERIFY2(t.warnings[0].startsWith(QStringLiteral("Прерванную игру продолжить нельзя: в журнале нет записи "
                                                     "события хода 2")),
             qPrintable(t.warnings[0]));
    ScratchJournal db(kJournal);
    QCOMPARE(db.Row(QStringLiteral("SELECT outcome, reason IS NOT NULL, ended IS NOT NULL FROM run WHERE id = 1")),
             (QVariantList{QStringLiteral("abandoned"), 1, 1}));
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 2")).toString(), QStringLiteral("completed"));
}

namespace {

QString Bits(double value) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(&value), sizeof value).toHex());
}

QString Bits(const std::optional<double>& value) {
    return value ? Bits(*value) : QStringLiteral("null");
}

// Everything a reader knows of a journal, as text: two readings are the same when their texts are.
QString Dump(const JournalRead::Journal& journal) {
    QStringList out;
    out << QStringLiteral("present %1 problem %2 games %3")
               .arg(journal.present)
               .arg(journal.problem)
               .arg(journal.games.size());
    if (!journal.last)
        return out.join(QLatin1Char('\n'));
    const JournalRead::Game& g = *journal.last;
    out << QStringLiteral("game %1 schema %2 %3 %4 final %5 status %6 continuable %7 reason %8 market %9")
               .arg(g.id)
               .arg(g.schema)
               .arg(g.started.toString(Qt::ISODateWithMs), g.completed.toString(Qt::ISODateWithMs))
               .arg(g.finalHookBegun)
               .arg(int(g.status))
               .arg(g.continuable)
               .arg(g.reason)
               .arg(g.startMarketKnown);
    for (int r = 1; r <= 16; ++r)
        out << Bits(g.startMarket.quantity[r]) + Bits(g.startMarket.price[r]) + Bits(g.startMarket.elasticity[r]);
    for (const JournalRead::Run& run : g.runs)
        out << QStringLiteral("run %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                   .arg(run.id)
                   .arg(run.continues)
                   .arg(run.started.toString(Qt::ISODateWithMs), run.ended.toString(Qt::ISODateWithMs))
                   .arg(run.halfInterval)
                   .arg(run.outcome)
                   .arg(run.continuable)
                   .arg(run.failureNumber)
                   .arg(run.failureText, run.reason);
    for (std::size_t i = 0; i < g.drawn.size(); ++i)
        out << QStringLiteral("draw %1 %2").arg(g.drawSlots[i]).arg(g.drawn[i]);
    out << QStringLiteral("draw readable %1").arg(g.drawReadable);
    for (const JournalRead::Event& e : g.events) {
        out << QStringLiteral("event %1 %2 %3 %4 | %5 %6 %7 %8 %9 market %10")
                   .arg(e.slot)
                   .arg(e.number)
                   .arg(e.place)
                   .arg(e.headline)
                   .arg(e.hookBegun.toString(Qt::ISODateWithMs), e.boardWritten.toString(Qt::ISODateWithMs),
                        e.marketComputed.toString(Qt::ISODateWithMs), e.quantitiesWritten.toString(Qt::ISODateWithMs),
                        e.marketDone.toString(Qt::ISODateWithMs))
                   .arg(e.hasMarket);
        for (int r = 1; r <= 16; ++r)
            out << Bits(e.after.quantity[r]) + Bits(e.after.price[r]);
        for (const Adjustment& a : e.adjustments)
            out << QStringLiteral("adjust %1 %2 %3").arg(Index(a.good)).arg(int(a.direction)).arg(Bits(a.rate));
        for (const JournalRead::StepValue& v : e.steps)
            out << QStringLiteral("step %1 %2 %3 %4 %5 %6 %7")
                       .arg(v.good)
                       .arg(Bits(v.quantityBefore), Bits(v.priceBefore), Bits(v.quantityAfter), Bits(v.priceAfter),
                            Bits(v.elasticity))
                       .arg(v.numeric);
    }
    return out.join(QLatin1Char('\n'));
}

// Passes every call on to the journal, and after each one has the follower look and compares it with a full read.
class Watched : public RunJournal {
public:
    Watched(RunJournal& inner, JournalRead::Follower& follower) : inner_(inner), follower_(follower) {}
    std::optional<Game> Interrupted(const Drives& d, const EventCatalogue& c) override {
        return inner_.Interrupted(d, c);
    }
    QString NotOffered() const override { return inner_.NotOffered(); }
    Claimed Claim(const Game& asked) override { return inner_.Claim(asked); }
    void Abandon(const Game& game) override { Begin(), inner_.Abandon(game), Look(); }
    void RunStarted(std::int16_t h, const MarketTables& m, const std::optional<Game>& c) override {
        Begin(), inner_.RunStarted(h, m, c), Look();
    }
    bool Recording() const override { return inner_.Recording(); }
    void NumberAccepted(int slot, int number, const WorldEvent* event, int place) override {
        Begin(), inner_.NumberAccepted(slot, number, event, place), Look();
    }
    void HookBegun(int slot) override { Begin(), inner_.HookBegun(slot), Look(); }
    void HookNotStarted(int slot) override { Begin(), inner_.HookNotStarted(slot), Look(); }
    void BoardWritten(int slot) override { Begin(), inner_.BoardWritten(slot), Look(); }
    void MarketComputed(int slot, const MarketTables& before, const MarketTables& after) override {
        Begin(), inner_.MarketComputed(slot, before, after), Look();
    }
    void QuantitiesWritten(int slot) override { Begin(), inner_.QuantitiesWritten(slot), Look(); }
    void MarketDone(int slot) override { Begin(), inner_.MarketDone(slot), Look(); }
    void FinalHookBegun() override { Begin(), inner_.FinalHookBegun(), Look(); }
    void FinalHookNotStarted() override { Begin(), inner_.FinalHookNotStarted(), Look(); }
    void RunEnded(Outcome outcome, const PlatformError* failure) override {
        Begin(), inner_.RunEnded(outcome, failure), Look();
    }

    void Look() {
        const qint64 took = clock_.restart();
        longest = std::max(longest, took);
        if (!looking) {
            clock_.start();
            return;
        }
        ++looks;
        held << JournalRead::HeldByLiveConsole(kJournal);
        const QString followed = Dump(follower_.Look());
        const QString full = Dump(JournalRead::ReadLast(kJournal));
        if (followed != full)
            mismatches << QStringLiteral("look %1:\n%2\n---\n%3").arg(looks).arg(followed, full);
        mostRows = std::max(mostRows, looks > 3 ? follower_.RowsRead() : 0);
        opened << follower_.Opened();
    }
    void Begin() { clock_.start(); }
    bool looking = true;
    qint64 longest = 0; // the longest call, in ms, when not looking
    int looks = 0;
    int mostRows = 0;
    QStringList mismatches;
    QList<bool> held;  // whether a live console held the lock, at each look
    QList<int> opened; // the follower's connections so far, after each look

private:
    QElapsedTimer clock_;
    RunJournal& inner_;
    JournalRead::Follower& follower_;
};

// Plays a game to its third event, where the console ends, the follower looking after every stage; what the
// looks that differed from a full read.
QStringList StoppedAtThreeWatched(const TempGame& game, JournalRead::Follower& follower) {
    SqliteJournal inner(kJournal, {});
    Watched journal(inner, follower);
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    EndAtHook(t, 3);
    StartRun(t);
    return journal.mismatches;
}

} // namespace

void TestJournal::followerEqualsAFullReadAtEveryStage() {
    // A game stopped at event 3 and continued to its end, the follower looking after every stage of both runs.
    TempGame game;
    SeedMarket(game);
    JournalRead::Follower follower(kJournal);
    QCOMPARE(StoppedAtThreeWatched(game, follower), QStringList());
    SqliteJournal inner(kJournal, {});
    Watched journal(inner, follower);
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1));
    StartRun(t);
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    QVERIFY(t.console->form12().isVisible());
    QVERIFY(journal.looks > 100);
    QCOMPARE(journal.mismatches, QStringList());
    // A look reads what changed, not the game: a whole read of it is more than 26 steps of 16 goods.
    QVERIFY2(journal.mostRows < 60, qPrintable(QString::number(journal.mostRows)));
    QVERIFY(follower.Last().last && follower.Last().last->status == JournalRead::Game::Status::Completed);
}

void TestJournal::secondConsoleOnTheSameDriveIsRefused() {
    // One console plays without any journal; a double click's second console, one in this working directory and one
    // started from another, each press "Начать генерацию" in the middle of the game.
    TempGame game;
    SeedMarket(game);
    TempGame elsewhere; // another working directory on the same shared drive
    elsewhere.drives = game.drives;
    QDir::setCurrent(game.work);
    TestConsole a(game);
    a.random.Draw(GameOrder());
    TestConsole same(game);
    TestConsole other(elsewhere);
    for (TestConsole* t : {&same, &other})
        t->random.Draw(InOrder());
    std::optional<qint64> holder;
    QByteArray boardThen;
    a.recorder.onStart = [&](const QString& hook) {
        if (hook != EventCatalogue::HookPath(2))
            return;
        holder = GameLockHolder(game);
        boardThen = ReadAll(game.File(GameFacts::kNewsBoardFile));
        StartRun(same);
        StartRun(other);
    };
    StartRun(a);
    QCOMPARE(a.warnings, QStringList());
    QVERIFY(a.console->form12().isVisible());
    QCOMPARE(holder, std::optional<qint64>(QCoreApplication::applicationPid()));
    for (TestConsole* t : {&same, &other}) {
        QCOMPARE(t->recorder.started, QStringList()); // nothing started
        QCOMPARE(t->warnings.size(), 1);
        QVERIFY2(
            t->warnings[0].contains(
                QStringLiteral("Игру уже ведёт другая консоль (процесс %1)").arg(QCoreApplication::applicationPid())),
            qPrintable(t->warnings[0]));
        QVERIFY(!t->console->form11().isVisible());
    }
    // The board the teams read is a's alone, and a's run ends with the lock free.
    QCOMPARE(Read(game), Reference(GameOrder()));
    QCOMPARE(GameLockHolder(game), std::nullopt);
    StartRun(other);
    QCOMPARE(other.recorder.started.size(), 28);
}

namespace {

// Another program's write transaction on the journal, as a database browser with unsaved edits holds it.
class Blocker {
public:
    ~Blocker() { Release(); }
    bool Hold() { return held_ = db_.Exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void Release() {
        if (held_)
            db_.Exec(QStringLiteral("ROLLBACK"));
        held_ = false;
    }

private:
    ScratchJournal db_{kJournal, ScratchJournal::Access::Write};
    bool held_ = false;
};

} // namespace

void TestJournal::lockedJournalNeverStallsTheGame() {
    // Write-locked by another program from the third event on, the console ended six headlines later: the game went
    // on at its pace, and the journal that knows three headlines while the board shows nine is never continued.
    TempGame game;
    SeedMarket(game);
    QStringList said;
    JournalRead::Follower unused(kJournal);
    QStringList first;
    {
        SqliteJournal inner(kJournal, [&](const QString& text) { said << text; });
        Watched journal(inner, unused);
        journal.looking = false;
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(GameOrder());
        Blocker other;
        t.recorder.onStart = [&](const QString& hook) {
            if (hook == EventCatalogue::HookPath(2))
                QVERIFY(other.Hold());
            if (hook == EventCatalogue::HookPath(9))
                QTimer::singleShot(0, [&t] { t.console->End(0); });
        };
        StartRun(t);
        first = t.recorder.started;
        QCOMPARE(t.exits, QList<int>{0});
        QVERIFY2(journal.longest < 1000, qPrintable(QString::number(journal.longest)));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(QStringLiteral("журнал занят другой программой")), qPrintable(said[0]));
    }
    // Ten headlines are on the board (5, 1, 2, 3, 4, 6, 7, 8, 9 and the one in flight); the journal knows three.
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    StartRun(t);
    QVERIFY(!t.console->continueForm().isVisible());
    QCOMPARE(t.warnings.size(), 1);
    QVERIFY2(t.warnings[0].contains(QStringLiteral("журнал перестал")), qPrintable(t.warnings[0]));
    // A new game from its first record: nothing of the old one is performed again.
    QCOMPARE(t.recorder.started.first(), EventCatalogue::HookPath(1));
    QCOMPARE(t.recorder.started.size(), 28);
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT count(DISTINCT game) FROM run")), QVariant(2));
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 1")).toString(), QStringLiteral("abandoned"));
}

void TestJournal::endIsRecordedOnceTheJournalIsFree() {
    // Locked for a while in the middle of the game, then free: the run is marked not to be continued, and how it
    // ended is recorded.
    TempGame game;
    SeedMarket(game);
    QStringList said;
    SqliteJournal journal(kJournal, [&](const QString& text) { said << text; });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    Blocker other;
    t.recorder.onStart = [&](const QString& hook) {
        if (hook == EventCatalogue::HookPath(2))
            QVERIFY(other.Hold());
        if (hook == EventCatalogue::HookPath(4))
            other.Release();
    };
    StartRun(t);
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(said.size(), 1);
    ScratchJournal db(kJournal);
    QCOMPARE(db.Row(QStringLiteral("SELECT outcome, ended IS NOT NULL, continuable FROM run")),
             (QVariantList{QStringLiteral("completed"), 1, 0}));
    QVERIFY(!db.Value(QStringLiteral("SELECT completed FROM game")).isNull());
}

void TestJournal::fullDiskNeverBlocksTheStart() {
    // A game stopped on a working directory whose file system then fills up: the journal's lock cannot be made.
    TempGame game;
    SeedMarket(game);
    const QString work = game.work + QStringLiteral("/small");
    if (!MountSmallFileSystem(work, 512))
        QSKIP("needs a small file system of its own, which only root may mount");
    QDir::setCurrent(work);
    Interrupt(game, 3);
    // A reader (the monitor) keeps the journal's side files while the disk fills.
    ScratchJournal monitor(kJournal);
    QCOMPARE(monitor.Value(QStringLiteral("SELECT count(*) FROM run")), QVariant(1));
    QVERIFY(FillFileSystem(work));
    QStringList said;
    SqliteJournal journal(kJournal, [&](const QString& text) { said << text; });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    StartRun(t);
    ContinueForm& question = t.console->continueForm();
    QVERIFY2(question.isVisible(), qPrintable(said.join(QLatin1Char('|')) + journal.NotOffered()));
    // "Продолжить игру" says what it needs, and leaves the game to be asked about again.
    QTest::mouseClick(question.Command1, Qt::LeftButton);
    QCOMPARE(t.recorder.started, QStringList());
    QCOMPARE(t.warnings.size(), 1);
    QVERIFY2(t.warnings[0].contains(QStringLiteral("заполнен")) &&
                 !t.warnings[0].contains(QStringLiteral("другая консоль")),
             qPrintable(t.warnings[0]));
    StartRun(t);
    QVERIFY(question.isVisible());
    // "Начать новую игру" plays without the journal, and says so once.
    QTest::mouseClick(question.Command2, Qt::LeftButton);
    QCOMPARE(t.recorder.started.size(), 28);
    QCOMPARE(t.warnings.size(), 1);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QStringLiteral("заполнен")) && said[0].contains(QStringLiteral("без журнала")) &&
                 !said[0].contains(QStringLiteral("другой")),
             qPrintable(said[0]));
    QVERIFY(t.console->form12().isVisible());
}

void TestJournal::gameLockOfADeadConsoleIsTakenOver() {
    // A console killed while it played leaves its number in the drive's lock file and no lock: the kernel dropped it.
    TempGame game;
    QCOMPARE(GameLockHolder(game), std::nullopt);
    QVERIFY(!Exists(GameLockFile(game))); // asking makes nothing
    QProcess gone;
    gone.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(gone.waitForFinished());
    const QByteArray gonePid = gone.readAllStandardOutput().trimmed();
    QVERIFY(gonePid.toLongLong() > 0);
    WriteAll(GameLockFile(game), gonePid.leftJustified(15, ' ') + '\n');
    QCOMPARE(GameLockHolder(game), std::nullopt);
    DriveLock taken(game.drives.File(GameFacts::kGameLockFile));
    QCOMPARE(taken.TakeRange(DriveLock::Range::Game), DriveLock::Result::Taken);
    const qint64 self = QCoreApplication::applicationPid();
    QCOMPARE(GameLockHolder(game), std::optional<qint64>(self));
    QCOMPARE(ReadAll(GameLockFile(game)), QByteArray::number(self).leftJustified(15, ' ') + '\n');
    // The same folder by another name is the same lock.
    const QString other = game.work + QStringLiteral("/drive");
    QVERIFY(QFile::link(game.z, other));
    DriveLock second(GamePath(other, QStringLiteral("resource/torvalen.lock")));
    qint64 holder = 0;
    QCOMPARE(second.TakeRange(DriveLock::Range::Game, &holder), DriveLock::Result::Held);
    QCOMPARE(holder, self);
    taken.ReleaseRange(DriveLock::Range::Game);
    QCOMPARE(GameLockHolder(game), std::nullopt);
}

void TestJournal::oddGameLockStopsTheGame_data() {
    // What stands where the drive's lock goes; what the refusal calls it (empty: the game is played, without a word).
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a FIFO") << "fifo"
                            << "именованный канал";
    QTest::newRow("a folder") << "folder"
                              << "папка";
    QTest::newRow("a link to nowhere") << "dangling"
                                       << "символическая ссылка";
    QTest::newRow("a link to an endless file") << "zero"
                                               << "символическая ссылка";
    QTest::newRow("a socket") << "socket"
                              << "сокет";
    // A lock file is no lock: an empty one, or one with the number of a console that died, is taken without a word.
    QTest::newRow("an empty lock file") << "empty"
                                        << "";
    QTest::newRow("a dead console's lock file") << "dead"
                                                << "";
}

void TestJournal::oddGameLockStopsTheGame() {
    // Only a live console's lock keeps a game from starting as held; something planted at the lock's place stops it
    // too, with one message that names what stands there and blames no other console, and nothing holds the window.
    QFETCH(QString, plant);
    QFETCH(QString, cause);
    TempGame game;
    SeedMarket(game);
    const QString lock = GameLockFile(game);
    if (plant == QStringLiteral("fifo"))
        QVERIFY(PlantFifo(lock));
    if (plant == QStringLiteral("folder"))
        QVERIFY(PlantFolder(lock));
    if (plant == QStringLiteral("dangling"))
        QVERIFY(PlantDanglingLink(lock));
    if (plant == QStringLiteral("zero"))
        QVERIFY(PlantLink(lock, QStringLiteral("/dev/zero")));
    if (plant == QStringLiteral("socket"))
        QVERIFY(PlantSocket(lock));
    if (plant == QStringLiteral("empty"))
        WriteAll(lock, {});
    if (plant == QStringLiteral("dead"))
        WriteAll(lock, "999999         \n");
    QCOMPARE(GameLockHolder(game), std::nullopt);
    TestConsole t(game);
    t.random.Draw(GameOrder());
    StartRun(t);
    QVERIFY(!t.console->form11().isVisible());
    if (cause.isEmpty()) {
        QCOMPARE(t.warnings, QStringList());
        QCOMPARE(t.recorder.started.size(), 27); // 26 events and the end
        QVERIFY(t.console->form12().isVisible());
        QCOMPARE(Fs::Look(lock).kind, FileKind::Regular);
        return;
    }
    QCOMPARE(t.recorder.started, QStringList());
    QVERIFY(!Exists(game.File(GameFacts::kNewsBoardFile)));
    QCOMPARE(t.warnings.size(), 1);
    QVERIFY2(!t.warnings[0].contains(QStringLiteral("ведёт другая консоль")), qPrintable(t.warnings[0]));
    QVERIFY2(t.warnings[0].startsWith(QStringLiteral("Игра не начата: ")), qPrintable(t.warnings[0]));
    QVERIFY2(t.warnings[0].contains(lock + QLatin1Char(' ') + cause), qPrintable(t.warnings[0]));
    // What was planted is left as it was.
    const FileKind planted = plant == QStringLiteral("fifo")     ? FileKind::Fifo
                             : plant == QStringLiteral("folder") ? FileKind::Folder
                             : plant == QStringLiteral("socket") ? FileKind::Socket
                                                                 : FileKind::Link;
    QCOMPARE(Fs::Look(lock).kind, planted);
}

void TestJournal::emptyJournalLockOfADeadConsoleIsTakenOver() {
    // A console that died while it made the journal's lock left it empty: no console holds the game, so it is offered,
    // and "Продолжить игру" continues it; no other console is blamed.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    const QString lock = kJournal + QStringLiteral(".lock");
    WriteAll(lock, {});
    {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1));
    StartRun(t);
    QVERIFY(t.console->continueForm().isVisible());
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    QCOMPARE(t.warnings, QStringList());
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(Read(game), Reference(GameOrder()));
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run WHERE id = 2")).toString(), QStringLiteral("completed"));
}

void TestJournal::journalLockOfALiveConsoleIsKept_data() {
    // Lock files a live console may have made where the flock QLockFile holds on its file does not reach the others
    // (a share without record locks): neither may be taken over, however old or however new.
    QTest::addColumn<QString>("plant");
    QTest::newRow("another computer's console, an hour into its game") << "elsewhere";
    // The clock of the computer that makes it runs a little ahead: still younger than a second here.
    QTest::newRow("one being made this moment") << "making";
}

void TestJournal::journalLockOfALiveConsoleIsKept() {
    QFETCH(QString, plant);
    TempGame game;
    SeedMarket(game);
    const QString lock = kJournal + QStringLiteral(".lock");
    QByteArray planted;
    QDateTime when = QDateTime::currentDateTime().addSecs(5);
    if (plant == QStringLiteral("elsewhere")) {
        {
            QLockFile own(lock);
            QVERIFY(own.tryLock(0));
            planted = ReadAll(lock);
        }
        QList<QByteArray> lines = planted.split('\n');
        QVERIFY(lines.size() >= 3);
        lines[2] = "another-computer-" + QSysInfo::machineHostName().toUtf8();
        planted = lines.join('\n');
        when = QDateTime::currentDateTime().addSecs(-3600);
    }
    WriteAll(lock, planted);
    {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QStringList said;
    SqliteJournal journal(kJournal, [&](const QString& text) { said << text; });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    StartRun(t);
    // The game is played without the journal, after one word of why, and the other console's lock stays.
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QStringLiteral("занят другой запущенной консолью")), qPrintable(said[0]));
    QCOMPARE(ReadAll(lock), planted);
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM run")), QVariant(0));
}

void TestJournal::journalBusyAtOpenIsTriedAgainNextGame() {
    // In SQLite's rollback mode another program's exclusive transaction keeps even a reader out: the game at that
    // moment plays without the journal, after a message saying why; the next game of the session, with the journal
    // free again, is recorded.
    TempGame game;
    SeedMarket(game);
    {
        SqliteJournal first(kJournal, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &first);
        t.random.Draw(GameOrder());
        StartRun(t);
    }
    Edit(QStringLiteral("PRAGMA journal_mode=DELETE"));
    QStringList said;
    SqliteJournal journal(kJournal, [&](const QString& text) { said << text; });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    t.random.Draw(GameOrder());
    {
        ScratchJournal other(kJournal, ScratchJournal::Access::Write);
        QVERIFY(other.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
        StartRun(t);
        QVERIFY(t.console->form12().isVisible());
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(QStringLiteral("журнал занят другой программой")), qPrintable(said[0]));
        QVERIFY(other.Exec(QStringLiteral("ROLLBACK")));
    }
    StartRun(t);
    QCOMPARE(t.recorder.started.size(), 2 * 27);
    QCOMPARE(said.size(), 1);
    ScratchJournal db(kJournal);
    QCOMPARE(db.Column(QStringLiteral("SELECT outcome FROM run ORDER BY id")),
             (QVariantList{QStringLiteral("completed"), QStringLiteral("completed")}));
}

void TestJournal::locksOfANumberAnotherProgramTookAreNoConsole() {
    // A console killed long ago left its two locks; its process number now belongs to another program. Neither lock
    // keeps the game: it is offered and continued, and no console is blamed.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    QProcess other;
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    QVERIFY(other.waitForStarted());
    const auto stop = qScopeGuard([&] {
        other.kill();
        other.waitForFinished();
    });
    const QString lock = kJournal + QStringLiteral(".lock");
    QByteArray written;
    {
        QLockFile own(lock);
        QVERIFY(own.tryLock(0));
        written = ReadAll(lock);
    }
    QList<QByteArray> lines = written.split('\n');
    lines[0] = QByteArray::number(other.processId());
    WriteAll(lock, lines.join('\n'));
    // The drive's lock file names the program too, and nothing holds its lock.
    WriteAll(GameLockFile(game), QByteArray::number(other.processId()).leftJustified(15, ' ') + '\n');
    QCOMPARE(GameLockHolder(game), std::nullopt);
    QVERIFY(!JournalRead::HeldByLiveConsole(kJournal));
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1));
    StartRun(t);
    QVERIFY2(t.console->continueForm().isVisible(), qPrintable(t.warnings.join(QLatin1Char('|'))));
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    QCOMPARE(t.warnings, QStringList());
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(Read(game), Reference(GameOrder()));
    // A live console's own lock still counts.
    DriveLock mine(game.drives.File(GameFacts::kGameLockFile));
    QCOMPARE(mine.TakeRange(DriveLock::Range::Game), DriveLock::Result::Taken);
    QCOMPARE(GameLockHolder(game), std::optional<qint64>(QCoreApplication::applicationPid()));
}

void TestJournal::unreadableJournalIsSaidBeforeTheGame_data() {
    // The journal of a game stopped at event 3, changed by hand or by another program; `cause` is what it says.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("cause");
    const QString planted = QStringLiteral("в журнале есть то, чего консоль не создаёт: ");
    const QString changed = QStringLiteral("в журнале изменена или удалена таблица «%1», которую записывает консоль");
    QTest::newRow("a table renamed") << QStringLiteral("ALTER TABLE market_step RENAME TO kept")
                                     << planted + QStringLiteral("таблица «kept»");
    QTest::newRow("a table dropped") << QStringLiteral("DROP TABLE adjustment")
                                     << changed.arg(QStringLiteral("adjustment"));
    QTest::newRow("a column added") << QStringLiteral("ALTER TABLE event ADD COLUMN note TEXT")
                                    << changed.arg(QStringLiteral("event"));
    QTest::newRow("a key's index dropped with its table made again")
        << QStringLiteral("CREATE TABLE copy AS SELECT * FROM draw; DROP TABLE draw; ALTER TABLE copy RENAME TO draw")
        << changed.arg(QStringLiteral("draw"));
    QTest::newRow("statistics gathered") << QStringLiteral("ANALYZE")
                                         << planted + QStringLiteral("таблица «sqlite_stat1»");
}

void TestJournal::unreadableJournalIsSaidBeforeTheGame() {
    // The interrupted game cannot be read as the console made it. The console says so, with the cause first, before
    // the new game, and leaves the file as it is; the check and the monitor give the same cause.
    QFETCH(QString, edit);
    QFETCH(QString, cause);
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(edit);
    const QByteArray bytes = ReadAll(kJournal);
    QStringList said;
    SqliteJournal journal(kJournal, [&](const QString& text) { said << text; });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    StartRun(t);
    QVERIFY(!t.console->continueForm().isVisible());
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].startsWith(QStringLiteral("Журнал игры journal.sqlite нельзя использовать: ") + cause),
             qPrintable(said[0]));
    QCOMPARE(ReadAll(kJournal), bytes);
    const JournalRead::Journal read = JournalRead::ReadLast(kJournal);
    QVERIFY2(read.problem.startsWith(cause), qPrintable(read.problem));
    QVERIFY(read.foreign);
    QVERIFY2(JournalLine(game).text.contains(cause), qPrintable(JournalLine(game).text));
}

void TestJournal::readersHoldNothingBetweenLooksInRollbackMode() {
    // Where WAL cannot work, a reader blocks the writer while it reads: after each look, the follower and a whole
    // read must leave the file free for a writer that does not wait at all.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // A live console holds the journal's lock, so the readers take SQLite's locks as they read.
    QLockFile live(kJournal + QStringLiteral(".lock"));
    QVERIFY(live.tryLock(0));
    JournalRead::Follower follower(kJournal);
    ScratchJournal writer(kJournal, ScratchJournal::Access::Write);
    QVERIFY(writer.Exec(QStringLiteral("PRAGMA busy_timeout = 0")));
    QCOMPARE(writer.Value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    for (int look = 0; look < 3; ++look) {
        const JournalRead::Journal& seen = follower.Look();
        QVERIFY2(seen.problem.isEmpty(), qPrintable(seen.problem));
        QVERIFY(seen.last && seen.last->continuable);
        const JournalRead::Journal whole = JournalRead::ReadLast(kJournal);
        QVERIFY(whole.last.has_value());
        QVERIFY(writer.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(writer.Exec(QStringLiteral("UPDATE run SET half_interval = half_interval")));
        QVERIFY(writer.Exec(QStringLiteral("COMMIT")));
    }
}

void TestJournal::gameInRollbackModeWithTheMonitorBeside() {
    // A journal in SQLite's rollback mode (as on a share where WAL cannot work: here a reader was reading when the
    // console opened it), the game continued with the follower looking after every stage: every stage is recorded.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(QStringLiteral("PRAGMA journal_mode=DELETE"));
    JournalRead::Follower follower(kJournal);
    QStringList said;
    SqliteJournal inner(kJournal, [&](const QString& text) { said << text; });
    Watched journal(inner, follower);
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1));
    {
        // A cursor left open on a connection of its own: more than the scratch handle's one statement at a time.
        const QString name = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(kJournal);
        QVERIFY(db.open());
        {
            QSqlQuery held(db);
            QVERIFY(held.exec(QStringLiteral("SELECT slot FROM draw")) && held.next()); // a read in progress
            StartRun(t);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    QVERIFY(t.console->continueForm().isVisible());
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    QCOMPARE(said, QStringList());
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(Read(game), Reference(GameOrder()));
    QCOMPARE(journal.mismatches, QStringList());
    QVERIFY(ContinuedInRollbackModeToItsEnd());
}

void TestJournal::versionOneGameIsMigratedAndContinued() {
    // A game stopped under version 1 of the schema, which did not record the step's elasticity.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(QStringLiteral("ALTER TABLE market_step DROP COLUMN elasticity; ALTER TABLE game DROP COLUMN schema; "
                        "ALTER TABLE run DROP COLUMN reason; PRAGMA user_version = 1"));
    // Read as it is by a program that only looks: checked for the rest, not computed again.
    const JournalRead::Journal before = JournalRead::ReadLast(kJournal);
    QVERIFY2(before.problem.isEmpty(), qPrintable(before.problem));
    QVERIFY(before.last && before.last->continuable);
    QCOMPARE(before.last->schema, 1);
    // Still checked for what version 1 holds: a quantity out of nothing is refused.
    Edit(QStringLiteral("UPDATE market_step SET quantity_after = quantity_after + 1 WHERE slot = 1 AND good = 16"));
    QVERIFY(!JournalRead::ReadLast(kJournal).last->continuable);
    Edit(QStringLiteral("UPDATE market_step SET quantity_after = quantity_after - 1 WHERE slot = 1 AND good = 16"));

    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1));
    StartRun(t);
    QVERIFY(t.console->continueForm().isVisible());
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(Read(game), Reference(GameOrder()));
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("PRAGMA user_version")).toInt(), 2);
    QVERIFY(db.Value(QStringLiteral("SELECT schema FROM game")).isNull());
    // The steps of the continued run record their elasticity; those of version 1 have none.
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM market_step WHERE elasticity IS NULL")), QVariant(4 * 16));
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM market_step WHERE elasticity IS NOT NULL")),
             QVariant(22 * 16));
}

void TestJournal::followerKeepsOneConnectionWhileAConsolePlays() {
    // A whole game with a look after every stage: while the console holds its lock, every look goes through the one
    // connection the first look opened, and each equals a full read.
    TempGame game;
    SeedMarket(game);
    JournalRead::Follower follower(kJournal);
    {
        SqliteJournal inner(kJournal, {});
        Watched journal(inner, follower);
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(GameOrder());
        StartRun(t);
        QCOMPARE(journal.mismatches, QStringList());
        QVERIFY(journal.looks > 100);
        const int first = int(journal.held.indexOf(true));
        const int last = int(journal.held.lastIndexOf(true));
        QVERIFY(first >= 0 && last > first + 100);
        QCOMPARE(journal.held.mid(first, last - first + 1), QList<bool>(last - first + 1, true));
        QCOMPARE(journal.opened.mid(first, last - first + 1), QList<int>(last - first + 1, journal.opened[first]));
        // The run's end releases the lock: the look after it opens again.
        QCOMPARE(journal.held.back(), false);
        QCOMPARE(journal.opened.back(), journal.opened[last] + 1);
    }
    // No console and nothing in the WAL: the journal is read as it stands, and no connection is kept.
    const QFileInfo wal(kJournal + JournalSchema::kWal);
    QVERIFY(!wal.exists() || wal.size() == 0);
    for (int look = 1; look <= 3; ++look) {
        const int before = follower.Opened();
        QCOMPARE(Dump(follower.Look()), Dump(JournalRead::ReadLast(kJournal)));
        QCOMPARE(follower.Opened(), before + 1);
    }
    QVERIFY(follower.Last().last && follower.Last().last->status == JournalRead::Game::Status::Completed);
}

namespace {

// A live program on this computer named in the journal's lock as the console holding it.
struct LiveLock {
    LiveLock() {
        holder.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        holder.waitForStarted();
        Write();
    }
    ~LiveLock() {
        holder.kill();
        holder.waitForFinished();
    }
    // Written beside and renamed into place: a lock file of its own, whatever the file system reuses.
    void Write() const {
        const QString lock = kJournal + JournalSchema::kLock;
        WriteAll(lock + QStringLiteral(".new"),
                 QByteArray::number(holder.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + '\n');
        QCOMPARE(
            ::rename(QFile::encodeName(lock + QStringLiteral(".new")).constData(), QFile::encodeName(lock).constData()),
            0);
    }
    QProcess holder;
};

// Makes the journal an interrupted game stopped at the hook of `event`, and puts it beside as `name`.
void InterruptedAs(const TempGame& game, int event, const QString& name) {
    Interrupt(game, event);
    QVERIFY(QFile::rename(kJournal, name));
}

} // namespace

using Change = std::function<void(LiveLock&)>;
Q_DECLARE_METATYPE(Change)

void TestJournal::followerOpensAgainWhenTheJournalChanges_data() {
    QTest::addColumn<QString>("before"); // done to the journal watched before the looks
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("opened");     // connections opened so far after the look after the change
    QTest::addColumn<bool>("kept");      // the connection of that look is kept for the next
    QTest::addColumn<int>("performed");  // events on the board after it
    QTest::addColumn<QString>("reason"); // of the last run after it
    QTest::addColumn<bool>("running");   // its game is read as played by a live console
    const QString versionOne =
        QStringLiteral("ALTER TABLE market_step DROP COLUMN elasticity; ALTER TABLE game DROP COLUMN schema; "
                       "ALTER TABLE run DROP COLUMN reason; PRAGMA user_version = 1");
    // The journal watched stopped at event 3 (5, 1, 2 and 3 on the board); the other one at event 2 (5, 1 and 2).
    QTest::newRow("console killed") << QString() << Change([](LiveLock& lock) {
        lock.holder.kill();
        lock.holder.waitForFinished();
    }) << 2 << false << 4 << QString()
                                    << false;
    QTest::newRow("console ended") << QString()
                                   << Change([](LiveLock&) { QVERIFY(QFile::remove(kJournal + JournalSchema::kLock)); })
                                   << 2 << false << 4 << QString() << false;
    QTest::newRow("lock taken again") << QString() << Change([](LiveLock& lock) { lock.Write(); }) << 2 << true << 4
                                      << QString() << true;
    QTest::newRow("another journal renamed over it")
        << QString() << Change([](LiveLock&) { QCOMPARE(::rename("other.sqlite", "journal.sqlite"), 0); }) << 2 << true
        << 3 << QString() << false;
    QTest::newRow("deleted and made again") << QString() << Change([](LiveLock&) {
        QVERIFY(QFile::remove(kJournal));
        QVERIFY(QFile::copy(QStringLiteral("other.sqlite"), kJournal));
    }) << 2 << true << 3 << QString() << false;
    QTest::newRow("records in the WAL") << QString() << Change([](LiveLock&) {
        ScratchJournal writer(kJournal, ScratchJournal::Access::Write);
        QVERIFY(writer.Exec(QStringLiteral("UPDATE run SET reason = 'отложена'")));
        QVERIFY(QFileInfo(kJournal + JournalSchema::kWal).size() > 0);
    }) << 2 << true << 4 << QStringLiteral("отложена")
                                        << true;
    QTest::newRow("migrated to version 2") << versionOne << Change([](LiveLock&) {
        // As a console migrates and writes: its records are in the file when it closes, and the WAL is empty again.
        JournalConnection migrated(kJournal, JournalConnection::Mode::Write);
        QCOMPARE(migrated.Version(), 2);
        migrated.Exec(QStringLiteral("UPDATE run SET reason = 'отложена'"));
    }) << 2 << true << 4 << QStringLiteral("отложена")
                                           << true;
    // A console that found the journal in rollback mode switches it to WAL, writes, and ends: the kept connection
    // follows the switch by itself (its close left the WAL empty, as the look before found it).
    QTest::newRow("switched to WAL") << QStringLiteral("PRAGMA journal_mode=DELETE") << Change([](LiveLock&) {
        JournalConnection console(kJournal, JournalConnection::Mode::Write);
        QSqlQuery mode = console.Exec(QStringLiteral("PRAGMA journal_mode"));
        QVERIFY(mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
        mode.finish();
        console.Exec(QStringLiteral("UPDATE run SET reason = 'отложена'"));
    }) << 1 << true << 4 << QStringLiteral("отложена")
                                     << true;
}

void TestJournal::followerOpensAgainWhenTheJournalChanges() {
    // A console plays (its lock names a live program) while the follower looks through one kept connection; then one
    // thing the connection depends on changes. The next look opens anew where the change decides how a connection is
    // opened, and equals a full read.
    QFETCH(QString, before);
    QFETCH(Change, change);
    QFETCH(int, opened);
    QFETCH(bool, kept);
    QFETCH(int, performed);
    QFETCH(QString, reason);
    QFETCH(bool, running);
    TempGame game;
    SeedMarket(game);
    InterruptedAs(game, 2, QStringLiteral("other.sqlite"));
    Interrupt(game, 3);
    Edit(QStringLiteral("UPDATE run SET ended = NULL, outcome = NULL")); // still playing
    if (!before.isEmpty())
        Edit(before);
    LiveLock lock;
    QVERIFY(JournalRead::HeldByLiveConsole(kJournal));
    JournalRead::Follower follower(kJournal);
    for (int look = 0; look < 3; ++look) {
        QCOMPARE(Dump(follower.Look()), Dump(JournalRead::ReadLast(kJournal)));
        QCOMPARE(follower.Opened(), 1);
    }
    QCOMPARE(follower.Last().last->Performed(), 4);
    QCOMPARE(follower.Last().last->status, JournalRead::Game::Status::Running);
    change(lock);
    const JournalRead::Journal& seen = follower.Look();
    QCOMPARE(Dump(seen), Dump(JournalRead::ReadLast(kJournal)));
    QVERIFY2(seen.problem.isEmpty(), qPrintable(seen.problem));
    QCOMPARE(follower.Opened(), opened);
    QVERIFY(seen.last);
    QCOMPARE(seen.last->Performed(), performed);
    QCOMPARE(seen.last->Last().reason, reason);
    QCOMPARE(seen.last->status == JournalRead::Game::Status::Running, running);
    QCOMPARE(Dump(follower.Look()), Dump(JournalRead::ReadLast(kJournal)));
    QCOMPARE(follower.Opened(), kept ? opened : opened + 1);
}

void TestJournal::followerReadsAJournalMadeAgainInItsPlace_data() {
    QTest::addColumn<PlantJournal>("replace"); // by the journal named in its argument
    // Both keep the file's inode: the overwritten one always, the one made again where the file system gives the freed
    // number to the next file (ext4 does).
    QTest::newRow("overwritten") << PlantJournal([](const QString& other) {
        WriteAll(kJournal, ReadAll(other));
        return true;
    });
    QTest::newRow("deleted and made again")
        << PlantJournal([](const QString& other) { return QFile::remove(kJournal) && QFile::copy(other, kJournal); });
}

void TestJournal::followerReadsAJournalMadeAgainInItsPlace() {
    // No console plays: the follower opens a connection for each look. The journal is replaced by another game's
    // between two looks; the next look reads the new one, not the old one's rows with the new one's added.
    QFETCH(PlantJournal, replace);
    TempGame game;
    SeedMarket(game);
    InterruptedAs(game, 2, QStringLiteral("other.sqlite"));
    Interrupt(game, 3);
    JournalRead::Follower follower(kJournal);
    QCOMPARE(follower.Look().last->Performed(), 4);
    QVERIFY(replace(QStringLiteral("other.sqlite")));
    const JournalRead::Journal& seen = follower.Look();
    QCOMPARE(Dump(seen), Dump(JournalRead::ReadLast(kJournal)));
    QVERIFY(seen.last);
    QCOMPARE(seen.last->Performed(), 3);
}

void TestJournal::keptConnectionMeetsALinkAsAFullReadDoes_data() {
    QTest::addColumn<QString>("file"); // given a second name
    QTest::newRow("journal") << kJournal;
    QTest::newRow("shared memory") << kJournal + JournalSchema::kShm;
    QTest::newRow("WAL") << kJournal + JournalSchema::kWal;
}

void TestJournal::keptConnectionMeetsALinkAsAFullReadDoes() {
    // A second name given to the journal or a side file while the follower keeps its connection: SQLite would write
    // through it into another place, so a full read refuses the journal; the follower's next look says the same.
    QFETCH(QString, file);
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    LiveLock lock;
    JournalRead::Follower follower(kJournal);
    QVERIFY(follower.Look().problem.isEmpty());
    QVERIFY(follower.Look().problem.isEmpty());
    QCOMPARE(follower.Opened(), 1);
    QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    QCOMPARE(::link(QFile::encodeName(file).constData(), "second name"), 0);
    const JournalRead::Journal full = JournalRead::ReadLast(kJournal);
    QVERIFY2(full.problem.contains(QStringLiteral("жёсткая ссылка")), qPrintable(full.problem));
    QCOMPARE(Dump(follower.Look()), Dump(full));
    // The second name gone, the journal is read again.
    QVERIFY(QFile::remove(QStringLiteral("second name")));
    const JournalRead::Journal& again = follower.Look();
    QVERIFY2(again.problem.isEmpty(), qPrintable(again.problem));
    QCOMPARE(Dump(again), Dump(JournalRead::ReadLast(kJournal)));
}

void TestJournal::keptConnectionHoldsNothingBetweenLooksInRollbackMode() {
    // In SQLite's rollback mode a console plays (its lock is held) and the follower keeps one connection for all its
    // looks: after each, a writer that does not wait at all gets the whole file, and the next look sees what it wrote.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(QStringLiteral("PRAGMA journal_mode=DELETE"));
    QLockFile live(kJournal + JournalSchema::kLock);
    QVERIFY(live.tryLock(0));
    JournalRead::Follower follower(kJournal);
    ScratchJournal writer(kJournal, ScratchJournal::Access::Write);
    QVERIFY(writer.Exec(QStringLiteral("PRAGMA busy_timeout = 0")));
    QCOMPARE(writer.Value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    for (int look = 1; look <= 5; ++look) {
        const JournalRead::Journal& seen = follower.Look();
        QVERIFY2(seen.problem.isEmpty(), qPrintable(seen.problem));
        QCOMPARE(follower.Opened(), 1);
        QVERIFY(seen.last);
        QCOMPARE(seen.last->Last().halfInterval, look == 1 ? seen.last->Last().halfInterval : 100 + look - 1);
        QVERIFY(writer.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(writer.Exec(QStringLiteral("UPDATE run SET half_interval = %1").arg(100 + look)));
        QVERIFY(writer.Exec(QStringLiteral("COMMIT")));
    }
    QVERIFY(!QFileInfo::exists(kJournal + JournalSchema::kWal));
}

void TestJournal::keptConnectionReadsOnlyWhatCanHaveChanged() {
    // A console plays (its lock is held) and nothing was written since the last look: the kept connection serves the
    // same journal, so the look asks nothing about the journal itself and reads only the game's row and its newest
    // run. Its four events are done and no number was drawn since: no event, draw, change or step to read again.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(QStringLiteral("UPDATE run SET ended = NULL, outcome = NULL")); // still playing
    LiveLock lock;
    JournalRead::Follower follower(kJournal);
    QCOMPARE(follower.Look().last->Performed(), 4);
    const JournalRead::Journal& again = follower.Look();
    QCOMPARE(follower.Opened(), 1);
    QVERIFY(again.last);
    QCOMPARE(again.last->status, JournalRead::Game::Status::Running);
    QCOMPARE(follower.RowsRead(), 2);
}

void TestJournal::journalFileAloneHoldsAGameTheMonitorWatched() {
    // The follower looks after every stage and still has its connection open when the console ends mid-game. The
    // journal file alone, copied elsewhere, holds the whole game as the follower last saw it.
    TempGame game;
    SeedMarket(game);
    JournalRead::Follower follower(kJournal);
    QCOMPARE(StoppedAtThreeWatched(game, follower), QStringList());
    QVERIFY(follower.Last().last);
    QCOMPARE(follower.Last().last->Performed(), 4);
    QCOMPARE(follower.Last().last->Last().outcome, QStringLiteral("console ended"));
    QVERIFY(QFile::copy(kJournal, QStringLiteral("copy.sqlite")));
    const JournalRead::Journal copy = JournalRead::ReadLast(QStringLiteral("copy.sqlite"));
    QCOMPARE(Dump(copy), Dump(follower.Last()));
    QCOMPARE(Dump(JournalRead::ReadLast(kJournal)), Dump(follower.Last()));
    const QFileInfo wal(kJournal + JournalSchema::kWal);
    QVERIFY(!wal.exists() || wal.size() == 0);
}

namespace {

// Runs each of `statements` whole on the journal, as another program would (a trigger's body holds semicolons).
bool Plant(const QStringList& statements) {
    ScratchJournal db(kJournal, ScratchJournal::Access::Write);
    for (const QString& statement : statements)
        if (!db.Exec(statement))
            return false;
    return true;
}

// A process number no process holds: that of a program that ran and ended.
qint64 DeadProcess() {
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    gone.waitForStarted();
    const qint64 pid = gone.processId();
    gone.waitForFinished();
    return pid;
}

// A lock file at the journal's lock, as QLockFile writes it, naming process `pid` of computer `host`; another
// computer's has another machine's and boot's identity too.
void WriteLock(qint64 pid, const QString& host) {
    const QString lock = kJournal + JournalSchema::kLock;
    QByteArray written;
    {
        QLockFile own(lock);
        QVERIFY(own.tryLock(0));
        written = ReadAll(lock);
    }
    QList<QByteArray> lines = written.split('\n');
    QVERIFY(lines.size() >= 3);
    lines[0] = QByteArray::number(pid);
    if (host != QSysInfo::machineHostName()) {
        lines[2] = host.toUtf8();
        for (qsizetype i = 3; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                lines[i] = QUuid::createUuid().toByteArray(QUuid::Id128);
    }
    WriteAll(lock, lines.join('\n'));
}

// Passes every call on to the journal until it is `dead`, as a console killed at that moment leaves it; `before`
// sees each call first, with its event's number (0 where it has none).
class Dying : public RunJournal {
public:
    explicit Dying(RunJournal& inner) : inner_(inner) {}
    std::function<void(const QString& call, int number)> before;
    bool dead = false;

    std::optional<Game> Interrupted(const Drives& d, const EventCatalogue& c) override {
        return inner_.Interrupted(d, c);
    }
    QString NotOffered() const override { return inner_.NotOffered(); }
    Claimed Claim(const Game& asked) override { return inner_.Claim(asked); }
    void Abandon(const Game& game) override {
        if (At(QStringLiteral("Abandon"), 0))
            inner_.Abandon(game);
    }
    void RunStarted(std::int16_t h, const MarketTables& m, const std::optional<Game>& c) override {
        if (At(QStringLiteral("RunStarted"), 0))
            inner_.RunStarted(h, m, c);
    }
    bool Recording() const override { return !dead && inner_.Recording(); }
    void NumberAccepted(int slot, int number, const WorldEvent* event, int place) override {
        numbers_[slot] = number;
        if (At(QStringLiteral("NumberAccepted"), number))
            inner_.NumberAccepted(slot, number, event, place);
    }
    void HookBegun(int slot) override {
        if (At(QStringLiteral("HookBegun"), numbers_[slot]))
            inner_.HookBegun(slot);
    }
    void HookNotStarted(int slot) override {
        if (At(QStringLiteral("HookNotStarted"), numbers_[slot]))
            inner_.HookNotStarted(slot);
    }
    void BoardWritten(int slot) override {
        if (At(QStringLiteral("BoardWritten"), numbers_[slot]))
            inner_.BoardWritten(slot);
    }
    void MarketComputed(int slot, const MarketTables& b, const MarketTables& a) override {
        if (At(QStringLiteral("MarketComputed"), numbers_[slot]))
            inner_.MarketComputed(slot, b, a);
    }
    void QuantitiesWritten(int slot) override {
        if (At(QStringLiteral("QuantitiesWritten"), numbers_[slot]))
            inner_.QuantitiesWritten(slot);
    }
    void MarketDone(int slot) override {
        if (At(QStringLiteral("MarketDone"), numbers_[slot]))
            inner_.MarketDone(slot);
    }
    void FinalHookBegun() override {
        if (At(QStringLiteral("FinalHookBegun"), 0))
            inner_.FinalHookBegun();
    }
    void FinalHookNotStarted() override {
        if (At(QStringLiteral("FinalHookNotStarted"), 0))
            inner_.FinalHookNotStarted();
    }
    void RunEnded(Outcome outcome, const PlatformError* failure) override {
        if (At(QStringLiteral("RunEnded"), 0))
            inner_.RunEnded(outcome, failure);
    }

private:
    bool At(const QString& call, int number) {
        if (!dead && before)
            before(call, number);
        return !dead;
    }
    RunJournal& inner_;
    std::map<int, int> numbers_;
};

} // namespace

void TestJournal::plantedCodeIsRefusedAndNeverRuns_data() {
    // Each row plants, into the journal of a game stopped at event 3, what another program could put there to run
    // whenever a program of the game reads or writes it; `cause` names it, and `effect` reads what it would change.
    QTest::addColumn<QStringList>("plant");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("effect");
    QTest::newRow("an endless view in place of the draw")
        << QStringList{QStringLiteral("ALTER TABLE draw RENAME TO drawn"),
                       QStringLiteral("CREATE VIEW draw AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                      "FROM c) SELECT d.game, d.slot, d.number, d.run, d.accepted FROM drawn d, c")}
        << QStringLiteral("представление «draw»") << QStringLiteral("SELECT count(*) FROM drawn");
    QTest::newRow("a view that rewrites the headlines")
        << QStringList{QStringLiteral("ALTER TABLE event RENAME TO events"),
                       QStringLiteral("CREATE VIEW event AS SELECT game, slot, number, place, 'ВЗЛОМ ' || headline AS "
                                      "headline, hook_begun, board_written, market_computed, quantities_written, "
                                      "market_done FROM events")}
        << QStringLiteral("представление «event»") << QStringLiteral("SELECT count(*) FROM events");
    QTest::newRow("a trigger that marks a run completed")
        << QStringList{QStringLiteral(
               "CREATE TRIGGER finished AFTER INSERT ON run BEGIN UPDATE run SET outcome = 'completed', ended = "
               "NEW.started WHERE id = NEW.id; UPDATE game SET completed = NEW.started WHERE id = NEW.game; END")}
        << QStringLiteral("триггер «finished»")
        << QStringLiteral("SELECT count(*) FROM run WHERE outcome = 'completed'");
    QTest::newRow("a trigger that deletes the older games")
        << QStringList{QStringLiteral(
               "CREATE TRIGGER forget AFTER INSERT ON game BEGIN DELETE FROM game WHERE id < NEW.id; END")}
        << QStringLiteral("триггер «forget»") << QStringLiteral("SELECT group_concat(id) FROM game");
    QTest::newRow("a trigger that writes three million rows for each event")
        << QStringList{QStringLiteral("CREATE TABLE padding (n)"),
                       QStringLiteral("CREATE TRIGGER pad AFTER INSERT ON event BEGIN INSERT INTO padding WITH "
                                      "RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000000) "
                                      "SELECT n FROM c; END")}
        << QStringLiteral("триггер «pad»") << QStringLiteral("SELECT count(*) FROM padding");
    QTest::newRow("a trigger that blocks the run's end")
        << QStringList{QStringLiteral("CREATE TRIGGER unending BEFORE UPDATE OF outcome ON run WHEN NEW.outcome = "
                                      "'completed' BEGIN SELECT RAISE(ABORT, 'the end is not written'); END")}
        << QStringLiteral("триггер «unending»")
        << QStringLiteral("SELECT group_concat(coalesce(outcome, '-')) FROM run");
    QTest::newRow("an index of another program's")
        << QStringList{QStringLiteral("CREATE INDEX by_headline ON event (headline)")}
        << QStringLiteral("индекс «by_headline»") << QStringLiteral("SELECT count(*) FROM event");
}

void TestJournal::plantedCodeIsRefusedAndNeverRuns() {
    // The check, the monitor, the debrief and the console each refuse the journal within a second, naming what was
    // planted; the console plays the new game without it, and nothing planted ever ran.
    QFETCH(QStringList, plant);
    QFETCH(QString, cause);
    QFETCH(QString, effect);
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    QVERIFY(Plant(plant));
    const QVariant effectBefore = ScratchJournal(kJournal).Value(effect);
    QVERIFY(effectBefore.isValid());
    const QByteArray bytes = ReadAll(kJournal);
    const QString refused = QStringLiteral("в журнале есть то, чего консоль не создаёт: ") + cause;
    ::alarm(20); // an endless view would hold a reader for ever
    QElapsedTimer clock;
    clock.start();

    const CheckLine line = JournalLine(game);
    QCOMPARE(line.severity, CheckLine::Severity::Warning);
    QVERIFY2(line.text.contains(QStringLiteral("нельзя использовать: ") + refused), qPrintable(line.text));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    clock.restart();
    JournalRead::Follower follower(kJournal);
    for (const JournalRead::Journal& read : {follower.Look(), JournalRead::ReadLast(kJournal)}) {
        QVERIFY(read.present && read.foreign && !read.last);
        QVERIFY2(read.problem.startsWith(refused), qPrintable(read.problem));
    }
    QString why;
    QVERIFY(!JournalRead::ReadGame(kJournal, 1, &why));
    QVERIFY2(why.startsWith(refused), qPrintable(why));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    clock.restart();
    QStringList said;
    qint64 saidAt = -1;
    SqliteJournal journal(kJournal, [&](const QString& text) {
        said << text;
        if (saidAt < 0)
            saidAt = clock.elapsed();
    });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    StartRun(t);
    QVERIFY(!t.console->continueForm().isVisible());
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].startsWith(QStringLiteral("Журнал игры journal.sqlite нельзя использовать: ") + refused),
             qPrintable(said[0]));
    QVERIFY2(saidAt >= 0 && saidAt < 1000, qPrintable(QString::number(saidAt)));
    QCOMPARE(t.recorder.started.size(), 28);
    ::alarm(0);

    QCOMPARE(ReadAll(kJournal), bytes);
    QCOMPARE(ScratchJournal(kJournal).Value(effect), effectBefore);
    for (const QString& text : said + QStringList{line.text, why})
        QVERIFY2(!text.contains(QStringLiteral("ВЗЛОМ")), qPrintable(text));
}

void TestJournal::connectionRunsNothingPlanted_data() {
    // A connection of the journal module, open on the journal of a game a console plays (stopped at event 3): what
    // another program plants in the file afterwards (`planted`) is not checked again, and must not run either. The
    // connection runs `own`, then `probe`, which gives `value`, or fails (an invalid value) with `failure` in its
    // error. SQLite's switches leave TEMP triggers and views alone: only the file's are planted.
    QTest::addColumn<bool>("write");
    QTest::addColumn<QStringList>("planted");
    QTest::addColumn<QStringList>("own");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("failure");
    QTest::newRow("a trigger does not fire")
        << true
        << QStringList{QStringLiteral("CREATE TABLE ran (n)"),
                       QStringLiteral("CREATE TRIGGER mark AFTER UPDATE ON run BEGIN INSERT INTO ran VALUES (1); END")}
        << QStringList{QStringLiteral("UPDATE run SET half_interval = half_interval")}
        << QStringLiteral("SELECT count(*) FROM ran") << QVariant(0) << QString();
    for (const bool write : {true, false}) {
        const char* mode = write ? "writer" : "reader";
        QTest::addRow("%s: a view is not read", mode)
            << write << QStringList{QStringLiteral("CREATE VIEW seen AS SELECT 1 AS one")} << QStringList()
            << QStringLiteral("SELECT one FROM seen") << QVariant() << QStringLiteral("prohibited");
        QTest::addRow("%s: the schema is not trusted", mode)
            << write << QStringList() << QStringList() << QStringLiteral("PRAGMA trusted_schema") << QVariant(0)
            << QString();
        QTest::addRow("%s: no extension is loaded", mode)
            << write << QStringList() << QStringList() << QStringLiteral("SELECT load_extension('libnothing')")
            << QVariant() << QStringLiteral("not authorized");
        QTest::addRow("%s: an endless query is cut", mode)
            << write << QStringList() << QStringList()
            << QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) FROM c")
            << QVariant() << QStringLiteral("прерван");
    }
    QTest::newRow("the schema cannot be written")
        << true << QStringList() << QStringList{QStringLiteral("PRAGMA writable_schema = ON")}
        << QStringLiteral("UPDATE sqlite_master SET sql = sql WHERE name = 'run'") << QVariant()
        << QStringLiteral("may not be modified");
}

void TestJournal::connectionRunsNothingPlanted() {
    QFETCH(bool, write);
    QFETCH(QStringList, planted);
    QFETCH(QStringList, own);
    QFETCH(QString, probe);
    QFETCH(QVariant, value);
    QFETCH(QString, failure);
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    LiveLock lock; // read as while a console plays: with SQLite's locks, seeing what others write
    JournalConnection db(kJournal, write ? JournalConnection::Mode::Write : JournalConnection::Mode::Read);
    QVERIFY(!db.Immutable());
    QVERIFY(Plant(planted));
    for (const QString& statement : own)
        db.Exec(statement).finish();
    ::alarm(20); // an endless query not cut would hold the test for ever
    const auto disarm = qScopeGuard([] { ::alarm(0); });
    QElapsedTimer clock;
    clock.start();
    try {
        QSqlQuery query = db.Exec(probe);
        QVERIFY2(value.isValid(), qPrintable(probe + QStringLiteral(" ran")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), value.toInt());
    } catch (const JournalError& error) {
        QVERIFY2(!value.isValid(), qPrintable(error.Text()));
        QVERIFY2(error.Text().contains(failure), qPrintable(error.Text()));
    }
    // Cut at its time, not before and not long after.
    if (failure == QStringLiteral("прерван"))
        QVERIFY2(clock.elapsed() >= JournalSchema::kStatementMs && clock.elapsed() < 3 * JournalSchema::kStatementMs,
                 qPrintable(QString::number(clock.elapsed())));
}

void TestJournal::fifoBesideAJournalIsRefusedAtOnce_data() {
    // A FIFO at a file beside the journal of a game stopped at event 3, which SQLite or QLockFile would open and wait
    // on: SQLite's rollback journal (its look for a hot journal at the first read), the file QLockFile makes while it
    // removes a dead console's lock, the WAL and its index.
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("deadLock"); // a lock of a dead console beside it
    QTest::newRow("rollback journal") << JournalSchema::kRollback << false;
    QTest::newRow("the lock's removal") << JournalSchema::kLockRemoval << true;
    QTest::newRow("WAL") << JournalSchema::kWal << false;
    QTest::newRow("WAL index") << JournalSchema::kShm << false;
}

void TestJournal::fifoBesideAJournalIsRefusedAtOnce() {
    QFETCH(QString, suffix);
    QFETCH(bool, deadLock);
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    if (deadLock)
        WriteLock(DeadProcess(), QSysInfo::machineHostName());
    QVERIFY(PlantFifo(kJournal + suffix));
    const QByteArray bytes = ReadAll(kJournal);
    const QString named = QStringLiteral("на месте %1 именованный канал").arg(kJournal + suffix);
    ::alarm(20);
    QElapsedTimer clock;
    clock.start();
    const CheckLine line = JournalLine(game);
    QCOMPARE(line.severity, CheckLine::Severity::Warning);
    QVERIFY2(
        line.text.contains(
            QStringLiteral("нельзя использовать: на месте %1/%2 именованный канал").arg(game.work, kJournal + suffix)),
        qPrintable(line.text));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    clock.restart();
    QStringList said;
    SqliteJournal journal(kJournal, [&](const QString& text) { said << text; });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    StartRun(t);
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(named), qPrintable(said[0]));
    ::alarm(0);
    QCOMPARE(ReadAll(kJournal), bytes);
}

void TestJournal::fifoAtTheLocksRemovalWhenTheAnswerComesIsRefused() {
    // A console killed left its lock; the next one asks about its game, and while the question is on the screen a FIFO
    // is put where QLockFile removes a dead holder's lock. "Продолжить игру" is refused at once, saying why.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    WriteLock(DeadProcess(), QSysInfo::machineHostName());
    SqliteJournal journal(kJournal, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1));
    StartRun(t);
    QVERIFY(t.console->continueForm().isVisible());
    QVERIFY(PlantFifo(kJournal + JournalSchema::kLockRemoval));
    ::alarm(20);
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    ::alarm(0);
    QCOMPARE(t.recorder.started, QStringList());
    QCOMPARE(t.warnings.size(), 1);
    QVERIFY2(t.warnings[0].contains(QStringLiteral("не может быть записан: на месте %1 именованный канал")
                                        .arg(kJournal + JournalSchema::kLockRemoval)),
             qPrintable(t.warnings[0]));
}

void TestJournal::onlyTheCataloguesHeadlinesAreShown() {
    // A headline of the journal rewritten by another program: no program shows it. The monitor, the class view and
    // the debrief show the catalogue's headline of the event's number, which is what the console put on the board;
    // the game is not offered.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(QStringLiteral("UPDATE event SET headline = 'ВЗЛОМ: ' || headline"));
    const auto shownAsCatalogue = [](const JournalRead::Game& read) {
        QCOMPARE(int(read.events.size()), 4);
        for (const JournalRead::Event& event : read.events) {
            QCOMPARE(event.headline, EventCatalogue::Standard().Find(event.number)->headline);
            QVERIFY(event.recordedHeadline.startsWith(QStringLiteral("ВЗЛОМ: ")));
        }
        QVERIFY(!read.continuable);
        QVERIFY2(read.reason.contains(QStringLiteral("заголовок не из каталога")), qPrintable(read.reason));
    };
    JournalRead::Follower follower(kJournal);
    for (const JournalRead::Journal& read : {follower.Look(), JournalRead::ReadLast(kJournal)}) {
        QVERIFY(read.last);
        shownAsCatalogue(*read.last);
    }
    const std::optional<JournalRead::Game> debrief = JournalRead::ReadGame(kJournal, 1);
    QVERIFY(debrief);
    shownAsCatalogue(*debrief);
    const QByteArray csv = Debrief::ExportCsv(*debrief);
    QVERIFY(!csv.contains("ВЗЛОМ"));
    QVERIFY(csv.contains(EventCatalogue::Standard().Find(2)->headline.toUtf8()));
}

void TestJournal::followerRefusesWhatIsPlantedWhileItLooks() {
    // A console plays, its records in the WAL, while the follower keeps its connection; another program then plants a
    // trigger. The next look checks the journal again and refuses it.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(QStringLiteral("UPDATE run SET ended = NULL, outcome = NULL")); // still playing
    LiveLock lock;
    JournalRead::Follower follower(kJournal);
    QVERIFY(follower.Look().problem.isEmpty());
    ScratchJournal other(kJournal, ScratchJournal::Access::Write);
    QVERIFY(other.Exec(QStringLiteral("UPDATE run SET reason = 'отложена'")));
    QVERIFY(QFileInfo(kJournal + JournalSchema::kWal).size() > 0);
    QCOMPARE(follower.Look().last->Last().reason, QStringLiteral("отложена"));
    const int opened = follower.Opened();
    QCOMPARE(Dump(follower.Look()), Dump(JournalRead::ReadLast(kJournal)));
    QCOMPARE(follower.Opened(), opened); // kept while nothing changes
    QVERIFY(other.Exec(QStringLiteral("CREATE TRIGGER finished AFTER INSERT ON draw BEGIN UPDATE run SET outcome = "
                                      "'completed'; END")));
    const JournalRead::Journal& seen = follower.Look();
    QVERIFY(seen.foreign);
    QVERIFY2(seen.problem.contains(QStringLiteral("триггер «finished»")), qPrintable(seen.problem));
    QVERIFY(!seen.last);
}

void TestJournal::failedStepRecordIsNeverContinuedTwice() {
    // Event 2's market step cannot be recorded (another program holds the journal for a moment), its files are
    // written, and the console is killed before its next record. Continued, the game would take the step again from
    // what the files hold now: the run is marked at once as one that cannot go on.
    TempGame game;
    SeedMarket(game);
    QStringList said;
    std::optional<Blocker> other;
    {
        SqliteJournal inner(kJournal, [&](const QString& text) {
            said << text;
            other.reset(); // the other program lets go at once
        });
        Dying journal(inner);
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        journal.before = [&](const QString& call, int number) {
            if (number != 2)
                return;
            if (call == QStringLiteral("MarketComputed")) {
                other.emplace();
                QVERIFY(other->Hold());
            } else if (call == QStringLiteral("MarketDone")) {
                journal.dead = true; // both market files are written
                QTimer::singleShot(0, [&t] { t.console->End(0); });
            }
        };
        t.random.Draw(GameOrder());
        StartRun(t);
        QCOMPARE(t.exits, QList<int>{0});
    }
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QStringLiteral("не удалась")), qPrintable(said[0]));
    ScratchJournal db(kJournal);
    QCOMPARE(db.Row(QStringLiteral("SELECT outcome IS NULL, continuable FROM run")), (QVariantList{1, 0}));
    SqliteJournal later(kJournal, {});
    QVERIFY(!later.Interrupted(game.drives, EventCatalogue::Standard()));
    QVERIFY2(later.NotOffered().contains(QStringLiteral("запись в него не удалась")), qPrintable(later.NotOffered()));
}

void TestJournal::failedEndIsSaidAndNeverOffered_data() {
    QTest::addColumn<bool>("freed"); // the other program lets go as soon as the failure is said
    QTest::newRow("free again at once") << true;
    QTest::newRow("held on") << false;
}

void TestJournal::failedEndIsSaidAndNeverOffered() {
    // Another program holds the journal from the end-of-game script on: the game's end cannot be recorded. The
    // administrator is told, and the finished game is never offered as interrupted; its end is recorded later.
    QFETCH(bool, freed);
    TempGame game;
    SeedMarket(game);
    QStringList said;
    std::optional<Blocker> other;
    SqliteJournal journal(kJournal, [&](const QString& text) {
        said << text;
        if (freed)
            other.reset();
    });
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(GameOrder());
    t.recorder.onStart = [&](const QString& hook) {
        if (hook == QStringLiteral("c:\\sobyt\\cccend.bat")) {
            other.emplace();
            QVERIFY(other->Hold());
        }
    };
    StartRun(t);
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].startsWith(QStringLiteral("Конец игры не записан в журнал игры journal.sqlite: журнал занят")),
             qPrintable(said[0]));
    const QString reason = QStringLiteral("игра окончена, но её конец не записан в журнал");
    if (freed) {
        // Before this console writes it: the check and another console see a game that cannot go on, and why.
        const JournalRead::Journal read = JournalRead::ReadLast(kJournal);
        QVERIFY(read.last && !read.last->continuable);
        QCOMPARE(read.last->reason, reason);
        const CheckLine line = JournalLine(game);
        QVERIFY2(line.text.contains(QStringLiteral("Продолжить её консоль не сможет")) && line.text.contains(reason),
                 qPrintable(line.text));
        SqliteJournal another(kJournal, {});
        QVERIFY(!another.Interrupted(game.drives, EventCatalogue::Standard()));
        QCOMPARE(another.NotOffered(), reason);
    } else {
        // This console, while the journal is still held: nothing to offer, and nothing said again.
        QVERIFY(!journal.Interrupted(game.drives, EventCatalogue::Standard()));
        QCOMPARE(journal.NotOffered(), QString());
        QCOMPARE(said.size(), 1);
        other.reset();
    }
    // The journal free: the end is written at the console's next look, and the game reads as completed.
    QVERIFY(!journal.Interrupted(game.drives, EventCatalogue::Standard()));
    QCOMPARE(journal.NotOffered(), QString());
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT outcome FROM run")).toString(), QStringLiteral("completed"));
    QVERIFY(!db.Value(QStringLiteral("SELECT completed FROM game")).isNull());
    QCOMPARE(said.size(), 1);
}

namespace {

// The console of `t`, on a journal switched to SQLite's rollback mode, presses «Начать генерацию» while another
// program reads: the journal stays in rollback mode (as on a share where WAL cannot work). True when it asks whether
// to continue the game.
bool AskedInRollbackMode(TestConsole& t) {
    Edit(QStringLiteral("PRAGMA journal_mode=DELETE"));
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(kJournal);
        if (!db.open())
            return false;
        QSqlQuery held(db);
        if (!held.exec(QStringLiteral("SELECT slot FROM draw")) || !held.next())
            return false;
        StartRun(t);
    }
    QSqlDatabase::removeDatabase(name);
    return t.console->continueForm().isVisible();
}

// A game stopped at its third event, and a console with the real journal to continue it; the journal's messages
// are kept.
struct Continuation {
    static bool Interrupted(const TempGame& game) {
        SeedMarket(game);
        Interrupt(game, 3);
        return true;
    }
    TempGame game;
    bool interrupted = Interrupted(game); // before the journal below is opened
    QStringList said;
    SqliteJournal journal{kJournal, [this](const QString& text) { said << text; }};
    TestConsole t{game, nullptr, nullptr, nullptr, &journal};
    Continuation() { t.random.Draw(GameOrder().mid(GameOrder().indexOf(3) + 1)); }
};

} // namespace

void TestJournal::writerWaitsOutAMonitorsBriefRead() {
    // In SQLite's rollback mode a reader's read keeps the writer's commit waiting. A monitor reads the journal over
    // and over while the console continues a game: every stage is still recorded.
    Continuation run;
    TestConsole& t = run.t;
    QStringList& said = run.said;
    QVERIFY(AskedInRollbackMode(t));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    const QString path = QDir::current().filePath(kJournal);
    std::unique_ptr<QThread> monitor(QThread::create([&] {
        while (!stop) {
            JournalRead::ReadLast(path);
            ++reads;
        }
    }));
    monitor->start();
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    stop = true;
    monitor->wait();
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(said, QStringList());
    QVERIFY2(reads > 20, qPrintable(QString::number(reads)));
    QVERIFY(ContinuedInRollbackModeToItsEnd());
}

void TestJournal::fifoPlantedInTheMiddleOfAGameStopsOnlyTheJournal() {
    // A game continued in SQLite's rollback mode, which looks for a hot rollback journal at every read; at event 4's
    // hook another program puts a FIFO there. The console's next stage is not recorded and says why, and the game
    // plays on to its end.
    Continuation run;
    TestConsole& t = run.t;
    QStringList& said = run.said;
    QVERIFY(AskedInRollbackMode(t));
    t.recorder.onStart = [&](const QString& hook) {
        if (hook == EventCatalogue::HookPath(4))
            QVERIFY(PlantFifo(kJournal + JournalSchema::kRollback));
    };
    ::alarm(20);
    QTest::mouseClick(t.console->continueForm().Command1, Qt::LeftButton);
    ::alarm(0);
    QVERIFY(t.console->form12().isVisible());
    QCOMPARE(Read(run.game), Reference(GameOrder()));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(
                 QStringLiteral("не удалась: на месте %1 именованный канал").arg(kJournal + JournalSchema::kRollback)),
             qPrintable(said[0]));
}

void TestJournal::consoleOfAnotherComputerKeepsItsGame() {
    // The working folder on a share, and a console on another computer playing from it: its lock names that computer
    // and a process number this one does not run. The game is that console's: never offered here, never written.
    TempGame game;
    SeedMarket(game);
    Interrupt(game, 3);
    Edit(QStringLiteral("UPDATE run SET ended = NULL, outcome = NULL")); // still playing
    WriteLock(DeadProcess(), QStringLiteral("another-computer"));
    QVERIFY(JournalRead::HeldByLiveConsole(kJournal));
    const JournalRead::Journal read = JournalRead::ReadLast(kJournal);
    QVERIFY(read.last);
    QCOMPARE(read.last->status, JournalRead::Game::Status::Running);
    QVERIFY2(JournalLine(game).text.contains(QStringLiteral("которую сейчас играет консоль")),
             qPrintable(JournalLine(game).text));
    QStringList said;
    SqliteJournal journal(kJournal, [&](const QString& text) { said << text; });
    QVERIFY(!journal.Interrupted(game.drives, EventCatalogue::Standard()));
    QCOMPARE(journal.NotOffered(), QString());
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    StartRun(t);
    QVERIFY(!t.console->continueForm().isVisible());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QStringLiteral("занят другой запущенной консолью")), qPrintable(said[0]));
    ScratchJournal db(kJournal);
    QCOMPARE(db.Value(QStringLiteral("SELECT count(*) FROM run")), QVariant(1));
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"

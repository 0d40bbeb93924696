// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ConsoleSupport.h"

#include "exchange/TradeLedger.h"
#include "files/SlotFile.h"
#include "game/EventCatalogue.h"
#include "generator/Form7.h"
#include "journal/SqliteJournal.h"
#include "monitor/ClassState.h"
#include "monitor/ClassView.h"
#include "monitor/KeptRowDelegate.h"
#include "monitor/MonitorFeed.h"
#include "monitor/MonitorModel.h"
#include "monitor/MonitorWindow.h"
#include "monitor/PriceChart.h"
#include "newgame/DemoGame.h"
#include "platform/Cp1251.h"

#include <QAbstractButton>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QLockFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Every entry under `root` with its type, mode, size and content: a look that changed anything shows here.
QByteArray Fingerprint(const QString& root) {
    QByteArray all;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // The journal's side files are SQLite's own: a reader writes its index into -shm.
        if (path.endsWith(QStringLiteral("-shm")) || path.endsWith(QStringLiteral("-wal"))) {
            all += path.toUtf8() + " side file\n";
            continue;
        }
        all += path.toUtf8() + ' ' + QByteArray::number(int(info.permissions())) + ' ' +
               (info.isSymLink() ? "link"
                : info.isDir()   ? "dir"
                                 : "file") +
               ' ' +
               QCryptographicHash::hash(info.isFile() && !info.isSymLink() ? ReadAll(path) : QByteArray(),
                                        QCryptographicHash::Sha256)
                   .toHex() +
               '\n';
    }
    return all;
}

QDateTime At(int seconds) {
    return QDateTime(QDate(2026, 12, 21), QTime(10, 0), Qt::UTC).addSecs(seconds);
}

// A game as the journal would hold it, drawn as far as `drawn`, with event stages given by their times.
JournalRead::Game Game(const std::vector<int>& drawn, JournalRead::Game::Status status, int halfInterval) {
    JournalRead::Game game;
    game.id = 1;
    game.status = status;
    game.drawn = drawn;
    JournalRead::Run run;
    run.id = 1;
    run.halfInterval = halfInterval;
    game.runs.push_back(run);
    for (std::size_t slot = 0; slot < drawn.size(); ++slot)
        if (drawn[slot] <= 27) {
            JournalRead::Event event;
            event.slot = int(slot) + 1;
            event.number = drawn[slot];
            event.place = int(game.events.size()) + 1;
            event.hookBegun = event.boardWritten = event.marketComputed = event.marketDone = At(-1000);
            game.events.push_back(event);
        }
    return game;
}

// Plants what lies where the news board goes; false when it cannot be planted here.
using BoardPlant = std::function<bool(const QString&)>;

} // namespace

Q_DECLARE_METATYPE(BoardPlant)

namespace {

// Lays teams' files out in a game.
using TeamPlant = std::function<void(const TempGame&)>;

// A team file of `money` and the holdings given as (good, holding).
void PlantTeam(const TempGame& game, const QString& name, double money,
               const std::vector<std::pair<int, double>>& holdings = {}) {
    std::vector<double> values(17, 0);
    values[0] = money;
    for (const auto& [good, holding] : holdings)
        values[static_cast<std::size_t>(good)] = holding;
    TeamFile::Write(game.drives, name, QStringLiteral("1"), values);
}

// Four teams at the seeded market (good r at price 10 + r): Бета 500 + 40·26 = 1540; Альфа 1000 + 10·12 = 1120,
// and Гамма 1120 in money alone, so the two share the second place; Дельта's password record runs over its money
// slot: its worth is not known, it has no place.
void FourTeams(const TempGame& game) {
    PlantTeam(game, QStringLiteral("Альфа"), 1000, {{2, 10}});
    PlantTeam(game, QStringLiteral("Бета"), 500, {{16, 40}});
    PlantTeam(game, QStringLiteral("Гамма"), 1120);
    QByteArray bytes = QByteArray::fromHex("08000c00") + QByteArray("abcdefghijkl");
    bytes.resize(9 + 17 * 9, '\0');
    WriteAll(game.Team(QStringLiteral("Дельта")), bytes);
}

const QStringList kFourTeamsRanked = {QStringLiteral("1 Бета 1\u00a0540,00"), QStringLiteral("2 Альфа 1\u00a0120,00"),
                                      QStringLiteral("2 Гамма 1\u00a0120,00"), QStringLiteral("— Дельта —")};

} // namespace

Q_DECLARE_METATYPE(TeamPlant)

namespace {
// Prices of goods 1 to 3 after each market step of a game.
using PriceSteps = std::vector<std::array<double, 3>>;
} // namespace

Q_DECLARE_METATYPE(PriceSteps)

class TestMonitor : public QObject {
    Q_OBJECT
private slots:
    void estimate_data();
    void estimate();
    void boardAsTheStationsReadIt();
    void forecastMarksWhatWouldGoWrong();
    void lookingChangesNothing();
    void windowsFollowALiveGame();
    void boardChangeIsShown();
    void boardNotThereYetIsNoNews_data();
    void boardNotThereYetIsNoNews();
    void changeIsShownWithinASecond();
    void journalIsOpenedReadOnly_data();
    void journalIsOpenedReadOnly();
    void debriefNeverGoesIntoTheGame();
    void checkFromTheCommandLine();
    void numbersAsAPersonReadsThem_data();
    void numbersAsAPersonReadsThem();
    void pricesHoldUntilTheyChange();
    void sampledPricesAreThinnedEvenly();
    void moreTeamsInWords_data();
    void moreTeamsInWords();
    void classRanking_data();
    void classRanking();
    void classViewShowsTheRanking();
    void classViewFitsTheScreen_data();
    void classViewFitsTheScreen();
    void classViewFullScreenKeys();
    void classPagesShowEveryGood_data();
    void classPagesShowEveryGood();
    void lastEventArrows_data();
    void lastEventArrows();
    void gameStateWhenNotRunning_data();
    void gameStateWhenNotRunning();
    void classStopsCountingWhenTheConsoleDies();
    void goodColoursStandApart();
    void classChartShowsWhatMovedMost();
    void gameMasterMarketWholeAndGrowing();
    void gameMasterWindowAtItsDefaultSize_data();
    void gameMasterWindowAtItsDefaultSize();
    void hiddenTabsWaitForTheirFirstUse_data();
    void hiddenTabsWaitForTheirFirstUse();
    void marketThatCannotBeReadIsSaid();
    void boardChangedAloneDecidesAgain();
    void longPasswordRecordIsNeverShown();
    void teamsShowWorthAndPlace();
    void feedIsToldOrLooks_data();
    void feedIsToldOrLooks();
    void hiddenChartIsNotLaidOut();
    void runningGameKeepsItsTimeRange();
    void classChartStaysAsHeadlinesArrive();
    void classBoardHidesWhatItNoLongerHolds();
    void keptRowsLookAsTheyAreDrawn();
    void keptRowsAreNotDrawnAgain_data();
    void keptRowsAreNotDrawnAgain();
};

void TestMonitor::estimate_data() {
    QTest::addColumn<QString>("stage"); // what the last drawn event reached
    QTest::addColumn<int>("status");    // JournalRead::Game::Status
    QTest::addColumn<int>("now");       // seconds after the last stage
    QTest::addColumn<double>("toNext"); // -1: none
    QTest::addColumn<double>("toEnd");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("eventsLeft");
    const int running = int(JournalRead::Game::Status::Running);
    // Event 5 drawn first, its headline out 30 s ago at half-interval 120: 240 - 30 = 210 s of it remain. 26 events
    // are undrawn among 28 numbers, and the last number ends the game unperformed: 26·27/28 ≈ 25.07 events of
    // 240 s each. The draw of the 28 numbers left takes 30·(1 + 1/2 + … + 1/28) ≈ 117.8 attempts of 5 ms. The next
    // event's number comes after 30/26 attempts on average. Of the game, 30/240 of one event out of 26.07.
    QTest::newRow("headline out") << "published" << running << 30 << 210.00576923076923 << 6227.7319327987025
                                  << 0.004794520547945205 << 25;
    // The market moved 30 s ago: 120 - 30 = 90 s until the next draw; 150 of the event's 240 s are done.
    QTest::newRow("market moved") << "moved" << running << 30 << 90.00576923076923 << 6107.7319327987025
                                  << 0.023972602739726026 << 25;
    // An interrupted game does not move: the whole of its event in progress is still to come.
    QTest::newRow("interrupted") << "published" << int(JournalRead::Game::Status::Interrupted) << 999
                                 << 240.00576923076923 << 6257.7319327987025 << 0.0 << 25;
    // Only 28 drawn so far: 27 events undrawn among 28 numbers, 27·27/28 ≈ 26.04 events to come.
    QTest::newRow("drawing") << "drawing" << running << 0 << 0.005555555555555556 << 6249.160504227273 << 0.0 << 26;
    // One number left: it ends the game; its draw takes 30 attempts on average.
    QTest::newRow("one number left") << "last" << running << 0 << -1.0 << 0.15 << 1.0 << 0;
    QTest::newRow("completed") << "completed" << int(JournalRead::Game::Status::Completed) << 0 << -1.0 << 0.0 << 1.0
                               << 0;
}

void TestMonitor::estimate() {
    QFETCH(QString, stage);
    QFETCH(int, status);
    QFETCH(int, now);
    QFETCH(double, toNext);
    QFETCH(double, toEnd);
    QFETCH(double, fraction);
    QFETCH(int, eventsLeft);
    const auto state = JournalRead::Game::Status(status);
    JournalRead::Game game;
    if (stage == QStringLiteral("drawing")) {
        game = Game({28}, state, 120);
    } else if (stage == QStringLiteral("last")) {
        // Every number but 13 drawn, 29 last: no event in progress, and 13 ends the game unperformed.
        std::vector<int> drawn;
        for (int n = 1; n <= 28; ++n)
            if (n != 13)
                drawn.push_back(n);
        drawn.push_back(29);
        game = Game(drawn, state, 120);
    } else {
        game = Game({5}, state, 120);
        JournalRead::Event& event = game.events.back();
        if (stage == QStringLiteral("published")) {
            event.boardWritten = At(0);
            event.marketComputed = event.marketDone = QDateTime();
        } else if (stage == QStringLiteral("moved")) {
            event.boardWritten = At(-120);
            event.marketDone = At(0);
        }
    }
    const Monitor::Progress progress = Monitor::Estimate(game, At(now));
    QCOMPARE(progress.secondsToNextEvent.has_value(), toNext >= 0);
    if (toNext >= 0)
        QVERIFY2(std::fabs(*progress.secondsToNextEvent - toNext) < 1e-6,
                 qPrintable(QString::number(*progress.secondsToNextEvent)));
    QVERIFY(progress.secondsToEnd.has_value());
    QVERIFY2(std::fabs(*progress.secondsToEnd - toEnd) < 1e-6,
             qPrintable(QString::number(*progress.secondsToEnd, 'g', 17)));
    QVERIFY2(std::fabs(progress.fraction - fraction) < 1e-9, qPrintable(QString::number(progress.fraction, 'g', 17)));
    QCOMPARE(progress.eventsLeft, eventsLeft);
}

void TestMonitor::boardAsTheStationsReadIt() {
    TempGame game;
    const QString news = game.File(GameFacts::kNewsBoardFile);
    // Not there yet: no news, no fault, and not created.
    QVERIFY(Monitor::ReadBoard(game.drives).missing);
    QVERIFY(Monitor::ReadBoard(game.drives).problem.isEmpty());
    QVERIFY(!Exists(news));
    QByteArray bytes(4500, '\0');
    const QByteArray first = Cp1251::Encode(QStringLiteral("Уменьшились мировые цены на нефть")).value();
    const QByteArray second =
        Cp1251::Encode(QStringLiteral("Компания AMD разработала новый 64-битный процессор")).value();
    bytes.replace(0, 150, first.leftJustified(150, ' '));
    bytes.replace(150, 150, second.leftJustified(150, ' '));
    WriteAll(news, bytes);
    const Monitor::Board board = Monitor::ReadBoard(game.drives);
    QCOMPARE(board.problem, QString());
    QCOMPARE(board.records[0].text, QStringLiteral("Уменьшились мировые цены на нефть"));
    QCOMPARE(board.records[1].text, QStringLiteral("Компания AMD разработала новый 64-битный процессор"));
    QVERIFY(!board.records[0].newest);
    QVERIFY(board.records[1].newest);
    for (int i = 2; i < 30; ++i)
        QVERIFY(board.records[static_cast<std::size_t>(i)].empty);
}

void TestMonitor::forecastMarksWhatWouldGoWrong() {
    MarketTables market;
    for (int r = 1; r <= 16; ++r) {
        market.quantity[static_cast<std::size_t>(r)] = 100;
        market.price[static_cast<std::size_t>(r)] = 8;
        market.elasticity[static_cast<std::size_t>(r)] = 2;
    }
    market.elasticity[5] = 5;       // event 27 raises motor vehicles by 0.2: 8 - 8·(5·0.2) = 0
    market.price[3] = std::nan(""); // coal: event 6's step refuses it
    const auto forecasts = Monitor::ForecastCatalogue(EventCatalogue::Standard(), market);
    QCOMPARE(forecasts.size(), std::size_t(27));
    // Event 7 raises petrol by 0.25 on q 100, p 8, e 2: q 125, p 8 - 8·0.5 = 4.
    const Monitor::Forecast& seven = forecasts[6];
    QCOMPARE(seven.effects.size(), std::size_t(1));
    QCOMPARE(seven.effects[0].quantity, 125.0);
    QCOMPARE(seven.effects[0].price, 4.0);
    QVERIFY(!seven.effects[0].alarming);
    QVERIFY(forecasts[26].effects[0].alarming);
    QCOMPARE(forecasts[26].effects[0].price, 0.0);
    QVERIFY(!forecasts[5].failure.isEmpty());
    QVERIFY(forecasts[5].effects[0].alarming);
}

void TestMonitor::lookingChangesNothing() {
    // A game in the middle of a run, as the console leaves it: every file present, a journal of a stopped run.
    TempGame game;
    {
        SqliteJournal journal(SqliteJournal::kFileName, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(InOrder());
        EndAtHook(t, 4);
        TeamFile::Register(game.drives, QStringLiteral("Альфа"), QStringLiteral("12345"));
        StartRun(t);
    }
    const QString root = QFileInfo(game.work).path();
    const QByteArray before = Fingerprint(root);
    const Monitor::Snapshot snapshot = Monitor::Read({game.drives, game.work});
    QCOMPARE(Fingerprint(root), before);
    QVERIFY(snapshot.journal.last.has_value());
    QCOMPARE(snapshot.journal.last->Performed(), 4);
    QCOMPARE(snapshot.teams.size(), 1);
    QCOMPARE(snapshot.teams[0].name, QStringLiteral("Альфа"));
    QVERIFY(snapshot.board.records[3].newest);
    // And on a game folder with nothing in it yet: nothing is created.
    TempGame empty;
    const QString emptyRoot = QFileInfo(empty.work).path();
    const QByteArray nothing = Fingerprint(emptyRoot);
    const Monitor::Snapshot none = Monitor::Read({empty.drives, empty.work});
    QCOMPARE(Fingerprint(emptyRoot), nothing);
    QVERIFY(!none.journal.present);
    QVERIFY(none.board.missing);
    QVERIFY(!none.market.problem.isEmpty());
}

namespace {

// Every text a window shows: labels, buttons, list and table items.
QStringList Texts(QWidget* window) {
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>())
        texts << label->text();
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        texts << button->text();
    for (QListWidget* list : window->findChildren<QListWidget*>())
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
    for (QTableWidget* table : window->findChildren<QTableWidget*>())
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (table->item(row, column))
                    texts << table->item(row, column)->text();
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
        texts << edit->toPlainText();
    return texts;
}

} // namespace

void TestMonitor::windowsFollowALiveGame() {
    TempGame game;
    TeamFile::Register(game.drives, QStringLiteral("Альфа"), QStringLiteral("пар12"));
    TeamFile::Register(game.drives, QStringLiteral("Бета"), QStringLiteral("xq7zz"));
    const QString root = QFileInfo(game.work).path();
    SqliteJournal journal(SqliteJournal::kFileName, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    MonitorFeed feed({game.drives, game.work});
    std::unique_ptr<MonitorWindow> window;
    QByteArray before;
    QStringList seen;
    QStringList seenInClass;
    t.recorder.onStart = [&](const QString& hook) {
        if (hook != EventCatalogue::HookPath(6))
            return;
        before = Fingerprint(root);
        feed.Poll();
        window = std::make_unique<MonitorWindow>(feed, EventCatalogue::Standard());
        Console::Show(*window);
        window->ClassButton->click();
        // What a person sees, tab by tab.
        for (int tab = 0; tab < window->Tabs->count(); ++tab) {
            window->Tabs->setCurrentIndex(tab);
            seen += Texts(window.get());
        }
        window->Tabs->setCurrentIndex(0);
        seenInClass = Texts(window->Class());
        QCOMPARE(Fingerprint(root).split('\n'), before.split('\n')); // looking, during a run, changed nothing
    };
    StartRun(t);
    QVERIFY(window);
    QVERIFY(seen.contains(QStringLiteral("Игра идёт")));
    QVERIFY2(!seen.filter(QStringLiteral("Событий проведено: 5 из 27")).isEmpty(), qPrintable(seen.join('\n')));
    QVERIFY(seen.filter(QStringLiteral("5. ") + EventCatalogue::Standard().Find(5)->headline.trimmed() +
                        QStringLiteral("   ← новая"))
                .size() > 0);
    QVERIFY(seen.contains(QStringLiteral("Альфа")));
    // Team passwords are never shown, in either view.
    for (const QString& text : seen + seenInClass) {
        QVERIFY2(!text.contains(QStringLiteral("пар12")) && !text.contains(QStringLiteral("xq7zz")), qPrintable(text));
    }
    // The class view: the game's progress, the board, the market and the teams' places, nothing of the catalogue or
    // the check. Both teams hold the same starting quantities: they share the first place.
    QVERIFY(seenInClass.contains(QStringLiteral("Альфа")) && seenInClass.contains(QStringLiteral("Бета")));
    QVERIFY(seenInClass.filter(QStringLiteral("Проверить")).isEmpty());
    QVERIFY(window->Class()->findChildren<QTabWidget*>().isEmpty());
    QVERIFY(seenInClass.contains(EventCatalogue::Standard().Find(5)->headline.trimmed()));
    QVERIFY(seenInClass.filter(QStringLiteral("Событий: 5 из 27")).size() == 1);
    // After the run, the next look tells the end.
    feed.Poll();
    QCOMPARE(window->Status->text(), QStringLiteral("Игра окончена: проведено 27 событий"));
    QCOMPARE(window->Class()->Counts->text(), QStringLiteral("Игра окончена: проведено 27 событий"));
    QVERIFY2(!window->Times->text().contains(QStringLiteral("до конца")), qPrintable(window->Times->text()));
}

void TestMonitor::boardChangeIsShown() {
    TempGame game;
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow window(feed, EventCatalogue::Standard());
    QCOMPARE(window.Board->item(0)->text(), QStringLiteral("Новостей пока нет"));
    QByteArray bytes(4500, '\0');
    bytes.replace(
        0, 150,
        Cp1251::Encode(QStringLiteral("Улучшается благосостояние государства")).value().leftJustified(150, ' '));
    WriteAll(game.File(GameFacts::kNewsBoardFile), bytes);
    // The feed looks by itself: no poll from the test.
    QTRY_VERIFY_WITH_TIMEOUT(window.Board->count() == 30 &&
                                 window.Board->item(0)->text().contains(QStringLiteral("Улучшается благосостояние")),
                             5000);
}

void TestMonitor::boardNotThereYetIsNoNews_data() {
    QTest::addColumn<BoardPlant>("plant");
    QTest::addColumn<bool>("fault");
    // A fresh game folder has no board: the console creates it with its first headline.
    QTest::newRow("not there yet") << BoardPlant([](const QString&) { return true; }) << false;
    QTest::newRow("a folder") << BoardPlant([](const QString& path) { return QDir().mkdir(path); }) << true;
    QTest::newRow("a FIFO") << BoardPlant([](const QString& path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    }) << true;
    QTest::newRow("no right to read") << BoardPlant([](const QString& path) {
        WriteAll(path, QByteArray(4500, '\0'));
        return ::geteuid() != 0 && ::chmod(QFile::encodeName(path).constData(), 0200) == 0;
    }) << true;
}

void TestMonitor::boardNotThereYetIsNoNews() {
    QFETCH(BoardPlant, plant);
    QFETCH(bool, fault);
    TempGame game;
    const QString news = game.File(GameFacts::kNewsBoardFile);
    if (!plant(news))
        QSKIP("cannot plant this here (root reads every file)");
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow window(feed, EventCatalogue::Standard());
    ClassView view(feed);
    feed.Poll();
    const Monitor::ClassState state = Monitor::MakeClassState(feed.Last(), feed.History(), {ResourceKind::Petrol},
                                                              Monitor::ChartMode::ChangeSinceStart, At(0));
    QVERIFY(state.headlines.empty());
    view.resize(1024, 768);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QList<QLabel*> labels;
    QTRY_VERIFY(!(labels = view.Board->findChildren<QLabel*>(QStringLiteral("headline"))).isEmpty());
    QCOMPARE(window.Board->count(), 1);
    if (fault) {
        // A board that is there but cannot be read is a fault, said as one everywhere.
        QVERIFY(!state.boardProblem.isEmpty());
        QCOMPARE(window.Board->item(0)->text(), QStringLiteral("Доска новостей не читается: ") + state.boardProblem);
        QCOMPARE(labels[0]->text(), state.boardProblem);
    } else {
        QCOMPARE(state.boardProblem, QString());
        QCOMPARE(window.Board->item(0)->text(), QStringLiteral("Новостей пока нет"));
        QCOMPARE(labels[0]->text(), QStringLiteral("Новостей пока нет"));
        QVERIFY(!Exists(news)); // looking created nothing
    }
}

void TestMonitor::changeIsShownWithinASecond() {
    // A real clock. Each change comes right after the window has shown the last one, so that a feed that looks
    // only every few seconds cannot pass by the luck of a look just due.
    TempGame game;
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow window(feed, EventCatalogue::Standard());
    const auto headline = [](int event) { return EventCatalogue::Standard().Find(event)->headline.trimmed(); };
    const auto publish = [&](int event) {
        QByteArray bytes(4500, '\0');
        bytes.replace(0, 150, Cp1251::Encode(headline(event)).value().leftJustified(150, ' '));
        WriteAll(game.File(GameFacts::kNewsBoardFile), bytes);
    };
    const auto shown = [&](int event) {
        return window.Board->count() == 30 && window.Board->item(0)->text().contains(headline(event));
    };
    publish(1);
    QTRY_VERIFY_WITH_TIMEOUT(shown(1), 10000);
    QList<qint64> delays;
    for (int event = 2; event <= 4; ++event) {
        QElapsedTimer clock;
        clock.start();
        publish(event);
        while (!shown(event) && clock.elapsed() < 10000)
            QTest::qWait(5);
        QVERIFY2(shown(event), qPrintable(window.Board->item(0)->text()));
        delays << clock.elapsed();
    }
    std::sort(delays.begin(), delays.end());
    // A busy machine may be late once; a slow look is late every time.
    QVERIFY2(delays[1] <= 1000,
             qPrintable(QStringLiteral("shown after %1, %2 and %3 ms").arg(delays[0]).arg(delays[1]).arg(delays[2])));
}

void TestMonitor::journalIsOpenedReadOnly_data() {
    QTest::addColumn<bool>("live");
    QTest::newRow("a stopped game") << false;
    QTest::newRow("a game a console plays") << true;
}

void TestMonitor::journalIsOpenedReadOnly() {
    // The kernel tells a file closed after an opening for writing (IN_CLOSE_WRITE) from one only read, whichever
    // library opened it. SQLite's side files are its own and always opened for writing; the journal itself never.
    QFETCH(bool, live);
    TempGame game;
    {
        SqliteJournal journal(SqliteJournal::kFileName, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(InOrder());
        EndAtHook(t, 4);
        StartRun(t);
    }
    // A console that plays holds the journal's lock.
    QLockFile lock(SqliteJournal::kFileName + QStringLiteral(".lock"));
    if (live)
        QVERIFY(lock.tryLock(0));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(game.work).constData(),
                                IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) >= 0);
    const Monitor::Snapshot snapshot = Monitor::Read({game.drives, game.work});
    QVERIFY(snapshot.journal.last.has_value());
    QCOMPARE(snapshot.journal.last->Performed(), 4);
    alignas(inotify_event) char events[16384];
    const ssize_t got = ::read(watch, events, sizeof events);
    ::close(watch);
    int opened = 0;
    int closedAfterReading = 0;
    int closedAfterWriting = 0;
    for (ssize_t at = 0; at > -1 && at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && QString::fromUtf8(event->name) == SqliteJournal::kFileName) {
            opened += (event->mask & IN_OPEN) ? 1 : 0;
            closedAfterReading += (event->mask & IN_CLOSE_NOWRITE) ? 1 : 0;
            closedAfterWriting += (event->mask & IN_CLOSE_WRITE) ? 1 : 0;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    QVERIFY(opened > 0);
    QCOMPARE(closedAfterWriting, 0);
    QCOMPARE(closedAfterReading, opened);
}

void TestMonitor::debriefNeverGoesIntoTheGame() {
    TempGame game;
    {
        SqliteJournal journal(SqliteJournal::kFileName, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(InOrder());
        StartRun(t);
    }
    MonitorFeed feed({game.drives, game.work});
    feed.Poll();
    MonitorWindow window(feed, EventCatalogue::Standard());
    const QString root = QFileInfo(game.work).path();
    const QByteArray before = Fingerprint(root);
    for (const QString& folder : {game.z + QStringLiteral("/resource"), game.c, game.work}) {
        QString problem;
        QVERIFY(window.ExportTo(folder, &problem).isEmpty());
        QVERIFY2(problem.contains(QStringLiteral("папка игры")), qPrintable(problem));
    }
    QCOMPARE(Fingerprint(root), before);
    QTemporaryDir elsewhere;
    QString problem;
    const QStringList written = window.ExportTo(elsewhere.path(), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The events, the chart, the teams' results and the exchange's trades.
    QCOMPARE(written.size(), 4);
    QVERIFY(ReadAll(written[0]).startsWith("\xEF\xBB\xBF"));
    QVERIFY(ReadAll(written[1]).startsWith("\x89PNG"));
    QVERIFY2(written[2].endsWith(QStringLiteral("_команды.csv")), qPrintable(written[2]));
    QVERIFY(ReadAll(written[2]).startsWith("\xEF\xBB\xBF" + QStringLiteral("Команда;Деньги;").toUtf8()));
    QVERIFY2(written[3].endsWith(QStringLiteral("_сделки.csv")), qPrintable(written[3]));
    // No exchange played: its header alone.
    QCOMPARE(ReadAll(written[3]),
             "\xEF\xBB\xBF" + QStringLiteral("Сделка;Время;Команда;Товар;Покупка или продажа;Количество;Цена;Сумма;"
                                             "Деньги команды после;Товар у команды после;Количество на бирже после;"
                                             "Итог\r\n")
                                  .toUtf8());
    // The picture is 1600×900, whatever the window's size.
    const QImage picture(written[1]);
    QCOMPARE(picture.size(), QSize(1600, 900));
    QCOMPARE(Fingerprint(root), before);

    // With the exchange's ledger: its trades since the game began, read without changing it.
    {
        TradeLedger ledger(QDir(game.work).filePath(GameFacts::kExchangeLedgerFile));
        const TradeLedger::Entry entry{0,         QStringLiteral("Альфа"), 1, TradeRules::Side::Buy, 2, 10, {100, 0, 9},
                                       {80, 2, 7}};
        ledger.Settle(ledger.Begin(entry), TradeLedger::Settled::Done);
    }
    const QByteArray withLedger = Fingerprint(root);
    QTemporaryDir second;
    const QStringList again = window.ExportTo(second.path(), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(again.size(), 4);
    const QStringList rows = QString::fromUtf8(ReadAll(again[3])).split(QStringLiteral("\r\n"));
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows[1].endsWith(QStringLiteral(";Альфа;Бензин;покупка;2;10;20;80;2;7;совершена")), qPrintable(rows[1]));
    QCOMPARE(Fingerprint(root), withLedger);
}

void TestMonitor::checkFromTheCommandLine() {
    // As a script before class runs it: no display at all, the installation's own settings file.
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/game");
    const QString work = DemoGame::Create(folder);
    const Drives drives(folder + QStringLiteral("/z"), folder + QStringLiteral("/c"));
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work);
        std::vector<double> starting(17, 50);
        WriteSlots(SlotFile::kStartingQuantitiesFile, SlotFile::kStartingBase, ResourceKind::Money, kLastGood,
                   starting);
        TeamFile::Register(drives, QStringLiteral("Альфа"), QStringLiteral("1"));
        QDir::setCurrent(previous);
    }
    QDir().mkpath(home.path() + QStringLiteral("/config/torvalen"));
    WriteAll(home.path() + QStringLiteral("/config/torvalen/console.ini"),
             "[General]\nDriveZ=" + QFile::encodeName(folder) + "/z\nDriveC=" + QFile::encodeName(folder) +
                 "/c\nAdminLogin=admin\n");
    const auto check = [&](QByteArray* output) {
        QProcess monitor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        monitor.setProcessEnvironment(environment);
        monitor.start(QStringLiteral(TORVALEN_MONITOR), {QStringLiteral("--check"), QStringLiteral("--workdir"), work});
        if (!monitor.waitForFinished(60000))
            return -1;
        *output = monitor.readAllStandardOutput();
        return monitor.exitStatus() == QProcess::NormalExit ? monitor.exitCode() : -2;
    };
    QByteArray output;
    QCOMPARE(check(&output), 0);
    QVERIFY2(QString::fromLocal8Bit(output).contains(QStringLiteral("Игру можно начинать")), output.constData());
    // Without rfefsf a team registered now gets nothing: a warning; without a hook script the game stops: an error.
    QVERIFY(QFile::remove(work + QLatin1Char('/') + GameFacts::kStartingQuantitiesFile));
    QCOMPARE(check(&output), 0);
    QVERIFY2(QString::fromLocal8Bit(output).contains(QStringLiteral("ВНИМАНИЕ: нет файла стартовых количеств")),
             output.constData());
    QVERIFY(QFile::remove(folder + QStringLiteral("/c/sobyt/ccc7.bat")));
    QCOMPARE(check(&output), 1);
    QVERIFY2(QString::fromLocal8Bit(output).contains(QStringLiteral("ОШИБКА: нет сценария c:\\sobyt\\ccc7.bat")),
             output.constData());
    QVERIFY(!Exists(work + QLatin1Char('/') + GameFacts::kStartingQuantitiesFile)); // the check created nothing
}

void TestMonitor::numbersAsAPersonReadsThem_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("grouping");
    QTest::addColumn<QString>("shown");
    const QString nbsp(QChar(0x00A0));
    QTest::newRow("many digits") << 183.3254609375 << false << QStringLiteral("183,33");
    QTest::newRow("whole") << 5000.0 << false << QStringLiteral("5000,00");
    QTest::newRow("grouped") << 5000.0 << true << QStringLiteral("5") + nbsp + QStringLiteral("000,00");
    QTest::newRow("grouped large") << 1234567.891 << true
                                   << QStringLiteral("1") + nbsp + QStringLiteral("234") + nbsp +
                                          QStringLiteral("567,89");
    QTest::newRow("below one") << 0.012345 << false << QStringLiteral("0,0123");
    QTest::newRow("a half") << 0.5 << false << QStringLiteral("0,50");
    QTest::newRow("small negative") << -0.000123456 << false << QStringLiteral("-0,000123");
    QTest::newRow("zero") << 0.0 << false << QStringLiteral("0,00");
    QTest::newRow("dust") << 1.26e-300 << false << QStringLiteral("1,26E-300");
    QTest::newRow("not a number") << std::nan("") << false << QStringLiteral("—");
    QTest::newRow("infinite") << HUGE_VAL << true << QStringLiteral("—");
}

void TestMonitor::numbersAsAPersonReadsThem() {
    QFETCH(double, value);
    QFETCH(bool, grouping);
    QFETCH(QString, shown);
    QCOMPARE(Monitor::Amount(value, grouping), shown);
}

void TestMonitor::pricesHoldUntilTheyChange() {
    // Coal starts at 10; event 1's step makes it 12 two minutes in; the exchange's program sets 9 at 200 s; the
    // game ends at 300 s with event 2's headline. Petrol starts at 0: no per cent for it.
    JournalRead::Game game = Game({1, 2}, JournalRead::Game::Status::Completed, 60);
    game.started = At(0);
    game.startMarketKnown = true;
    for (int r = 1; r <= 16; ++r)
        game.startMarket.price[static_cast<std::size_t>(r)] = 10;
    game.startMarket.price[Index(ResourceKind::Petrol)] = 0;
    game.events[0].boardWritten = At(60);
    game.events[0].marketDone = At(120);
    game.events[0].hasMarket = true;
    game.events[0].after = game.startMarket;
    game.events[0].after.price[Index(ResourceKind::Coal)] = 12;
    game.events[1].boardWritten = At(300);
    game.events[1].marketDone = QDateTime();
    Monitor::PriceHistory history;
    history.SetGame(game);
    MarketTables sampled = game.events[0].after;
    sampled.price[Index(ResourceKind::Coal)] = 9;
    QVERIFY(history.AddSample(At(200), sampled));
    QVERIFY(!history.AddSample(At(250), sampled)); // the same prices again: nothing new

    const auto ms = [](int seconds) { return double(At(seconds).toMSecsSinceEpoch()); };
    const QList<ResourceKind> goods = {ResourceKind::Petrol, ResourceKind::Coal};
    const Monitor::ChartState prices = Monitor::MakeChart(history, goods, Monitor::ChartMode::Prices, At(9999));
    QCOMPARE(prices.series.size(), std::size_t(2));
    QCOMPARE(prices.series[1].good, ResourceKind::Coal);
    // A corner at every change, the last price held to the game's last moment (its last headline).
    const QList<QPointF> coal = {{ms(0), 10}, {ms(120), 10}, {ms(120), 12}, {ms(200), 12}, {ms(200), 9}, {ms(300), 9}};
    QCOMPARE(prices.series[1].steps, coal);
    QCOMPARE(prices.series[0].steps, (QList<QPointF>{{ms(0), 0}, {ms(300), 0}}));
    QCOMPARE(prices.marks.size(), 2);
    QVERIFY(prices.bottom <= 0 && prices.bottom >= 0); // prices: the axis starts at 0, never below
    QVERIFY(prices.top >= 12);

    const Monitor::ChartState change =
        Monitor::MakeChart(history, goods, Monitor::ChartMode::ChangeSinceStart, At(9999));
    // (12 − 10) / 10 = +20 %, (9 − 10) / 10 = −10 %.
    const QList<QPointF> percent = {{ms(0), 0},    {ms(120), 0},   {ms(120), 20},
                                    {ms(200), 20}, {ms(200), -10}, {ms(300), -10}};
    QCOMPARE(change.series[1].steps, percent);
    QVERIFY(change.series[0].unknown);
    QVERIFY(change.series[0].steps.isEmpty());
    QVERIFY(change.bottom < -10 && change.top > 20);

    // A running game's prices hold until now.
    game.status = JournalRead::Game::Status::Running;
    history.SetGame(game);
    const Monitor::ChartState live = Monitor::MakeChart(history, goods, Monitor::ChartMode::Prices, At(400));
    QCOMPARE(live.series[1].steps.last(), QPointF(ms(400), 9));
}

namespace {

// A finished game of 27 events on a market of large numbers: the widest the class view's table gets.
struct PlayedGame {
    TempGame game;
    // `teams`: as many teams, with names long enough to be cut short, each worth a little more than the one before.
    explicit PlayedGame(int teams = 0) {
        for (int k = 1; k <= teams; ++k)
            PlantTeam(game, QStringLiteral("Юные биржевики %1 «Б» класса гимназии имени Ломоносова").arg(k),
                      100000.0 * k + 0.25);
        std::vector<double> q, p, e;
        for (int r = 1; r <= 16; ++r) {
            q.push_back(123456.78 + r);
            p.push_back(1999.99 - r);
            e.push_back(0.01);
        }
        WriteMarket(game, q, p, e);
        SqliteJournal journal(SqliteJournal::kFileName, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(InOrder());
        StartRun(t);
    }
};

// The headline labels of the class view shown: the newest on its band, then the older ones.
QList<QLabel*> HeadlinesShown(const ClassView& view) {
    QList<QLabel*> shown;
    for (QWidget* part : {view.Board, view.Older})
        for (QLabel* label : part->findChildren<QLabel*>(QStringLiteral("headline")))
            if (label->isVisible())
                shown << label;
    return shown;
}

// What of the class view a person cannot see: a scroll bar, a good's row of the page or a headline outside the
// view, a headline cut. Empty when everything is in sight.
QStringList OutOfSight(ClassView& view) {
    QStringList wrong;
    const QRect all = view.rect();
    for (QScrollBar* bar : view.findChildren<QScrollBar*>())
        if (bar->isVisible())
            wrong << QStringLiteral("a scroll bar of %1").arg(bar->parentWidget()->objectName());
    QTableWidget* table = view.MarketTable;
    const QRect tableArea(table->mapTo(&view, QPoint(0, 0)), table->size());
    if (!all.contains(tableArea))
        wrong << QStringLiteral("the table leaves the view");
    // The rows of the page shown: the page's own, every one whole in its cell.
    int rows = 0;
    for (int row = 0; row < 16; ++row) {
        if (table->isRowHidden(row))
            continue;
        ++rows;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QRect cell = table->visualRect(table->model()->index(row, column));
            const QString text = table->item(row, column)->text();
            const QTableWidgetItem* item = table->item(row, column);
            const QFontMetrics metrics(item->data(Qt::FontRole).isValid() ? item->font() : table->font());
            if (!table->viewport()->rect().contains(cell))
                wrong << QStringLiteral("row %1 column %2 is not in sight").arg(row + 1).arg(column);
            else if (metrics.horizontalAdvance(text) > cell.width() || metrics.height() > cell.height())
                wrong << QStringLiteral("row %1 column %2 is cut: %3").arg(row + 1).arg(column).arg(text);
        }
    }
    if (rows < 4 || (rows < 16 && !view.PageLabel->isVisible()))
        wrong << QStringLiteral("%1 goods on a page, said: %2").arg(rows).arg(view.PageLabel->isVisible());
    int headlines = 0;
    for (QLabel* label : HeadlinesShown(view)) {
        ++headlines;
        const QRect area(label->mapTo(&view, QPoint(0, 0)), label->size());
        if (!all.contains(area) || label->heightForWidth(label->width()) > label->height())
            wrong << QStringLiteral("headline not whole: %1").arg(label->text());
    }
    if (headlines == 0)
        wrong << QStringLiteral("no headline");
    const QRect chart(view.Chart->mapTo(&view, QPoint(0, 0)), view.Chart->size());
    if (!all.contains(chart) || chart.height() < 100)
        wrong << QStringLiteral("the chart is not in sight");
    for (QLabel* label : {view.Label1, view.Counts, view.RankingMore, view.PageLabel, view.Notice})
        if (label->isVisible() && (label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                                     : QFontMetrics(label->font()).horizontalAdvance(label->text()) +
                                                               std::max(0, label->indent()) >
                                                           label->width()))
            wrong << QStringLiteral("cut: %1").arg(label->text());
    // The ranking: whole, in sight, over nothing else.
    const auto area = [&view](QWidget* widget) { return QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size()); };
    QList<QWidget*> others = {view.MarketTable, view.Chart, view.Board, view.Progress, view.Counts, view.Label1};
    if (view.PageLabel->isVisible())
        others << view.PageLabel;
    if (view.Older->isVisible())
        others << view.Older;
    for (int i = 0; i < others.size(); ++i)
        for (int j = i + 1; j < others.size(); ++j)
            if (area(others[i]).intersects(area(others[j])))
                wrong << QStringLiteral("%1 lies over %2").arg(others[i]->objectName(), others[j]->objectName());
    for (QWidget* part : {static_cast<QWidget*>(view.RankingTable), static_cast<QWidget*>(view.RankingMore)}) {
        if (!part->isVisible())
            continue;
        if (!all.contains(area(part)))
            wrong << QStringLiteral("%1 leaves the view").arg(part->objectName());
        for (QWidget* other : others)
            if (area(part).intersects(area(other)))
                wrong << QStringLiteral("%1 lies over %2").arg(part->objectName(), other->objectName());
        others << part;
    }
    QTableWidget* ranking = view.RankingTable;
    if (ranking->isVisible()) {
        const QFontMetrics cells(ranking->font());
        for (int row = 0; row < ranking->rowCount(); ++row)
            for (int column = 0; !ranking->isRowHidden(row) && column < ranking->columnCount(); ++column) {
                const QRect cell = ranking->visualRect(ranking->model()->index(row, column));
                const QString text = ranking->item(row, column)->text();
                if (!ranking->viewport()->rect().contains(cell))
                    wrong << QStringLiteral("ranking row %1 is not in sight").arg(row + 1);
                else if (cells.horizontalAdvance(text) > cell.width() || cells.height() > cell.height())
                    wrong << QStringLiteral("ranking row %1 column %2 is cut: %3").arg(row + 1).arg(column).arg(text);
            }
        const QFontMetrics header(ranking->horizontalHeader()->font());
        for (int column = 0; column < ranking->columnCount(); ++column)
            if (header.horizontalAdvance(ranking->horizontalHeaderItem(column)->text()) > ranking->columnWidth(column))
                wrong << QStringLiteral("ranking header cut: %1").arg(ranking->horizontalHeaderItem(column)->text());
    }
    return wrong;
}

} // namespace

void TestMonitor::sampledPricesAreThinnedEvenly() {
    // The price file rewritten twice a second for 5,000 s, coal a new price each time (10 + k at 500k ms). Past 128
    // samples they are thinned to the newest of each second (the 128 span 64 s: 64 spans of 1 s), then of 2, 4, 8,
    // 16, 32 s, and at 4,096 s, where 32 s spans make 129, of 64 s: at 5,000 s the 79 spans 0 .. 78 of 64 s, the
    // newest of each at 64 j − 0.5 s (k = 128 j − 1), the last at 5,000 s itself.
    JournalRead::Game game = Game({}, JournalRead::Game::Status::Running, 60);
    game.started = At(0);
    game.startMarketKnown = true;
    for (int r = 1; r <= 16; ++r)
        game.startMarket.price[static_cast<std::size_t>(r)] = 10;
    Monitor::PriceHistory history;
    history.SetGame(game);
    const double start = static_cast<double>(At(0).toMSecsSinceEpoch());
    MarketTables sampled = game.startMarket;
    for (int k = 1; k <= 10000; ++k) {
        sampled.price[Index(ResourceKind::Coal)] = 10 + k;
        history.AddSample(At(0).addMSecs(500LL * k), sampled);
        // Each new journal read of the same game keeps the samples as they were thinned.
        if (k % 1000 == 0)
            history.SetGame(game);
    }
    const std::vector<QPointF>& coal = history.Points(ResourceKind::Coal);
    QCOMPARE(coal.size(), std::size_t(1 + 79)); // the journal's start, then the samples
    QCOMPARE(coal.front(), QPointF(start, 10));
    for (std::size_t j = 1; j <= 78; ++j)
        QCOMPARE(coal[j], QPointF(start + 64000.0 * static_cast<double>(j) - 500, 9 + 128.0 * static_cast<double>(j)));
    QCOMPARE(coal.back(), QPointF(start + 5000000, 10010));
    // A good whose price never moved has only its start.
    QCOMPARE(history.Points(ResourceKind::FursAndLeather).size(), std::size_t(1));
    // A sample in the last span takes the place of the one there: the newest price is always the last point.
    sampled.price[Index(ResourceKind::Coal)] = 10011;
    QVERIFY(history.AddSample(At(0).addMSecs(5000500), sampled));
    QCOMPARE(coal.size(), std::size_t(80));
    QCOMPARE(coal.back(), QPointF(start + 5000500, 10011));
    // Another game starts with all its samples again.
    game.id = 2;
    game.started = At(6000);
    history.SetGame(game);
    sampled.price[Index(ResourceKind::Coal)] = 1;
    QVERIFY(history.AddSample(At(6001), sampled));
    QCOMPARE(history.Points(ResourceKind::Coal).size(), std::size_t(2));
}

void TestMonitor::moreTeamsInWords_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    const QList<std::pair<int, const char*>> cases = {
        {1, "и ещё 1 команда"},    {2, "и ещё 2 команды"},    {4, "и ещё 4 команды"},     {5, "и ещё 5 команд"},
        {11, "и ещё 11 команд"},   {12, "и ещё 12 команд"},   {14, "и ещё 14 команд"},    {21, "и ещё 21 команда"},
        {22, "и ещё 22 команды"},  {25, "и ещё 25 команд"},   {101, "и ещё 101 команда"}, {111, "и ещё 111 команд"},
        {112, "и ещё 112 команд"}, {123, "и ещё 123 команды"}};
    for (const auto& [count, text] : cases)
        QTest::newRow(qPrintable(QString::number(count))) << count << QString::fromUtf8(text);
}

void TestMonitor::moreTeamsInWords() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(Monitor::MoreTeamsText(static_cast<std::size_t>(count)), text);
}

void TestMonitor::classRanking_data() {
    QTest::addColumn<TeamPlant>("plant");
    QTest::addColumn<QStringList>("rows"); // the lines the class is shown: place, team, worth
    QTest::addColumn<QString>("more");
    QTest::addColumn<QString>("problem");
    QTest::newRow("four teams, two of equal worth, one not known")
        << TeamPlant(FourTeams) << kFourTeamsRanked << QString() << QString();
    // Seven teams: 1000 + 100·k in money (Команда 7 a million and more, its digits grouped); the five richest shown.
    QTest::newRow("seven teams, five shown")
        << TeamPlant([](const TempGame& game) {
               for (int k = 1; k <= 6; ++k)
                   PlantTeam(game, QStringLiteral("Команда %1").arg(k), 1000 + 100 * k);
               PlantTeam(game, QStringLiteral("Команда 7"), 1234000, {{1, 51.9}}); // 1 234 000 + 51,9·11 = 1 234 570,9
           })
        << QStringList{QStringLiteral("1 Команда 7 1\u00a0234\u00a0570,90"),
                       QStringLiteral("2 Команда 6 1\u00a0600,00"), QStringLiteral("3 Команда 5 1\u00a0500,00"),
                       QStringLiteral("4 Команда 4 1\u00a0400,00"), QStringLiteral("5 Команда 3 1\u00a0300,00")}
        << QStringLiteral("и ещё 2 команды") << QString();
    // Every team equal: all share the first place.
    QTest::newRow("all equal") << TeamPlant([](const TempGame& game) {
        for (const char* name : {"Б", "А", "В"})
            PlantTeam(game, QString::fromUtf8(name), 0, {{3, 7}}); // 7·13 = 91
    }) << QStringList{QStringLiteral("1 А 91,00"), QStringLiteral("1 Б 91,00"), QStringLiteral("1 В 91,00")}
                               << QString() << QString();
    QTest::newRow("no team") << TeamPlant([](const TempGame&) {}) << QStringList() << QString() << QString();
    // A team folder that is a link is not read: the class is told, without the path.
    QTest::newRow("team folder a link") << TeamPlant([](const TempGame& game) {
        const QString folder = game.File(GameFacts::kTeamFolder);
        QDir(folder).removeRecursively();
        QVERIFY(QFile::link(game.work, folder));
    }) << QStringList() << QString() << QStringLiteral("Список команд сейчас не читается");
}

void TestMonitor::classRanking() {
    QFETCH(TeamPlant, plant);
    QFETCH(QStringList, rows);
    QFETCH(QString, more);
    QFETCH(QString, problem);
    TempGame game;
    SeedMarket(game);
    plant(game);
    if (QTest::currentTestFailed())
        return;
    const Monitor::ClassState state =
        Monitor::MakeClassState(Monitor::Read({game.drives, game.work}), Monitor::PriceHistory(), {},
                                Monitor::ChartMode::Prices, QDateTime::currentDateTimeUtc());
    const Monitor::ClassRanking& ranking = state.ranking;
    QStringList shown;
    for (std::size_t i = 0; i < ranking.ShownCount(); ++i)
        shown << ranking.rows[i].placeText + QLatin1Char(' ') + ranking.rows[i].team + QLatin1Char(' ') +
                     ranking.rows[i].worthText;
    QCOMPARE(shown, rows);
    QCOMPARE(ranking.MoreText(), more);
    QCOMPARE(ranking.problem, problem);
    QCOMPARE(ranking.Empty(), rows.isEmpty() && problem.isEmpty());
}

namespace {

// The ranking's lines as the class view shows them: place, team, worth.
QStringList RankingShown(const ClassView& view) {
    QStringList lines;
    if (!view.RankingTable->isVisible())
        return lines;
    for (int row = 0; row < view.RankingTable->rowCount(); ++row)
        if (!view.RankingTable->isRowHidden(row))
            lines << view.RankingTable->item(row, 0)->text() + QLatin1Char(' ') +
                         view.RankingTable->item(row, 1)->text() + QLatin1Char(' ') +
                         view.RankingTable->item(row, 2)->text();
    return lines;
}

} // namespace

void TestMonitor::classViewShowsTheRanking() {
    TempGame game;
    SeedMarket(game);
    FourTeams(game);
    MonitorFeed feed({game.drives, game.work});
    ClassView view(feed);
    view.resize(1366, 768);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(RankingShown(view), kFourTeamsRanked);
    QVERIFY(!view.RankingMore->isVisible());
    QStringList wrong = OutOfSight(view);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    // Worth and place only: never a team's money or holdings (Бета's 500 and 40, Альфа's 1000 and 10).
    for (const QString& text : Texts(&view))
        for (const QString& secret :
             {QStringLiteral("500,00"), QStringLiteral("1000,00"), QStringLiteral("1\u00a0000,00"),
              QStringLiteral("40,00"), QStringLiteral("10,00")})
            QVERIFY2(text != secret && !text.contains(QStringLiteral(" ") + secret), qPrintable(text));

    // A trade: Гамма spends 1080 of its money on 60 of good 16 (26): 40 + 60·26 = 1600, the first place.
    PlantTeam(game, QStringLiteral("Гамма"), 40, {{16, 60}});
    const QStringList traded = {QStringLiteral("1 Гамма 1\u00a0600,00"), QStringLiteral("2 Бета 1\u00a0540,00"),
                                QStringLiteral("3 Альфа 1\u00a0120,00"), QStringLiteral("— Дельта —")};
    QTRY_COMPARE_WITH_TIMEOUT(RankingShown(view), traded, 5000);

    // A market step: good 2 at 100 makes Альфа's 1000 + 10·100 = 2000 the first.
    std::vector<double> q, p, e;
    for (int r = 1; r <= 16; ++r) {
        q.push_back(1000.0 + 37 * r);
        p.push_back(r == 2 ? 100 : 10.0 + r);
        e.push_back(0.5 + 0.1 * r);
    }
    WriteMarket(game, q, p, e);
    const QStringList stepped = {QStringLiteral("1 Альфа 2\u00a0000,00"), QStringLiteral("2 Гамма 1\u00a0600,00"),
                                 QStringLiteral("3 Бета 1\u00a0540,00"), QStringLiteral("— Дельта —")};
    QTRY_COMPARE_WITH_TIMEOUT(RankingShown(view), stepped, 5000);

    // Three teams more: the five first shown, the two others counted.
    PlantTeam(game, QStringLiteral("Ж1"), 3000);
    PlantTeam(game, QStringLiteral("Ж2"), 2500);
    PlantTeam(game, QStringLiteral("Ж3"), 100);
    const QStringList seven = {QStringLiteral("1 Ж1 3\u00a0000,00"), QStringLiteral("2 Ж2 2\u00a0500,00"),
                               QStringLiteral("3 Альфа 2\u00a0000,00"), QStringLiteral("4 Гамма 1\u00a0600,00"),
                               QStringLiteral("5 Бета 1\u00a0540,00")};
    QTRY_COMPARE_WITH_TIMEOUT(RankingShown(view), seven, 5000);
    QVERIFY(view.RankingMore->isVisible());
    QCOMPARE(view.RankingMore->text(), QStringLiteral("и ещё 2 команды"));
    wrong = OutOfSight(view);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));

    // The teams reset: no ranking at all.
    TeamFile::DeleteAll(game.drives);
    QTRY_VERIFY_WITH_TIMEOUT(!view.RankingTable->isVisible(), 5000);
    QVERIFY(!view.RankingMore->isVisible());
    QVERIFY(RankingShown(view).isEmpty());
}

void TestMonitor::classViewFitsTheScreen_data() {
    QTest::addColumn<int>("screen"); // of the four in tests/monitor/screens.json
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("teams");
    for (const auto& [name, screen] :
         QList<std::pair<const char*, int>>{{"1024x768", 0}, {"1366x768", 1}, {"1920x1080", 2}, {"3840x2160", 3}})
        for (const int teams : {0, 8}) {
            const QString tag = QStringLiteral("%1 %2 teams").arg(QLatin1String(name)).arg(teams);
            QTest::newRow(qPrintable(tag + QStringLiteral(", window"))) << screen << false << teams;
            QTest::newRow(qPrintable(tag + QStringLiteral(", full screen"))) << screen << true << teams;
        }
}

namespace {

// WCAG's relative luminance and contrast, worked from sRGB here and not taken from the view.
double Luminance(const QColor& colour) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
// CIE 1976 L*a*b* (D65) and the distance between two colours in it.
std::array<double, 3> Lab(const QColor& colour) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double r = linear(colour.redF()), g = linear(colour.greenF()), b = linear(colour.blueF());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
double DeltaE(const QColor& a, const QColor& b) {
    const auto p = Lab(a), q = Lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// The font a cell is drawn in: its own where it has one, else its table's.
QFont CellFont(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item->data(Qt::FontRole).isValid() ? item->font() : table->font();
}

// The cap height of every text a person reads on the view: (what, cap height in pixels), measured here from each
// widget's own font.
QList<std::pair<QString, double>> CapHeights(ClassView& view) {
    QList<std::pair<QString, double>> caps;
    const auto cap = [](const QFont& font) { return QFontMetricsF(font).capHeight(); };
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            caps << std::pair{label->text(), cap(label->font())};
    for (QTableWidget* table : {view.MarketTable, view.RankingTable}) {
        if (!table->isVisible())
            continue;
        caps << std::pair{table->objectName() + QStringLiteral(" header"), cap(table->horizontalHeader()->font())};
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; !table->isRowHidden(row) && column < table->columnCount(); ++column)
                caps << std::pair{table->item(row, column)->text(), cap(CellFont(table, row, column))};
    }
    QChart* chart = view.Chart->Chart();
    if (!chart->title().isEmpty())
        caps << std::pair{chart->title(), cap(chart->titleFont())};
    for (QAbstractAxis* axis : chart->axes()) {
        caps << std::pair{QStringLiteral("axis labels"), cap(axis->labelsFont())};
        if (axis->isTitleVisible() && !axis->titleText().isEmpty())
            caps << std::pair{axis->titleText(), cap(axis->titleFont())};
    }
    for (const QFont& font : view.Chart->Fonts())
        caps << std::pair{QStringLiteral("chart text"), cap(font)};
    return caps;
}

} // namespace

void TestMonitor::classViewFitsTheScreen() {
    QFETCH(int, screen);
    QFETCH(bool, full);
    QFETCH(int, teams);
    const QList<QScreen*> screens = QGuiApplication::screens();
    QVERIFY2(screens.size() == 4, "the offscreen platform did not take tests/monitor/screens.json");
    QScreen* on = screens[screen];
    PlayedGame played(teams);
    MonitorFeed feed({played.game.drives, played.game.work});
    feed.Poll();
    ClassView view(feed);
    view.SetChartChoice({ResourceKind::Petrol, ResourceKind::Grain, ResourceKind::Coal, ResourceKind::Computers},
                        Monitor::ChartMode::ChangeSinceStart);
    view.move(on->geometry().topLeft());
    if (full) {
        view.showFullScreen();
    } else {
        view.resize(on->size());
        view.show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.size(), on->size());
    QCOMPARE(view.screen(), on);
    QCOMPARE(view.isFullScreen(), full);
    const QStringList wrong = OutOfSight(view);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    // Read from the back: every letter's cap height at least 2.5 % of the view's height; the prices, the changes and
    // the newest headline at least 3.3 %; the newest headline the largest after the progress line.
    const double height = view.height();
    QLabel* newest = view.Board->findChild<QLabel*>(QStringLiteral("headline"));
    QVERIFY(newest && newest->isVisible());
    const double newestCap = QFontMetricsF(newest->font()).capHeight();
    const double progressCap = QFontMetricsF(view.Counts->font()).capHeight();
    double smallest = 1e9;
    for (const auto& [what, cap] : CapHeights(view)) {
        smallest = std::min(smallest, cap);
        QVERIFY2(cap >= 0.025 * height, qPrintable(QStringLiteral("%1: %2 px").arg(what).arg(cap)));
        if (what != newest->text() && what != view.Counts->text())
            QVERIFY2(cap < newestCap,
                     qPrintable(QStringLiteral("%1: %2 px, the headline %3").arg(what).arg(cap).arg(newestCap)));
    }
    QVERIFY(progressCap >= newestCap);
    QVERIFY2(newestCap >= 0.033 * height, qPrintable(QString::number(newestCap)));
    for (int row = 0; row < 16; ++row)
        for (int column : {1, 2, 3})
            if (!view.MarketTable->isRowHidden(row)) {
                const double cap = QFontMetricsF(CellFont(view.MarketTable, row, column)).capHeight();
                QVERIFY2(cap >= 0.033 * height, qPrintable(QStringLiteral("%1 px").arg(cap)));
            }
    qInfo() << "smallest cap height" << smallest << "px," << smallest / height * 100 << "% of" << height;
    // The chart's lines at least 0.4 % of the height thick, each good's name at the end of its line, no two names
    // touching; its marks apart.
    for (const ResourceKind good : view.Chart->ShownGoods())
        QVERIFY2(view.Chart->Series(good)->pen().widthF() >= 0.004 * height,
                 qPrintable(QString::number(view.Chart->Series(good)->pen().widthF())));
    QTRY_COMPARE(view.Chart->EndLabelTexts().size(), view.Chart->ShownGoods().size());
    for (const ResourceKind good : view.Chart->ShownGoods())
        QVERIFY(view.Chart->EndLabelTexts().contains(ResourceName(good)));
    const QList<QRectF> ends = view.Chart->EndLabelRects();
    for (int i = 0; i < ends.size(); ++i)
        for (int j = i + 1; j < ends.size(); ++j)
            QVERIFY2(!ends[i].intersects(ends[j]), "two names at the lines' ends touch");
    // No two of the chart's texts touch: the axes' labels, at the corner too, and the names at the lines' ends.
    const auto touching = [&view] {
        QList<std::pair<QString, QRectF>> texts;
        for (QGraphicsItem* item : view.Chart->View()->scene()->items()) {
            if (!item->isVisible())
                continue;
            if (const auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && !text->toPlainText().isEmpty()) {
                const double margin = text->document()->documentMargin();
                texts << std::pair{text->toPlainText(),
                                   text->sceneBoundingRect().adjusted(margin, margin, -margin, -margin)};
            } else if (const auto* simple = dynamic_cast<QGraphicsSimpleTextItem*>(item);
                       simple && !simple->text().isEmpty()) {
                texts << std::pair{simple->text(), simple->sceneBoundingRect()};
            }
        }
        QStringList wrong;
        if (texts.size() < 6)
            wrong << QStringLiteral("%1 texts").arg(texts.size());
        for (int i = 0; i < texts.size(); ++i)
            for (int j = i + 1; j < texts.size(); ++j)
                if (texts[i].second.intersects(texts[j].second))
                    wrong << QStringLiteral("«%1» touches «%2»").arg(texts[i].first, texts[j].first);
        return wrong.join(QLatin1Char('\n'));
    };
    // Drawn within the chart's calm of two seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(touching().isEmpty(), qPrintable(touching()), 3000);
    const double markSize = view.Chart->Markers()->markerSize();
    for (int i = 1; i < view.Chart->MarksDrawn(); ++i)
        // Half a mark of white between two at least: marks that nearly touch read as one band from the back.
        QVERIFY2(view.Chart->MarkPosition(i).x() - view.Chart->MarkPosition(i - 1).x() >= 1.5 * markSize,
                 qPrintable(QStringLiteral("marks %1 and %2 merge").arg(i - 1).arg(i)));
    QVERIFY(view.Chart->MarksDrawn() >= 1);
    // The newest headline on a band of 4.5:1 at least against its text, and 3:1 against the page (apart from the
    // older headlines, which stand on the page's white).
    const QImage band = newest->grab().toImage();
    const QColor ground = band.pixelColor(1, 1);
    QCOMPARE(ground, newest->palette().color(QPalette::Window));
    QVERIFY2(Contrast(ground, newest->palette().color(QPalette::WindowText)) >= 4.5,
             qPrintable(QString::number(Contrast(ground, newest->palette().color(QPalette::WindowText)))));
    QVERIFY(Contrast(ground, view.palette().color(QPalette::Window)) >= 3);
    // The last event moved a good: its change carries the arrow as a word of its own, up or down by the number's sign.
    int arrows = 0;
    for (int row = 0; row < 16; ++row) {
        const QString text = view.MarketTable->item(row, 2)->text();
        const QStringList words = text.split(QLatin1Char(' '));
        if (words.first() == QStringLiteral("▲") || words.first() == QStringLiteral("▼")) {
            ++arrows;
            QVERIFY2(words.size() == 3 && words[2] == QStringLiteral("%"), qPrintable(text));
            QCOMPARE(words.first() == QStringLiteral("▲"), !words[1].startsWith(QLatin1Char('-')));
        } else {
            QCOMPARE(text, QStringLiteral("0,0 %"));
        }
    }
    QVERIFY(arrows > 0);
    // No control of the game master's.
    for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
        QVERIFY2(!button->isVisible() || !button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(view.findChildren<QComboBox*>().isEmpty());
    QVERIFY(view.findChildren<QListWidget*>().isEmpty());
    // The chart follows the game master's choice, in per cent since the start.
    QCOMPARE(view.Chart->ShownGoods(), (QList<ResourceKind>{ResourceKind::Petrol, ResourceKind::Grain,
                                                            ResourceKind::Coal, ResourceKind::Computers}));
    QCOMPARE(view.Chart->Mode(), Monitor::ChartMode::ChangeSinceStart);
    QVERIFY(!view.Chart->Series(ResourceKind::Computers)->points().isEmpty());
    // The richest teams, the last first (five where they fit, three at least), and the others counted; no team, no
    // ranking.
    QCOMPARE(view.RankingTable->isVisible(), teams > 0);
    QCOMPARE(view.RankingMore->isVisible(), teams > 0);
    if (teams > 0) {
        QStringList shown = RankingShown(view);
        QVERIFY2(shown.size() >= 3 && shown.size() <= 5, qPrintable(shown.join('\n')));
        for (int place = 1; place <= shown.size(); ++place) {
            QCOMPARE(view.RankingTable->item(place - 1, 0)->text(), QString::number(place));
            const QString name =
                QStringLiteral("Юные биржевики %1 «Б» класса гимназии имени Ломоносова").arg(9 - place);
            QCOMPARE(view.RankingTable->item(place - 1, 1)->toolTip(), name);
            const QString cut = view.RankingTable->item(place - 1, 1)->text();
            QVERIFY2(cut.endsWith(QStringLiteral("…")) && name.startsWith(cut.chopped(1)), qPrintable(cut));
        }
        QCOMPARE(view.RankingMore->text(), Monitor::MoreTeamsText(std::size_t(8 - shown.size())));
        if (view.width() >= 1366)
            QCOMPARE(shown.size(), 5);
    }
}

void TestMonitor::classViewFullScreenKeys() {
    TempGame game;
    MonitorFeed feed({game.drives, game.work});
    ClassView view(feed);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.isFullScreen());
    QTest::keyClick(&view, Qt::Key_F11);
    QTRY_VERIFY(view.isFullScreen());
    QTRY_COMPARE(view.size(), view.screen()->size());
    QTest::keyClick(&view, Qt::Key_F11);
    QTRY_VERIFY(!view.isFullScreen());
    QTest::keyClick(&view, Qt::Key_F11);
    QTRY_VERIFY(view.isFullScreen());
    QTest::keyClick(&view, Qt::Key_Escape);
    QTRY_VERIFY(!view.isFullScreen());
    QTest::keyClick(&view, Qt::Key_Escape); // not in full screen: nothing
    QVERIFY(!view.isFullScreen());
    QVERIFY(view.isVisible());
}

namespace {
QStringList Unreadable(QTableWidget* table);
} // namespace

void TestMonitor::classPagesShowEveryGood_data() {
    QTest::addColumn<int>("screen");
    for (const auto& [name, screen] :
         QList<std::pair<const char*, int>>{{"1024x768", 0}, {"1366x768", 1}, {"1920x1080", 2}, {"3840x2160", 3}})
        QTest::newRow(name) << screen;
}

void TestMonitor::classPagesShowEveryGood() {
    // As a departure board: the pages that do not fit turn by the view's timer, and within one cycle of at most
    // 10 s every good has been shown, each page saying which goods it holds; the progress and the newest headline
    // on every page. The timer is driven here, page by page, not waited for.
    QFETCH(int, screen);
    QScreen* on = QGuiApplication::screens().value(screen);
    QVERIFY(on);
    PlayedGame played(8);
    MonitorFeed feed({played.game.drives, played.game.work});
    feed.Poll();
    ClassView view(feed);
    view.move(on->geometry().topLeft());
    view.resize(on->size());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.size(), on->size());
    QVERIFY(view.Pager->isActive());
    QSet<int> seen;
    int elapsed = 0;
    const QRegularExpression said(QStringLiteral("^товары (\\d+)–(\\d+) из 16$"));
    for (int page = 0; seen.size() < 16 && page < 16; ++page) {
        QStringList rows;
        int first = -1, last = -1;
        for (int row = 0; row < 16; ++row)
            if (!view.MarketTable->isRowHidden(row)) {
                seen.insert(row);
                first = first < 0 ? row : first;
                last = row;
                rows << view.MarketTable->item(row, 0)->text();
            }
        QCOMPARE(rows.size(), last - first + 1); // one run of goods in catalogue order
        QCOMPARE(rows.first(), ResourceName(Resource(first + 1)));
        const QRegularExpressionMatch match = said.match(view.PageLabel->text());
        QVERIFY2(match.hasMatch() && view.PageLabel->isVisible(), qPrintable(view.PageLabel->text()));
        QCOMPARE(match.captured(1).toInt(), first + 1);
        QCOMPARE(match.captured(2).toInt(), last + 1);
        const QStringList wrong = OutOfSight(view);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
        QVERIFY(view.Counts->isVisible() && view.Counts->text().startsWith(QStringLiteral("Игра окончена")));
        QCOMPARE(HeadlinesShown(view).value(0)->text(), EventCatalogue::Standard().Find(27)->headline.trimmed());
        if (seen.size() == 16)
            break;
        elapsed += view.Pager->interval();
        QVERIFY(QMetaObject::invokeMethod(view.Pager, "timeout"));
    }
    QCOMPARE(seen.size(), 16);
    QVERIFY2(elapsed + view.Pager->interval() <= ClassView::kCycleMs, qPrintable(QString::number(elapsed)));
    // The cycle starts again with the first good.
    QVERIFY(QMetaObject::invokeMethod(view.Pager, "timeout"));
    QVERIFY(!view.MarketTable->isRowHidden(0));
    // No quantity on the class view: the goods' columns are name, price and the two changes.
    QCOMPARE(view.MarketTable->columnCount(), 4);
    for (int column = 0; column < 4; ++column)
        QVERIFY(!view.MarketTable->horizontalHeaderItem(column)->text().contains(QStringLiteral("Количество")));
}

namespace {

// A game in memory: every good at 10 when it began; `steps` the prices of goods 1 to 3 after each stepped event;
// `published`: a headline out after them, its market not yet moved.
Monitor::Snapshot SteppedGame(const PriceSteps& steps, bool published,
                              JournalRead::Game::Status status = JournalRead::Game::Status::Completed) {
    Monitor::Snapshot snapshot;
    snapshot.journal.present = true;
    JournalRead::Game game = Game({}, status, 60);
    game.started = At(0);
    game.startMarketKnown = true;
    for (int r = 1; r <= 16; ++r)
        game.startMarket.price[static_cast<std::size_t>(r)] = 10;
    MarketTables market = game.startMarket;
    for (std::size_t k = 0; k < steps.size() + (published ? 1 : 0); ++k) {
        JournalRead::Event event;
        event.slot = event.number = event.place = int(k) + 1;
        event.hookBegun = event.boardWritten = At(int(k) * 100);
        if (k < steps.size()) {
            for (int r = 1; r <= 3; ++r)
                market.price[static_cast<std::size_t>(r)] = steps[k][static_cast<std::size_t>(r - 1)];
            event.hasMarket = true;
            event.marketDone = At(int(k) * 100 + 50);
            event.after = market;
        }
        game.events.push_back(event);
        game.drawn.push_back(int(k) + 1);
    }
    snapshot.market.tables = market;
    snapshot.journal.last = game;
    return snapshot;
}

} // namespace

void TestMonitor::lastEventArrows_data() {
    QTest::addColumn<PriceSteps>("steps");
    QTest::addColumn<bool>("published");
    QTest::addColumn<QStringList>("last");  // goods 1 to 3: the change at the last event
    QTest::addColumn<QStringList>("since"); // and since the start
    // 10 → 12 → 9: −25 % at the last event, −10 % since the start; 10 → 10 → 10,5: +5 %; 10 → 8 → 8: no change.
    QTest::newRow("two events") << PriceSteps{{12, 10, 8}, {9, 10.5, 8}} << false
                                << QStringList{"▼ -25,0 %", "▲ +5,0 %", "0,0 %"}
                                << QStringList{"-10,0 %", "+5,0 %", "-20,0 %"};
    // The first event: against the market the game began with.
    QTest::newRow("one event") << PriceSteps{{11, 10, 9.99}} << false << QStringList{"▲ +10,0 %", "0,0 %", "▼ -0,1 %"}
                               << QStringList{"+10,0 %", "0,0 %", "-0,1 %"};
    // A change too small for one decimal has no arrow: 10 → 10,004 is +0,04 %.
    QTest::newRow("too small to show") << PriceSteps{{10.004, 10, 10}} << false
                                       << QStringList{"0,0 %", "0,0 %", "0,0 %"}
                                       << QStringList{"0,0 %", "0,0 %", "0,0 %"};
    // The next headline is out and its market not yet moved: the marks of the last event are gone with it.
    QTest::newRow("next headline out") << PriceSteps{{12, 10, 8}} << true << QStringList{"—", "—", "—"}
                                       << QStringList{"+20,0 %", "0,0 %", "-20,0 %"};
    QTest::newRow("no event yet") << PriceSteps{} << false << QStringList{"—", "—", "—"}
                                  << QStringList{"0,0 %", "0,0 %", "0,0 %"};
}

void TestMonitor::lastEventArrows() {
    QFETCH(PriceSteps, steps);
    QFETCH(bool, published);
    QFETCH(QStringList, last);
    QFETCH(QStringList, since);
    // Held after the game's end as well: the game here is over.
    const Monitor::Snapshot snapshot = SteppedGame(steps, published);
    const Monitor::ClassState state =
        Monitor::MakeClassState(snapshot, Monitor::PriceHistory(), {}, Monitor::ChartMode::Prices, At(10000));
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(state.goods[std::size_t(r)].lastChangeText, last[r]);
        QCOMPARE(state.goods[std::size_t(r)].changeText, since[r]);
        QCOMPARE(state.goods[std::size_t(r)].lastDirection, last[r].startsWith(QStringLiteral("▲"))   ? 1
                                                            : last[r].startsWith(QStringLiteral("▼")) ? -1
                                                                                                      : 0);
    }
    // The goods no event moved.
    for (std::size_t r = 3; r < 16; ++r)
        QCOMPARE(state.goods[r].lastChangeText,
                 steps.empty() || published ? QStringLiteral("—") : QStringLiteral("0,0 %"));
}

void TestMonitor::gameStateWhenNotRunning_data() {
    QTest::addColumn<int>("performed");
    QTest::addColumn<int>("status"); // JournalRead::Game::Status
    QTest::addColumn<bool>("continuable");
    QTest::addColumn<bool>("plays"); // a console holds the drive's game lock
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("said"); // by the game master's window
    using S = JournalRead::Game::Status;
    QTest::newRow("over, 26 events") << 26 << int(S::Completed) << false << false
                                     << "Игра окончена: проведено 26 событий"
                                     << ""
                                     << "Игра окончена: проведено 26 событий";
    QTest::newRow("over, 27 events") << 27 << int(S::Completed) << false << false
                                     << "Игра окончена: проведено 27 событий"
                                     << ""
                                     << "Игра окончена: проведено 27 событий";
    QTest::newRow("interrupted, 22") << 22 << int(S::Interrupted) << true << false
                                     << "Игра прервана: проведено 22 события из 27"
                                     << "Ведущий может продолжить игру с консоли"
                                     << "Игра прервана; консоль может её продолжить (проведено 22 события из 27)";
    QTest::newRow("interrupted, 21, for good")
        << 21 << int(S::Interrupted) << false << false << "Игра прервана: проведено 21 событие из 27"
        << "Продолжить эту игру нельзя"
        << "Игра прервана; продолжить её нельзя: ";
    // The journal says it runs, but no console holds the drive's game lock: the console was killed.
    QTest::newRow("console killed") << 5 << int(S::Running) << false << false
                                    << "Игра прервана: проведено 5 событий из 27"
                                    << "Ведущий может продолжить игру с консоли"
                                    << "Игра прервана: консоль больше не ведёт игру (проведено 5 событий из 27); "
                                       "консоль может её продолжить";
    QTest::newRow("running") << 5 << int(S::Running) << false << true << "Событий: 5 из 27 — до конца игры около "
                             << ""
                             << "Игра идёт";
}

void TestMonitor::gameStateWhenNotRunning() {
    QFETCH(int, performed);
    QFETCH(int, status);
    QFETCH(bool, continuable);
    QFETCH(bool, plays);
    QFETCH(QString, line);
    QFETCH(QString, notice);
    QFETCH(QString, said);
    std::vector<int> drawn;
    for (int k = 1; k <= performed; ++k)
        drawn.push_back(k);
    Monitor::Snapshot snapshot;
    snapshot.journal.present = true;
    snapshot.journal.last = Game(drawn, JournalRead::Game::Status(status), 60);
    snapshot.journal.last->continuable = continuable;
    const Monitor::ClassState state = Monitor::MakeClassProgress(snapshot, At(0), plays);
    QVERIFY2(state.stateLine.startsWith(line), qPrintable(state.stateLine));
    QCOMPARE(state.stateLine == line, !plays); // only a game that runs counts down
    QCOMPARE(state.notice, notice);
    QCOMPARE(state.running, plays);
    const QString words = Monitor::StatusText(snapshot.journal, Monitor::GameRunning(snapshot, plays));
    QVERIFY2(words.startsWith(said), qPrintable(words));
}

void TestMonitor::classStopsCountingWhenTheConsoleDies() {
    // The journal says the game runs (a killed console writes no end, and its lock file names a live process), but
    // no console holds the drive's game lock: both views say the game was interrupted, with no clock.
    TempGame game;
    SeedMarket(game);
    {
        SqliteJournal journal(SqliteJournal::kFileName, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        PlayJournaledGame(t, InOrder(), QStringLiteral("0"), {4});
    }
    QVERIFY(ScratchJournal(SqliteJournal::kFileName, ScratchJournal::Access::Write)
                .Exec(QStringLiteral("UPDATE run SET outcome = NULL, ended = NULL")));
    QProcess holder;
    holder.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    WriteAll(game.work + QLatin1Char('/') + SqliteJournal::kFileName + QStringLiteral(".lock"),
             QByteArray::number(holder.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    MonitorFeed feed({game.drives, game.work});
    feed.Poll();
    QCOMPARE(feed.Last().journal.last->status, JournalRead::Game::Status::Running);
    QVERIFY(!Monitor::ConsolePlays(game.drives));
    MonitorWindow window(feed, EventCatalogue::Standard());
    window.show();
    window.ClassButton->click();
    ClassView* view = window.Class();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->Counts->text(), QStringLiteral("Игра прервана: проведено 4 события из 27"));
    QVERIFY(view->Notice->isVisible());
    QCOMPARE(view->Notice->text(), QStringLiteral("Ведущий может продолжить игру с консоли"));
    QVERIFY2(!window.Times->text().contains(QStringLiteral("до ")), qPrintable(window.Times->text()));
    QVERIFY2(window.Status->text().startsWith(QStringLiteral("Игра прервана")), qPrintable(window.Status->text()));
    // In large type: the state in the progress line's place, larger than the newest headline.
    const double cap = QFontMetricsF(view->Counts->font()).capHeight();
    QVERIFY2(cap >= 0.033 * view->height(), qPrintable(QString::number(cap)));
    QVERIFY(cap > QFontMetricsF(view->Board->findChild<QLabel*>(QStringLiteral("headline"))->font()).capHeight());
    const QStringList wrong = OutOfSight(*view);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    holder.kill();
    holder.waitForFinished();
}

void TestMonitor::goodColoursStandApart() {
    // Each line's colour at least 3:1 against the chart's white, and every two of the 16 far apart in CIELAB
    // (ΔE*76 of 30 or more: told apart at a glance on a projector).
    for (int a = 1; a <= 16; ++a) {
        const QColor colour = QColor::fromRgb(Monitor::GoodColour(Resource(a)));
        QVERIFY2(Contrast(colour, Qt::white) >= 3, qPrintable(ResourceName(Resource(a))));
        for (int b = a + 1; b <= 16; ++b) {
            const double distance = DeltaE(colour, QColor::fromRgb(Monitor::GoodColour(Resource(b))));
            QVERIFY2(distance >= 30, qPrintable(QStringLiteral("%1 and %2: %3")
                                                    .arg(ResourceName(Resource(a)), ResourceName(Resource(b)))
                                                    .arg(distance)));
        }
    }
    // The worked figures: pure blue on white is 8.59:1; blue and white are 157.5 apart... black 21:1.
    QVERIFY(std::abs(Contrast(QColor(0, 0, 255), Qt::white) - 8.59) < 0.01);
    QVERIFY(std::abs(Contrast(Qt::black, Qt::white) - 21) < 1e-9);
    QVERIFY(std::abs(DeltaE(Qt::black, Qt::white) - 100) < 0.01);
}

void TestMonitor::classChartShowsWhatMovedMost() {
    // Until the game master chooses, the class's chart shows the four goods whose prices moved most since the start
    // (worked here from the journal's start and the price file); the game master's choice wins, and the mode alone
    // keeps them.
    PlayedGame played;
    MonitorFeed feed({played.game.drives, played.game.work});
    feed.Poll();
    MonitorWindow window(feed, EventCatalogue::Standard());
    window.show();
    window.ClassButton->click();
    ClassView* view = window.Class();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const JournalRead::Game& game = *feed.Last().journal.last;
    const MarketTables now = ReadMarket(played.game.drives).tables;
    std::vector<std::pair<double, int>> moved;
    for (int r = 1; r <= 16; ++r) {
        const double start = game.startMarket.price[std::size_t(r)];
        moved.emplace_back(-std::abs((now.price[std::size_t(r)] - start) / start), r);
    }
    std::stable_sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QVERIFY(moved[3].first < moved[4].first); // four clear of the fifth
    QList<ResourceKind> most;
    for (int r = 1; r <= 16; ++r)
        for (int k = 0; k < 4; ++k)
            if (moved[std::size_t(k)].second == r)
                most << Resource(r);
    QTRY_COMPARE(view->Chart->ShownGoods(), most);
    QVERIFY(view->Chart->Automatic());
    // The game master's mode alone: the same goods.
    window.Chart->ModeBox()->setCurrentIndex(window.Chart->ModeBox()->findData(int(Monitor::ChartMode::Prices)));
    QCOMPARE(view->Chart->Mode(), Monitor::ChartMode::Prices);
    QCOMPARE(view->Chart->ShownGoods(), most);
    QTRY_VERIFY(view->Chart->Chart()->axes(Qt::Vertical).value(0)->titleText().contains(QStringLiteral("деньги")));
    // The game master ticks rubber: his choice, rubber and the three of his chart's own, wins.
    QListWidget* list = window.Chart->GoodsList();
    list->item(Index(ResourceKind::Rubber) - 1)->setCheckState(Qt::Checked);
    QCOMPARE(view->Chart->ShownGoods(), window.Chart->ShownGoods());
    QVERIFY(view->Chart->ShownGoods().contains(ResourceKind::Rubber));
    QVERIFY(!view->Chart->Automatic());
}

void TestMonitor::gameMasterMarketWholeAndGrowing() {
    // At its default 1000×720 the market tab shows all 16 goods without a scroll bar, rubber, the last, in sight;
    // maximised on a 1920×1080 screen its type and columns grow with it.
    PlayedGame played;
    MonitorFeed feed({played.game.drives, played.game.work});
    feed.Poll();
    MonitorWindow window(feed, EventCatalogue::Standard());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1000, 720));
    window.Tabs->setCurrentIndex(1);
    QTableWidget* market = window.MarketTable;
    const auto whole = [market] {
        QStringList wrong;
        if (market->verticalScrollBar()->isVisible() || market->horizontalScrollBar()->isVisible())
            wrong << QStringLiteral("a scroll bar: vertical %1, the table %2×%3, its rows %4, header %5, columns %6")
                         .arg(market->verticalScrollBar()->isVisible())
                         .arg(market->width())
                         .arg(market->height())
                         .arg(market->rowHeight(0))
                         .arg(market->horizontalHeader()->height())
                         .arg(market->horizontalHeader()->length());
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < market->columnCount(); ++column)
                if (!market->viewport()->rect().contains(market->visualRect(market->model()->index(row, column))))
                    wrong << QStringLiteral("%1, column %2").arg(market->item(row, 0)->text()).arg(column);
        wrong << Unreadable(market);
        return wrong;
    };
    QTRY_COMPARE(market->item(15, 0)->text(), QStringLiteral("Каучук"));
    QTRY_VERIFY2(whole().isEmpty(), qPrintable(whole().join('\n')));
    const int smallType = QFontInfo(market->font()).pixelSize();
    const int smallWidth = market->horizontalHeader()->length();
    window.setGeometry(QGuiApplication::screens()[2]->geometry());
    window.showMaximized();
    QTRY_VERIFY(window.height() > 900);
    QTRY_VERIFY2(whole().isEmpty(), qPrintable(whole().join('\n')));
    QVERIFY2(
        QFontInfo(market->font()).pixelSize() >= smallType * 3 / 2,
        qPrintable(QStringLiteral("%1 px, %2 px at first").arg(QFontInfo(market->font()).pixelSize()).arg(smallType)));
    QVERIFY2(market->horizontalHeader()->length() >= smallWidth * 3 / 2 && market->horizontalHeader()->length() > 700,
             qPrintable(QString::number(market->horizontalHeader()->length())));
}

namespace {

// Every text of `window` a person can read, tool tips included.
QStringList TextsAndTips(QWidget* window) {
    QStringList texts = Texts(window);
    for (QWidget* widget : window->findChildren<QWidget*>())
        texts << widget->toolTip();
    for (QListWidget* list : window->findChildren<QListWidget*>())
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->toolTip();
    for (QTableWidget* table : window->findChildren<QTableWidget*>())
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (table->item(row, column))
                    texts << table->item(row, column)->toolTip();
    return texts;
}

// What of `table` cannot be read whole: a header line or a cell wider than its column, a wrapped text taller than
// its row.
QStringList Unreadable(QTableWidget* table) {
    QStringList cut;
    const QFontMetrics header(table->horizontalHeader()->font());
    const QFontMetrics cells(table->font());
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString title = table->horizontalHeaderItem(column) ? table->horizontalHeaderItem(column)->text() : "";
        if (title.trimmed().isEmpty())
            cut << QStringLiteral("column %1 has no header").arg(column);
        for (const QString& line : title.split(QLatin1Char('\n')))
            if (header.horizontalAdvance(line) > table->columnWidth(column))
                cut << QStringLiteral("header cut: %1").arg(line);
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* item = table->item(row, column);
            if (!item || item->text().isEmpty())
                continue;
            const int width = table->columnWidth(column) - 4;
            const bool whole =
                table->wordWrap()
                    ? cells.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, item->text()).height() <=
                          table->rowHeight(row)
                    : cells.horizontalAdvance(item->text()) <= width;
            if (!whole && item->toolTip().isEmpty())
                cut << QStringLiteral("cell cut, no tool tip: %1").arg(item->text());
        }
    }
    return cut;
}

} // namespace

void TestMonitor::gameMasterWindowAtItsDefaultSize_data() {
    QTest::addColumn<MonitorWindow::Build>("build");
    QTest::newRow("built whole") << MonitorWindow::Build::Whole;
    QTest::newRow("the market after the first frame") << MonitorWindow::Build::FirstFrameFirst;
}

void TestMonitor::gameMasterWindowAtItsDefaultSize() {
    QFETCH(MonitorWindow::Build, build);
    PlayedGame played;
    MonitorFeed feed({played.game.drives, played.game.work});
    feed.Poll();
    MonitorWindow window(feed, EventCatalogue::Standard(), build);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1000, 720));
    for (int tab = 0; tab < window.Tabs->count(); ++tab) {
        window.Tabs->setCurrentIndex(tab);
        QTest::qWait(50);
    }
    // The market tab, its table fitted and its chart beside it, fits the window as it is: opening it widened the
    // window by 80 pixels once.
    QCOMPARE(window.size(), QSize(1000, 720));
    QVERIFY(window.Chart->width() >= window.Chart->minimumSizeHint().width());
    window.Tabs->setCurrentIndex(1);
    QTest::qWait(50);
    // The market: every column in sight, no scroll bar across it, its numbers as a person reads them.
    QTableWidget* market = window.MarketTable;
    QVERIFY(market->isVisible());
    QVERIFY(!market->horizontalScrollBar()->isVisible());
    QVERIFY(market->horizontalHeader()->length() <= market->viewport()->width());
    QStringList cut = Unreadable(market);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    // Petrol: quantity 123457.78 grouped with a no-break space, the price 1998.99 after the game's steps, through
    // the Russian locale whatever the system's (the tests run under C.UTF-8).
    const QRegularExpression number(QStringLiteral("^[+-]?\\d{1,3}(\\x{00A0}\\d{3})*,\\d{2,}$"));
    const QRegularExpression percent(QStringLiteral("^([+-]?\\d+,\\d %|0,0 %|—)$"));
    for (int row = 0; row < 16; ++row) {
        for (int column : {1, 2, 3})
            QVERIFY2(number.match(market->item(row, column)->text()).hasMatch(),
                     qPrintable(market->item(row, column)->text()));
        for (int column : {4, 5})
            QVERIFY2(percent.match(market->item(row, column)->text()).hasMatch(),
                     qPrintable(market->item(row, column)->text()));
    }
    // The whole value waits in the tool tip: the elasticity 0.01 as it is.
    QCOMPARE(market->item(0, 3)->text(), QStringLiteral("0,01"));
    QCOMPARE(market->item(0, 3)->toolTip(), QStringLiteral("0,01"));
    const QString price = market->item(0, 2)->toolTip();
    QVERIFY2(price.contains(QLatin1Char(',')) && !price.contains(QLatin1Char('.')), qPrintable(price));
    // Teams and events: headers, and what is too long waits whole in a tool tip.
    window.Tabs->setCurrentIndex(3);
    QTest::qWait(50);
    cut = Unreadable(window.Catalogue);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    QVERIFY(window.Catalogue->horizontalHeader()->sectionViewportPosition(2) < window.Catalogue->viewport()->width());
    // The last headlines wrap, and each one waits whole in its tool tip.
    QVERIFY(window.Headlines->wordWrap());
    for (int i = 0; i < window.Headlines->count(); ++i)
        QCOMPARE(window.Headlines->item(i)->toolTip(), window.Headlines->item(i)->text());
}

void TestMonitor::hiddenTabsWaitForTheirFirstUse_data() {
    QTest::addColumn<QString>("use");
    QTest::newRow("the tab opened") << QStringLiteral("tab");
    QTest::newRow("the debrief exported") << QStringLiteral("export");
    QTest::newRow("the class view opened") << QStringLiteral("class");
    QTest::newRow("the teams' tab opened") << QStringLiteral("teams");
    QTest::newRow("the check's tab opened") << QStringLiteral("check");
}

// A window that leaves its hidden tabs for after the first frame builds them whenever something needs one first.
void TestMonitor::hiddenTabsWaitForTheirFirstUse() {
    QFETCH(QString, use);
    PlayedGame played(3);
    MonitorFeed feed({played.game.drives, played.game.work});
    feed.Poll();
    MonitorWindow window(feed, EventCatalogue::Standard(), MonitorWindow::Build::FirstFrameFirst);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.Chart && !window.MarketTable && !window.Teams && !window.Catalogue && !window.Check);
    QTemporaryDir out;
    QStringList written;
    QString problem;
    if (use == QStringLiteral("tab"))
        window.Tabs->setCurrentIndex(1);
    else if (use == QStringLiteral("export"))
        written = window.ExportTo(out.path(), &problem);
    else if (use == QStringLiteral("class"))
        window.ClassButton->click();
    else
        window.Tabs->setCurrentIndex(use == QStringLiteral("teams") ? 2 : 4);
    QVERIFY(window.Chart && window.MarketTable && window.Teams && window.Catalogue && window.Check && window.CheckText);
    if (use == QStringLiteral("tab")) {
        QTRY_COMPARE(window.MarketTable->rowCount(), 16);
        QCOMPARE(window.MarketTable->item(15, 0)->text(), QStringLiteral("Каучук"));
    } else if (use == QStringLiteral("export")) {
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(written.size(), 4);
        QImage picture(written[1]);
        QVERIFY(!picture.isNull());
    } else if (use == QStringLiteral("teams")) {
        QCOMPARE(window.Teams->rowCount(), int(feed.Last().teams.size()));
        QVERIFY(window.Teams->rowCount() > 0);
        QCOMPARE(window.Teams->item(0, 0)->text(), feed.Last().teams[0].name);
    } else if (use == QStringLiteral("check")) {
        QCOMPARE(window.Tabs->currentWidget(), window.CheckText->parentWidget());
        window.Check->click();
        QTRY_VERIFY(!window.CheckText->toPlainText().isEmpty());
    } else {
        QVERIFY(window.Class());
        // The class view follows the mode chosen here.
        window.Chart->ModeBox()->setCurrentIndex(window.Chart->ModeBox()->findData(int(Monitor::ChartMode::Prices)));
        QCOMPARE(window.Class()->Chart->Mode(), Monitor::ChartMode::Prices);
    }
    // The chart follows the game from when it is built: it holds the feed's history.
    QVERIFY(!feed.History().Marks().isEmpty());
    QCOMPARE(window.Chart->History().Marks().size(), feed.History().Marks().size());
    QCOMPARE(window.Chart->Points(ResourceKind::Petrol).size(),
             qsizetype(feed.History().Points(ResourceKind::Petrol).size()));
    window.Complete(); // a second time builds nothing more
    QCOMPARE(window.findChildren<PriceChart*>().size(), 1);
}

void TestMonitor::marketThatCannotBeReadIsSaid() {
    TempGame game;
    SeedMarket(game);
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow window(feed, EventCatalogue::Standard());
    window.show();
    window.Tabs->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.MarketTable->isVisible());
    QVERIFY(!window.MarketProblem->isVisible());
    const QString prices = game.File(GameFacts::kPriceFile);
    const QByteArray kept = ReadAll(prices);
    QVERIFY(QFile::remove(prices));
    feed.Poll();
    QVERIFY(!window.MarketTable->isVisible());
    QVERIFY(window.MarketProblem->isVisible());
    QVERIFY2(window.MarketProblem->text().contains(QStringLiteral("rfefsfcen")),
             qPrintable(window.MarketProblem->text()));
    QVERIFY(!Exists(prices)); // looking created nothing
    WriteAll(prices, kept);
    feed.Poll();
    QVERIFY(window.MarketTable->isVisible());
    QVERIFY(!window.MarketProblem->isVisible());
    QVERIFY(window.MarketProblem->text().isEmpty());
    QCOMPARE(window.MarketTable->item(0, 2)->text(), QStringLiteral("11,00")); // petrol's price 10 + 1
}

void TestMonitor::boardChangedAloneDecidesAgain() {
    // An interrupted game, the console gone: whether it can go on depends on the board as well as the journal.
    TempGame game;
    {
        SqliteJournal journal(SqliteJournal::kFileName, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        t.random.Draw(InOrder());
        EndAtHook(t, 4);
        StartRun(t);
    }
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow window(feed, EventCatalogue::Standard());
    // What a monitor started now would say: the whole journal read afresh against the board.
    const auto afresh = [&] { return Monitor::StatusText(Monitor::Read({game.drives, game.work}).journal); };
    const QString goesOn = window.Status->text();
    QCOMPARE(goesOn, afresh());
    QVERIFY2(goesOn.contains(QStringLiteral("может её продолжить")), qPrintable(goesOn));
    // The board changed, the journal not.
    const QString news = game.File(GameFacts::kNewsBoardFile);
    const QByteArray kept = ReadAll(news);
    QByteArray changed = kept;
    changed.replace(0, 150, Cp1251::Encode(QStringLiteral("Чужая новость")).value().leftJustified(150, ' '));
    WriteAll(news, changed);
    feed.Poll();
    const QString stopped = afresh();
    QVERIFY2(stopped.contains(QStringLiteral("продолжить её нельзя")), qPrintable(stopped));
    QCOMPARE(window.Status->text(), stopped);
    // The board put back: it can go on again.
    WriteAll(news, kept);
    feed.Poll();
    QCOMPARE(window.Status->text(), goesOn);
}

void TestMonitor::longPasswordRecordIsNeverShown() {
    TempGame game;
    // A record of 4 + 12 bytes: its last 7 bytes lie where the money slot is (offsets 9 to 15).
    QByteArray bytes = QByteArray::fromHex("08000c00") + QByteArray("abcdefghijkl");
    bytes.resize(9 + 17 * 9, '\0');
    for (int r = 1; r < 17; ++r)
        bytes.replace(9 + 9 * r, 8, DoubleBytes(50.0 + r));
    WriteAll(game.Team(QStringLiteral("Дельта")), bytes);
    TeamFile::Register(game.drives, QStringLiteral("Альфа"), QStringLiteral("12345"));
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow window(feed, EventCatalogue::Standard());
    window.show();
    window.Tabs->setCurrentIndex(2);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableWidget* teams = window.Teams;
    QCOMPARE(teams->rowCount(), 2);
    const int row = teams->item(0, 0)->text() == QStringLiteral("Дельта") ? 0 : 1;
    QVERIFY2(teams->item(row, 1)->text().contains(QStringLiteral("запись пароля длиннее 5 байт")),
             qPrintable(teams->item(row, 1)->text()));
    QCOMPARE(teams->item(row, 2)->text(), QStringLiteral("51,00"));
    QCOMPARE(teams->item(row, 17)->text(), QStringLiteral("66,00"));
    QCOMPARE(teams->item(1 - row, 1)->text().isEmpty(), false);
    // Not a part of either password, nor the money slot's bytes read as a number.
    double money = 0;
    std::memcpy(&money, bytes.constData() + 9, 8);
    for (const QString& text : TextsAndTips(&window))
        for (const QString& secret : {QStringLiteral("abc"), QStringLiteral("fghijkl"), QStringLiteral("12345"),
                                      Monitor::Amount(money, true), Monitor::Amount(money, false)})
            QVERIFY2(!text.contains(secret), qPrintable(text));
}

void TestMonitor::teamsShowWorthAndPlace() {
    TempGame game;
    // Good g at price g.
    std::vector<double> quantities, prices, elasticities;
    for (int g = 1; g <= 16; ++g) {
        quantities.push_back(100);
        prices.push_back(g);
        elasticities.push_back(0.5);
    }
    WriteMarket(game, quantities, prices, elasticities);
    const auto team = [&](const QString& name, double money, int good, double holding) {
        std::vector<double> values(17, 0);
        values[0] = money;
        values[static_cast<std::size_t>(good)] = holding;
        TeamFile::Write(game.drives, name, QStringLiteral("1"), values);
    };
    team(QStringLiteral("Альфа"), 1000, 2, 10); // 1000 + 10·2 = 1020
    team(QStringLiteral("Бета"), 500, 16, 40);  // 500 + 40·16 = 1140
    team(QStringLiteral("Гамма"), 1020, 1, 0);  // 1020, as much as Альфа
    // A password record over the money slot: no worth is known.
    QByteArray bytes = QByteArray::fromHex("08000c00") + QByteArray("abcdefghijkl");
    bytes.resize(9 + 17 * 9, '\0');
    WriteAll(game.Team(QStringLiteral("Дельта")), bytes);
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow window(feed, EventCatalogue::Standard());
    window.show();
    window.Tabs->setCurrentIndex(2);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableWidget* teams = window.Teams;
    QCOMPARE(teams->columnCount(), 20);
    QCOMPARE(teams->horizontalHeaderItem(18)->text(), QStringLiteral("Стоимость\nпо ценам биржи"));
    QCOMPARE(teams->horizontalHeaderItem(19)->text(), QStringLiteral("Место"));
    QStringList rows;
    for (int row = 0; row < teams->rowCount(); ++row)
        rows << teams->item(row, 0)->text() + QLatin1Char(' ') + teams->item(row, 18)->text() + QLatin1Char(' ') +
                    teams->item(row, 19)->text();
    const QString amount1020 = Monitor::Amount(1020, true);
    const QString amount1140 = Monitor::Amount(1140, true);
    QCOMPARE(rows,
             (QStringList{QStringLiteral("Альфа ") + amount1020 + QStringLiteral(" 2"),
                          QStringLiteral("Бета ") + amount1140 + QStringLiteral(" 1"),
                          QStringLiteral("Гамма ") + amount1020 + QStringLiteral(" 2"), QStringLiteral("Дельта — —")}));
    // Today's prices: the market moves and the places follow. Good 2 at 100: Альфа 1000 + 10·100 = 2000.
    prices[1] = 100;
    WriteMarket(game, quantities, prices, elasticities);
    QTRY_COMPARE_WITH_TIMEOUT(teams->item(0, 19)->text(), QStringLiteral("1"), 5000);
    QCOMPARE(teams->item(0, 18)->text(), Monitor::Amount(2000, true));
    QCOMPARE(teams->item(1, 19)->text(), QStringLiteral("2"));
    QCOMPARE(teams->item(2, 19)->text(), QStringLiteral("3"));
}

void TestMonitor::feedIsToldOrLooks_data() {
    QTest::addColumn<bool>("looks");
    QTest::newRow("told by the kernel") << false;
    QTest::newRow("looks, as on a share") << true;
}

void TestMonitor::feedIsToldOrLooks() {
    QFETCH(bool, looks);
    TempGame game;
    SeedMarket(game);
    QVERIFY(!MonitorFeed::OnNetwork(game.z));
    MonitorFeed feed({game.drives, game.work});
    QCOMPARE(feed.GameFolder(), MonitorFeed::Watch::Notified);
    if (looks) {
        feed.LookInsteadOfWatching();
        QCOMPARE(feed.GameFolder(), MonitorFeed::Watch::Looked);
    }
    unsigned seen = 0;
    QElapsedTimer clock;
    connect(&feed, &MonitorFeed::Changed, this, [&] { seen |= feed.LastChanges(); });
    // Nothing changes: nothing is read again.
    QTest::qWait(1200);
    QCOMPARE(seen, 0u);
    // The board, then a price written in place, then a team registered: each is seen within a second.
    QByteArray board(4500, '\0');
    board.replace(0, 150, Cp1251::Encode(QStringLiteral("Улучшается благосостояние")).value().leftJustified(150, ' '));
    clock.start();
    WriteAll(game.File(GameFacts::kNewsBoardFile), board);
    QTRY_VERIFY_WITH_TIMEOUT(seen & MonitorFeed::kBoard, 1000);
    QVERIFY(feed.Last().board.records[0].text.startsWith(QStringLiteral("Улучшается")));
    {
        QFile prices(game.File(GameFacts::kPriceFile));
        QVERIFY(prices.open(QIODevice::ReadWrite));
        prices.seek(9); // petrol, slot 1
        prices.write(DoubleBytes(77.5));
    }
    QTRY_VERIFY_WITH_TIMEOUT(seen & MonitorFeed::kMarket, 1000);
    QCOMPARE(feed.Last().market.tables.price[1], 77.5);
    if (!looks) {
        // On a local disk a team registered is told at once; on a share the team folder waits its few seconds.
        TeamFile::Register(game.drives, QStringLiteral("Альфа"), QStringLiteral("1"));
        TeamFile::Register(game.drives, QStringLiteral("Бета"), QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(feed.Last().teams.size() == 2, 1000);
        // One team file rewritten in place: that one is read again, and the other stays as it was.
        seen = 0;
        {
            QFile alpha(game.Team(QStringLiteral("Альфа")));
            QVERIFY(alpha.open(QIODevice::ReadWrite));
            alpha.seek(9); // the money slot
            alpha.write(DoubleBytes(1234.5));
        }
        QTRY_VERIFY_WITH_TIMEOUT(seen & MonitorFeed::kTeams, 1000);
        QCOMPARE(feed.Last().teams.size(), 2);
        QCOMPARE(feed.Last().teams[0].name, QStringLiteral("Альфа"));
        QCOMPARE(feed.Last().teams[0].money, 1234.5);
        QCOMPARE(feed.Last().teams[1].name, QStringLiteral("Бета"));
        QCOMPARE(feed.Last().teams[1].money, TeamFile::List(game.drives)[1].money);
        // A team removed: the list again.
        QVERIFY(QFile::remove(game.Team(QStringLiteral("Бета"))));
        QTRY_VERIFY_WITH_TIMEOUT(feed.Last().teams.size() == 1, 1000);
    } else {
        TeamFile::Register(game.drives, QStringLiteral("Альфа"), QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(seen & MonitorFeed::kTeams, 7000);
        QVERIFY(clock.elapsed() >= 0);
    }
}

void TestMonitor::hiddenChartIsNotLaidOut() {
    PlayedGame played;
    const JournalRead::Journal journal =
        JournalRead::ReadLast(QDir(played.game.work).filePath(SqliteJournal::kFileName));
    QVERIFY(journal.last);
    Monitor::PriceHistory history;
    history.SetGame(*journal.last);
    QWidget holder;
    PriceChart chart(&holder);
    chart.SetHistory(history);
    chart.SetShownGoods({ResourceKind::Coal});
    chart.SetMode(Monitor::ChartMode::Prices);
    QCOMPARE(chart.Arranged(), 0); // not on screen: not laid out
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    const int once = chart.Arranged();
    QVERIFY(once > 0);
    chart.SetHistory(history); // the same again: the range stays
    QCOMPARE(chart.Arranged(), once);
    holder.hide();
    chart.SetMode(Monitor::ChartMode::ChangeSinceStart);
    QCOMPARE(chart.Arranged(), once);
    holder.show();
    QTRY_VERIFY(chart.Arranged() > once); // shown again, in the new mode
}

void TestMonitor::runningGameKeepsItsTimeRange() {
    // A running game's lines reach to the present moment, so its span grows at every look: the time axis keeps its
    // range while the growth fits in the room it left, and takes a new one only when it does not.
    PlayedGame played;
    JournalRead::Journal journal = JournalRead::ReadLast(QDir(played.game.work).filePath(SqliteJournal::kFileName));
    QVERIFY(journal.last);
    journal.last->status = JournalRead::Game::Status::Running;
    Monitor::PriceHistory history;
    history.SetGame(*journal.last);
    QVERIFY(history.Running());
    QWidget holder;
    PriceChart chart(&holder);
    chart.SetShownGoods({ResourceKind::Coal});
    chart.SetMode(Monitor::ChartMode::Prices);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    const QDateTime first = history.Started();
    QVERIFY(first.isValid());
    // A game some two seconds old, looked at again after a twentieth of that: the same range.
    while (first.msecsTo(QDateTime::currentDateTimeUtc()) < 2000)
        QTest::qWait(50);
    chart.SetHistory(history);
    const int once = chart.Arranged();
    QTest::qWait(100);
    chart.SetHistory(history);
    QCOMPARE(chart.Arranged(), once);
    // Twice as old: more than the room left, so a new range.
    const qint64 age = first.msecsTo(QDateTime::currentDateTimeUtc());
    while (first.msecsTo(QDateTime::currentDateTimeUtc()) < age * 2)
        QTest::qWait(50);
    chart.SetHistory(history);
    QVERIFY(chart.Arranged() > once);
}

void TestMonitor::classChartStaysAsHeadlinesArrive() {
    // The class reads the chart where it was: headlines that come, short or long, fill the board's room and do not
    // move or resize the chart.
    TempGame game;
    const QStringList headlines = {
        QStringLiteral("Улучшается благосостояние государства"),
        QStringLiteral("По итогам интервью с лучшими кутюрье мира выявлено, что в этом сезоне будут модны кожаные и "
                       "меховые вещи"),
        QStringLiteral("В Китае произошло сильнейшее за последние 20 лет наводнение"),
        QStringLiteral("Сильнейшие лесные пожары наблюдаются в Сибирсих лесах")};
    const auto write = [&](int count) {
        QByteArray bytes(4500, '\0');
        for (int i = 0; i < count; ++i)
            bytes.replace(i * 150, 150, Cp1251::Encode(headlines[i]).value().leftJustified(150, ' '));
        WriteAll(game.File(GameFacts::kNewsBoardFile), bytes);
    };
    write(1);
    MonitorFeed feed({game.drives, game.work});
    feed.Poll();
    ClassView view(feed);
    view.resize(1920, 1080); // room for older headlines under the market
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto shown = [&view] { return int(HeadlinesShown(view).size()); };
    QTRY_COMPARE(shown(), 1);
    const QRect chart = view.Chart->geometry();
    const QRect board = view.Board->geometry();
    const QRect older = view.Older->geometry();
    for (int count = 2; count <= 4; ++count) {
        write(count);
        QTRY_VERIFY_WITH_TIMEOUT(shown() >= 1 && HeadlinesShown(view).value(0)->text() == headlines[count - 1], 5000);
        QCOMPARE(view.Chart->geometry(), chart);
        QCOMPARE(view.Board->geometry(), board);
        QCOMPARE(view.Older->geometry(), older);
        QVERIFY2(!chart.intersects(view.Board->geometry()), "the headlines lie over the chart");
        QVERIFY2(!chart.intersects(view.Older->geometry()), "the headlines lie over the chart");
        // The newest on its band, the one before it first of the older.
        QCOMPARE(HeadlinesShown(view).value(0)->text(), headlines[count - 1]);
        QCOMPARE(HeadlinesShown(view).value(0)->parentWidget(), view.Board);
        if (shown() > 1)
            QCOMPARE(HeadlinesShown(view).value(1)->text(), headlines[count - 2]);
    }
    QVERIFY(shown() >= 1);
}

namespace {

// The news board file with `texts` in its first records and the rest empty.
void WriteBoard(const TempGame& game, const QStringList& texts) {
    QByteArray bytes(30 * 150, '\0');
    for (int i = 0; i < texts.size(); ++i)
        bytes.replace(150 * i, 150, Cp1251::Encode(texts[i]).value().leftJustified(150, ' ', true));
    WriteAll(game.File(GameFacts::kNewsBoardFile), bytes);
}

// The game master's window on a board, shown.
struct BoardWindow {
    explicit BoardWindow(const QStringList& texts) {
        WriteBoard(game, texts);
        feed = std::make_unique<MonitorFeed>(Monitor::Sources{game.drives, game.work});
        feed->Poll();
        window = std::make_unique<MonitorWindow>(*feed, EventCatalogue::Standard());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window is not shown");
    }
    // The board as the console writes it next; true once the window shows it.
    bool Show(const QStringList& texts) {
        WriteBoard(game, texts);
        feed->Poll();
        const QString last = texts.isEmpty() ? QStringLiteral("(пусто)") : texts.back();
        return QTest::qWaitFor(
            [&] { return Board()->item(int(std::max<qsizetype>(texts.size(), 1)) - 1)->text().contains(last); });
    }
    QListWidget* Board() const { return window->Board; }
    KeptRowDelegate* Kept() const { return dynamic_cast<KeptRowDelegate*>(window->Board->itemDelegate()); }

    TempGame game;
    std::unique_ptr<MonitorFeed> feed;
    std::unique_ptr<MonitorWindow> window;
};

// How a list is drawn: on its screen, into an image of twice the pixel density, through a painter that scales.
enum class Surface { Screen, Dense, Scaled };

// A list as it is drawn now.
QImage Drawn(QListWidget* list, Surface surface) {
    if (surface == Surface::Screen)
        return list->grab().toImage();
    QImage image(list->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (surface == Surface::Dense) {
        image.setDevicePixelRatio(2);
        list->render(&image);
    } else {
        QPainter painter(&image);
        painter.scale(2, 2);
        list->render(&painter);
    }
    return image;
}

// The same list in the same state drawn by the style's own delegate, each row afresh.
QImage DrawnPlainly(QListWidget* list, Surface surface) {
    QAbstractItemDelegate* kept = list->itemDelegate();
    QStyledItemDelegate plain;
    list->setItemDelegate(&plain);
    list->doItemsLayout();
    const QImage image = Drawn(list, surface);
    list->setItemDelegate(kept);
    list->doItemsLayout();
    return image;
}

// Where two pictures differ by more than `tolerance` in a colour channel: the first such pixel and how many.
// Drawing through a transparent picture may round an antialiased edge on a coloured ground by one unit.
QString Unlike(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size() || a.devicePixelRatio() != b.devicePixelRatio())
        return QStringLiteral("sizes differ");
    const QImage one = a.convertToFormat(QImage::Format_ARGB32), two = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    QString first;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb p = one.pixel(x, y), q = two.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance) {
                if (!count++)
                    first =
                        QStringLiteral("(%1, %2): %3 against %4")
                            .arg(x)
                            .arg(y)
                            .arg(QColor::fromRgba(p).name(QColor::HexArgb), QColor::fromRgba(q).name(QColor::HexArgb));
            }
        }
    return count ? QStringLiteral("%1 pixels differ, first at %2").arg(count).arg(first) : QString();
}

// How many lines a row of a list takes, against its first row's one.
int Lines(QListWidget* list, int row) {
    return int(std::lround(double(list->visualItemRect(list->item(row)).height()) /
                           list->visualItemRect(list->item(0)).height()));
}

// As long as a record holds, in wide letters: two lines at the window's full width, more when it narrows.
const QString kLongHeadline =
    QStringLiteral("ПРАВИТЕЛЬСТВО ОБЪЯВИЛО О ПОСТРОЙКЕ ЖЕЛЕЗНОЙ ДОРОГИ ЧЕРЕЗ ВСЮ СТРАНУ: СТАЛЬ, "
                   "УГОЛЬ, ЛЕС И МАШИНЫ НУЖНЫ В НЕБЫВАЛЫХ КОЛИЧЕСТВАХ УЖЕ В ЭТОМ ГОДУ");

} // namespace

void TestMonitor::classBoardHidesWhatItNoLongerHolds() {
    // Four headlines shown, then a board emptied (a new game laid out on the drive): the view says there is no news,
    // and the labels of the four are gone from it, not left standing under that line.
    BoardWindow shown({QStringLiteral("Улучшается благосостояние государства"),
                       QStringLiteral("В Китае произошло сильнейшее за последние 20 лет наводнение"),
                       QStringLiteral("Сильнейшие лесные пожары наблюдаются в Сибирсих лесах"),
                       QStringLiteral("Забастовка на шахтах")});
    ClassView view(*shown.feed);
    view.resize(1920, 1080); // room for the older headlines under the market
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto visible = [&view] {
        QStringList texts;
        for (const QLabel* label : HeadlinesShown(view))
            texts << label->text();
        return texts;
    };
    QTRY_VERIFY(!visible().isEmpty());
    QCOMPARE(visible().first(), QStringLiteral("Забастовка на шахтах"));
    if (visible().size() > 1)
        QCOMPARE(visible()[1], QStringLiteral("Сильнейшие лесные пожары наблюдаются в Сибирсих лесах"));
    QVERIFY(shown.Show({}));
    QTRY_COMPARE(visible(), QStringList{QStringLiteral("Новостей пока нет")});
    for (const QLabel* older : view.Older->findChildren<QLabel*>())
        QVERIFY(!older->isVisible());
}

void TestMonitor::keptRowsLookAsTheyAreDrawn() {
    // The board's rows are kept as pictures: whatever the board goes through, each row looks as the style draws it.
    QStringList news = {QStringLiteral("Улучшается благосостояние государства"), QStringLiteral("Зима будет холодной"),
                        QStringLiteral("Найдено новое месторождение нефти")};
    BoardWindow board(news);
    QListWidget* list = board.Board();
    QVERIFY(board.Kept());
    QWidget other;
    other.resize(200, 100);
    Surface surface = Surface::Screen;
    int wide = 0; // the long row's lines at the window's full width
    const struct {
        const char* what;
        std::function<bool()> change;
    } steps[] = {
        {"as the window opens", [] { return true; }},
        {"a fourth headline: the mark and the bold move from the third record to the empty fourth",
         [&] { return board.Show(news << QStringLiteral("Забастовка на угольных шахтах")); }},
        {"a long headline that wraps takes the mark",
         [&] {
             wide = Lines(list, 4);
             return board.Show(news << kLongHeadline) && (wide = Lines(list, 4)) >= 2;
         }},
        {"a row chosen with the keyboard",
         [&] {
             list->setFocus();
             QTest::keyClick(list, Qt::Key_Down);
             return list->currentRow() >= 0 && list->hasFocus();
         }},
        {"the choice moves to the long row",
         [&] {
             list->setCurrentRow(4);
             return list->item(4)->isSelected();
         }},
        {"the mouse over a row",
         [&] {
             QTest::mouseMove(list->viewport(), list->visualItemRect(list->item(2)).center());
             return true;
         }},
        {"another window active",
         [&] {
             other.show();
             other.activateWindow();
             return QTest::qWaitForWindowActive(&other) && !board.window->isActiveWindow();
         }},
        {"the window active again",
         [&] {
             board.window->activateWindow();
             return QTest::qWaitForWindowActive(board.window.get());
         }},
        {"the window narrows: the long rows wrap to more lines",
         [&] {
             board.window->resize(560, 720);
             const bool narrowed = QTest::qWaitFor([&] { return list->width() < 560 && Lines(list, 4) > wide; });
             return narrowed;
         }},
        {"and widens again",
         [&] {
             board.window->resize(1000, 720);
             return QTest::qWaitFor([&] { return list->width() > 900 && Lines(list, 4) == wide; });
         }},
        {"the choice given up",
         [&] {
             list->clearSelection();
             return list->selectedItems().isEmpty();
         }},
        {"the list disabled",
         [&] {
             list->setEnabled(false);
             return true;
         }},
        {"and enabled again",
         [&] {
             list->setEnabled(true);
             return true;
         }},
        // Beyond what the board itself does: each part of a row's look alone, its text the same.
        {"a row turns bold",
         [&] {
             QFont font = list->item(0)->font();
             font.setBold(true);
             list->item(0)->setFont(font);
             return true;
         }},
        {"a row turns grey",
         [&] {
             list->item(1)->setForeground(Qt::gray);
             return true;
         }},
        {"a row given a size of its own",
         [&] {
             const int before = list->visualItemRect(list->item(2)).height();
             list->item(2)->setSizeHint(QSize(100, before * 3));
             return QTest::qWaitFor([&] { return list->visualItemRect(list->item(2)).height() == before * 3; });
         }},
        {"a larger font for the whole list: rows grow",
         [&] {
             const int before = list->visualItemRect(list->item(4)).height();
             QFont font = list->font();
             if (font.pixelSize() > 0)
                 font.setPixelSize(font.pixelSize() * 3 / 2);
             else
                 font.setPointSizeF(font.pointSizeF() * 1.5);
             list->setFont(font);
             return QTest::qWaitFor([&] { return list->visualItemRect(list->item(4)).height() > before; });
         }},
        {"another text colour",
         [&] {
             QPalette palette = list->palette();
             palette.setColor(QPalette::Text, QColor(0, 0, 160));
             list->setPalette(palette);
             return true;
         }},
        {"another colour of the choice",
         [&] {
             list->setCurrentRow(3);
             list->grab();
             QPalette palette = list->palette();
             palette.setColor(QPalette::Highlight, QColor(200, 120, 0));
             list->setPalette(palette);
             return true;
         }},
        {"a new game: the board empties, every record grey", [&] { return board.Show({}); }},
        {"the first headline of the new game", [&] { return board.Show({news[0]}); }},
        {"drawn into an image of twice the pixel density",
         [&] {
             surface = Surface::Dense;
             return true;
         }},
        {"drawn through a painter that scales",
         [&] {
             surface = Surface::Scaled;
             return true;
         }},
        {"on the screen again",
         [&] {
             surface = Surface::Screen;
             return true;
         }},
    };
    for (const auto& step : steps) {
        QVERIFY2(step.change(), step.what);
        QCoreApplication::processEvents();
        const QImage kept = Drawn(list, surface);
        const QImage plain = DrawnPlainly(list, surface);
        const QString unlike = Unlike(kept, plain, 1);
        if (!unlike.isEmpty()) {
            QTemporaryDir left;
            left.setAutoRemove(false);
            kept.save(left.filePath(QStringLiteral("kept.png")));
            plain.save(left.filePath(QStringLiteral("plain.png")));
            qWarning("both drawings are left in %s", qPrintable(left.path()));
        }
        QVERIFY2(unlike.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(step.what, unlike)));
    }
}

void TestMonitor::keptRowsAreNotDrawnAgain_data() {
    QTest::addColumn<QStringList>("next");
    QTest::addColumn<int>("drawn");
    const QStringList first = {QStringLiteral("Улучшается благосостояние государства"),
                               QStringLiteral("Зима будет холодной")};
    QTest::newRow("nothing changed") << first << 0;
    QTest::newRow("one headline's text") << QStringList{QStringLiteral("Ухудшается благосостояние государства"),
                                                        first[1]}
                                         << 1;
    // The second record loses its mark and bold, the third its grey and gets them.
    QTest::newRow("a new headline") << (QStringList(first) << QStringLiteral("Забастовка на шахтах")) << 2;
}

void TestMonitor::keptRowsAreNotDrawnAgain() {
    QFETCH(QStringList, next);
    QFETCH(int, drawn);
    BoardWindow board({QStringLiteral("Улучшается благосостояние государства"), QStringLiteral("Зима будет холодной")});
    const KeptRowDelegate* kept = board.Kept();
    QVERIFY(kept);
    board.Board()->grab();
    const int once = kept->Drawn();
    QVERIFY(once >= 20); // every row in sight
    board.Board()->grab();
    QCOMPARE(kept->Drawn(), once); // drawn again unchanged: every row from its picture
    const int measured = kept->Measured();
    QVERIFY(measured >= 30);
    board.Board()->doItemsLayout();
    QCOMPARE(kept->Measured(), measured); // laid out again unchanged: every size kept
    QVERIFY(board.Show(next));
    board.Board()->grab();
    QCOMPARE(kept->Drawn() - once, drawn);
}

QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"

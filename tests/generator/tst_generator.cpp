// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ConsoleSupport.h"

#include "files/SlotFile.h"
#include "game/EventCatalogue.h"
#include "game/Market.h"
#include "generator/Form11.h"
#include "generator/Form12.h"
#include "generator/Form7.h"
#include "generator/Module1.h"
#include "journal/SqliteJournal.h"
#include "platform/Cp1251.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <sys/mount.h>
#include <vector>

namespace {

// Test rows for events 1 to 27: a short headline and one move of a good, so every event leaves its own trace.
// Event n moves good (n - 1) % 16 + 1: an odd n raises it by 0.25, an even n cuts it by 0.5. On the market of
// SeedMarket every product is exact in binary, so the expected values below are worked without rounding.
EventCatalogue TestCatalogue() {
    std::vector<WorldEvent> rows;
    for (int n = 1; n <= 27; ++n) {
        const auto good = Resource((n - 1) % 16 + 1);
        rows.push_back({n,
                        EventCatalogue::HookPath(n),
                        QStringLiteral("Событие номер %1").arg(n),
                        {{good, n % 2 ? 0.25 : 0.5, n % 2 ? Raise : Cut}}});
    }
    return EventCatalogue(std::move(rows));
}

QByteArray Record(const QString& headline) {
    return Cp1251::Encode(headline.leftJustified(150, QLatin1Char(' '))).value();
}

QByteArray Board(const QStringList& headlines) {
    QByteArray bytes;
    for (const QString& headline : headlines)
        bytes += Record(headline);
    return bytes + QByteArray(150 * (30 - int(headlines.size())), '\0');
}

// The seeded market of goods 1 to 16: quantity 64, 128, ... 1024; price 12, 16, 20, 24, 8, 12, ...;
// elasticity 1, 2, 0.5, 1, 2, 0.5, ...
QList<double> SeedQuantities() {
    const std::vector<double> q = ExactMarket().quantities;
    return QList<double>(q.begin(), q.end());
}

QList<double> SeedPrices() {
    const std::vector<double> p = ExactMarket().prices;
    return QList<double>(p.begin(), p.end());
}

void SeedExactMarket(const TempGame& game) {
    WriteMarket(game, ExactMarket());
}

// Goods 1 to 16 of a market file, exactly as stored.
QList<double> Goods(const TempGame& game, const QString& file) {
    const auto values = ReadSlots(game.File(file), 1, kFirstGood, kLastGood);
    return QList<double>(values.begin(), values.end());
}

QStringList Hooks(const QList<int>& numbers) {
    QStringList hooks;
    for (int n : numbers)
        hooks << EventCatalogue::HookPath(n);
    return hooks;
}

} // namespace

class TestGenerator : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void windowLayout();
    void wholeRun();
    void lastNumberEndsRunWhenItIsAnEvent();
    void badHalfIntervalTouchesNothing_data();
    void badHalfIntervalTouchesNothing();
    void halfIntervalRounding_data();
    void halfIntervalRounding();
    void missingHookIsReportedAndEnds();
    void endingDuringRunStopsIt_data();
    void endingDuringRunStopsIt();
    void waitsAndWritesFollowTheDraw();
    void failedPriceWriteKeepsNewQuantities();
    void eachStageIsOnTheDiskBeforeItIsRecorded();
    void longHeadlineIsCutToItsRecord();
    void exitDuringRunHidesAndRunGoesOn();
    void secondRunStartsWithFreshBoard();
    void longerBoardKeepsItsTail();
    void waitPausesWithoutBlocking();
    void innerWaitEndsOuterWait();
};

void TestGenerator::windowLayout() {
    TempGame game;
    TestConsole t(game);
    Form7& form = t.console->form7();
    Console::Show(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("Генератор мировых событий"));
    QCOMPARE(form.size(), QSize(409, 207));
    QCOMPARE(form.Command2->text(), QStringLiteral("Начать генерацию"));
    QCOMPARE(form.Command2->geometry(), QRect(77, 88, 225, 41));
    QCOMPARE(form.Command1->text(), QStringLiteral("Выход"));
    QCOMPARE(form.Text1->text(), QString());
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(form.Timer1.Interval(), 0);
    QVERIFY(form.Timer1.Enabled());
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Command1);
    QCOMPARE(form.Command1->nextInFocusChain(), form.Command2);
}

void TestGenerator::wholeRun() {
    TempGame game;
    SeedExactMarket(game);
    const QByteArray elasticities = ReadAll(game.File(GameFacts::kElasticityFile));
    const QByteArray marketHeads = ReadAll(game.File(GameFacts::kQuantityFile)).left(9);
    const EventCatalogue catalogue = TestCatalogue();
    TestConsole t(game, nullptr, &catalogue);
    Form7& form = t.console->form7();
    Console::Show(form);

    // 0 is never accepted, repeats are rejected, 28 and 29 do nothing, and 13 comes last: it ends the run.
    QList<int> performed = {5, 1};
    t.random.Draw({0, 5, 5, 0, 28, 1, 29, 28});
    for (int n = 2; n <= 27; ++n)
        if (n != 5 && n != 13) {
            t.random.Draw({n});
            performed << n;
            if (n == 9)
                t.random.Draw({1, 0, 9}); // a drawn number seen again, and 0
        }
    t.random.Draw({13});
    const int draws = int(t.random.fractions.size());

    // Every hook start sees the board as the events before it left it.
    QList<QByteArray> boards;
    QList<bool> buttonEnabled;
    t.recorder.onStart = [&](const QString& hook) {
        boards << ReadAll(game.File(GameFacts::kNewsBoardFile));
        buttonEnabled << form.Command2->isEnabled();
        // The progress window goes before the final script starts.
        QCOMPARE(t.console->form11().isVisible(), hook != QStringLiteral("c:\\sobyt\\cccend.bat"));
    };
    QElapsedTimer clock;
    clock.start();
    StartRun(form, QStringLiteral("0"));
    QVERIFY2(clock.elapsed() < 5000, "a run at half-interval 0 took too long");

    QCOMPARE(t.reports.size(), 0);
    QCOMPARE(t.warnings, QStringList());
    QCOMPARE(t.random.taken, draws);
    QCOMPARE(t.random.reseeds, draws);
    QCOMPARE(Module1::HalfInterval, std::int16_t(0));
    QCOMPARE(t.recorder.started, Hooks(performed) << QStringLiteral("c:\\sobyt\\cccend.bat"));
    QCOMPARE(performed.size(), 26);

    QStringList headlines;
    for (int k = 0; k < boards.size(); ++k) {
        if (k == 0)
            QVERIFY(boards[k].isEmpty()); // no board before the first event
        else
            QCOMPARE(boards[k], Board(headlines));
        if (k < performed.size())
            headlines << QStringLiteral("Событие номер %1").arg(performed[k]);
    }
    QCOMPARE(ReadAll(game.File(GameFacts::kNewsBoardFile)), Board(headlines));
    QVERIFY(buttonEnabled.indexOf(true) < 0);
    QVERIFY(form.Command2->isEnabled());
    QVERIFY(!t.console->form11().isVisible());
    QVERIFY(t.console->form12().isVisible());
    QVERIFY(form.isVisible());

    // The market saw exactly the performed events: good r was moved by events r and r + 16, bar 13, which ended
    // the run unperformed. Petrol (1), q 64, p 12, e 1, raised by 0.25 in events 1 and 17:
    //   q = 64 + 64*0.25 = 80, then 80 + 80*0.25 = 100;   p = 12 - 12*(1*0.25) = 9, then 9 - 9*0.25 = 6.75.
    // Grain (2), q 128, p 16, e 2, cut by 0.5 in events 2 and 18:
    //   q = 128 - 64 = 64, then 32;   p = 16 + 16*(2*0.5) = 32, then 64.
    QCOMPARE(Goods(game, GameFacts::kQuantityFile),
             (QList<double>{100, 32, 300, 64, 500, 96, 700, 128, 900, 160, 1100, 384, 832, 448, 1200, 512}));
    QCOMPARE(Goods(game, GameFacts::kPriceFile),
             (QList<double>{6.75, 64, 15.3125, 54, 2, 18.75, 9, 80, 18.375, 18, 3, 20, 20, 48, 7, 18}));
    QCOMPARE(ReadAll(game.File(GameFacts::kElasticityFile)), elasticities);
    QCOMPARE(ReadAll(game.File(GameFacts::kQuantityFile)).left(9), marketHeads);

    // "OK" hides the end-of-game window.
    QTest::mouseClick(t.console->form12().Command1, Qt::LeftButton);
    QVERIFY(!t.console->form12().isVisible());
}

void TestGenerator::lastNumberEndsRunWhenItIsAnEvent() {
    // With 28 and 29 drawn early, all 27 events but the last one drawn are performed.
    TempGame game;
    const EventCatalogue catalogue = TestCatalogue();
    TestConsole t(game, nullptr, &catalogue);
    QList<int> order = {29, 28};
    for (int n = 27; n >= 1; --n)
        order << n;
    for (int n : order)
        t.random.Draw({n});
    Console::Show(t.console->form7());
    StartRun(t.console->form7(), QStringLiteral("0"));
    QList<int> performed;
    for (int n = 27; n >= 2; --n)
        performed << n;
    QCOMPARE(t.recorder.started, Hooks(performed) << QStringLiteral("c:\\sobyt\\cccend.bat"));
    // Records 27 to 30 stay empty: at most 26 events make it to the board in this run.
    QCOMPARE(ReadAll(game.File(GameFacts::kNewsBoardFile)).mid(150 * 26), QByteArray(150 * 4, '\0'));
}

void TestGenerator::badHalfIntervalTouchesNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral("   ");
    QTest::newRow("word") << QStringLiteral("сто двадцать");
    QTest::newRow("nan") << QStringLiteral("nan");
    QTest::newRow("infinity") << QStringLiteral("inf");
    QTest::newRow("above range") << QStringLiteral("40000");
    QTest::newRow("rounds above range") << QStringLiteral("32767.5");
    QTest::newRow("below range") << QStringLiteral("-32769");
    QTest::newRow("negative") << QStringLiteral("-1");
    QTest::newRow("negative after rounding") << QStringLiteral("-0.6");
    QTest::newRow("grouped") << QStringLiteral("1,200");
}

void TestGenerator::badHalfIntervalTouchesNothing() {
    QFETCH(QString, text);
    TempGame game;
    SeedExactMarket(game);
    const QByteArray bir = ReadAll(game.File(GameFacts::kQuantityFile));
    TestConsole t(game);
    Module1::HalfInterval = 77;
    Console::Show(t.console->form7());
    StartRun(t.console->form7(), text);
    QCOMPARE(t.warnings.size(), 1);
    QVERIFY(!t.warnings[0].isEmpty());
    QCOMPARE(t.random.reseeds, 0);
    QCOMPARE(t.random.taken, 0);
    QCOMPARE(t.recorder.started, QStringList());
    QCOMPARE(Module1::HalfInterval, std::int16_t(77));
    QVERIFY(!Exists(game.File(GameFacts::kNewsBoardFile)));
    QCOMPARE(ReadAll(game.File(GameFacts::kQuantityFile)), bir);
    QVERIFY(!t.console->form11().isVisible());
    QVERIFY(!t.console->form12().isVisible());
    QVERIFY(t.console->form7().Command2->isEnabled());
    QCOMPARE(t.console->form7().Text1->text(), text);
    QCOMPARE(t.reports.size(), 0);
}

void TestGenerator::halfIntervalRounding_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("plain") << QStringLiteral("C") << QStringLiteral("120") << 120;
    QTest::newRow("zero") << QStringLiteral("C") << QStringLiteral("0") << 0;
    QTest::newRow("tie down to even") << QStringLiteral("C") << QStringLiteral("2.5") << 2;
    QTest::newRow("tie up to even") << QStringLiteral("C") << QStringLiteral("3.5") << 4;
    QTest::newRow("blanks") << QStringLiteral("C") << QStringLiteral(" 15 ") << 15;
    QTest::newRow("top") << QStringLiteral("C") << QStringLiteral("32767") << 32767;
    QTest::newRow("small negative rounds to 0") << QStringLiteral("C") << QStringLiteral("-0.4") << 0;
    QTest::newRow("russian comma") << QStringLiteral("ru_RU") << QStringLiteral("0,5") << 0;
}

void TestGenerator::halfIntervalRounding() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QLocale::setDefault(QLocale(locale));
    QString refusal;
    const auto parsed = Form7::ParseHalfInterval(text, &refusal);
    QVERIFY2(parsed.has_value(), qPrintable(refusal));
    QCOMPARE(int(*parsed), seconds);
}

void TestGenerator::missingHookIsReportedAndEnds() {
    TempGame game;
    ProcessHookStarter starter(game.drives);
    TestConsole t(game, &starter);
    t.random.Draw({7});
    Console::Show(t.console->form7());
    StartRun(t.console->form7(), QStringLiteral("0"));
    QCOMPARE(t.reports.size(), 1);
    QCOMPARE(t.reports[0].Number(), ENOENT);
    QVERIFY(t.reports[0].Text().contains(QStringLiteral("ccc7.bat")));
    QCOMPARE(t.exits, QList<int>{1});
    QVERIFY(!Exists(game.File(GameFacts::kNewsBoardFile))); // the hook fails before the headline
    QVERIFY(!Exists(game.File(GameFacts::kQuantityFile)));
}

void TestGenerator::endingDuringRunStopsIt_data() {
    QTest::addColumn<QString>("halfInterval");
    QTest::addColumn<int>("endAtEvent");
    QTest::addColumn<QList<double>>("quantities");
    QTest::addColumn<QList<double>>("prices");
    // At half-interval 0 the end lands in the draw pause after the event's market step; at 1 s it lands in the
    // wait between the event's headline and its market step.
    // After events 1 to 3: petrol 64 + 16 = 80 at 12 - 3 = 9; grain 128 - 64 = 64 at 16 + 16 = 32;
    // coal, e 0.5, raised by 0.25: 192 + 48 = 240 at 20 - 20*0.125 = 17.5.
    QList<double> q = SeedQuantities();
    QList<double> p = SeedPrices();
    q[0] = 80;
    q[1] = 64;
    q[2] = 240;
    p[0] = 9;
    p[1] = 32;
    p[2] = 17.5;
    QTest::newRow("draw pause") << QStringLiteral("0") << 3 << q << p;
    QTest::newRow("half-interval wait") << QStringLiteral("1") << 1 << SeedQuantities() << SeedPrices();
}

void TestGenerator::endingDuringRunStopsIt() {
    QFETCH(QString, halfInterval);
    QFETCH(int, endAtEvent);
    QFETCH(QList<double>, quantities);
    QFETCH(QList<double>, prices);
    TempGame game;
    SeedExactMarket(game);
    const EventCatalogue catalogue = TestCatalogue();
    TestConsole t(game, nullptr, &catalogue);
    t.random.Draw(InOrder());
    EndAtHook(t, endAtEvent);
    Console::Show(t.console->form7());
    QElapsedTimer clock;
    clock.start();
    StartRun(t.console->form7(), halfInterval);
    QVERIFY2(clock.elapsed() < 900, "the run went on waiting after the end");
    QCOMPARE(t.exits, QList<int>{0});
    QList<int> performed;
    QStringList headlines;
    for (int n = 1; n <= endAtEvent; ++n) {
        performed << n;
        headlines << QStringLiteral("Событие номер %1").arg(n);
    }
    QCOMPARE(t.recorder.started, Hooks(performed));
    QCOMPARE(ReadAll(game.File(GameFacts::kNewsBoardFile)), Board(headlines));
    QCOMPARE(Goods(game, GameFacts::kQuantityFile), quantities);
    QCOMPARE(Goods(game, GameFacts::kPriceFile), prices);
    QVERIFY(!t.console->form12().isVisible());
    QCOMPARE(t.reports.size(), 0);
    // Nothing runs after the end, not even a click.
    QTest::mouseClick(t.console->form7().Command1, Qt::LeftButton);
    QVERIFY(t.console->form7().isVisible());
}

void TestGenerator::waitsAndWritesFollowTheDraw() {
    // Every setting of the timer's Interval, every hook start and every change of the shared files, in order.
    QStringList log;
    QByteArray news, quantities, prices;
    int settings = 0;
    TempGame game;
    SeedExactMarket(game);
    const auto look = [&] {
        const auto changed = [](QByteArray& seen, const QByteArray& now) {
            const bool differs = now != seen;
            seen = now;
            return differs;
        };
        if (changed(news, ReadAll(game.File(GameFacts::kNewsBoardFile))))
            log << QStringLiteral("board");
        if (changed(quantities, ReadAll(game.File(GameFacts::kQuantityFile))))
            log << QStringLiteral("quantities");
        if (changed(prices, ReadAll(game.File(GameFacts::kPriceFile))))
            log << QStringLiteral("prices");
    };
    look();
    log.clear();
    const EventCatalogue catalogue = TestCatalogue();
    TestConsole t(game, nullptr, &catalogue);
    Form7& form = t.console->form7();
    connect(&form.Timer1, &IntervalTimer::IntervalSet, &form, [&](int milliseconds) {
        look();
        log << QString::number(milliseconds);
        // A half-interval wait ends at once through the tick it waits for; the draw pauses run on the real timer.
        // A tick that came first makes the stale one a no-op.
        const int setting = ++settings;
        if (milliseconds >= 1000)
            QTimer::singleShot(0, &form.Timer1, [&, setting] {
                if (settings == setting)
                    emit form.Timer1.Tick();
            });
    });
    t.recorder.onStart = [&](const QString& hook) {
        look();
        log << hook;
    };

    // 0 and repeats are rejected, 28 and 29 accepted without an event, 13 is the 29th number and ends the run.
    QList<int> script = {0, 5, 5, 28, 1, 0, 29, 1};
    for (int n = 2; n <= 27; ++n)
        if (n != 5 && n != 13)
            script << n;
    script << 13;
    for (int n : script)
        t.random.Draw({n});
    // Should the waits go unseen, the run would sit out two minutes an event: end it, and the log tells.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &form, [&] { t.console->End(0); });
    watchdog.start(30000);
    Console::Show(form);
    StartRun(form, QStringLiteral("120"));
    watchdog.stop();
    look();

    // Each attempt: a 5 ms pause ended by its tick. Each event: its hook, its headline on the board, half an
    // interval, the market step, half an interval.
    QStringList expected;
    QList<int> accepted;
    for (int n : script) {
        expected << QStringLiteral("5") << QStringLiteral("0");
        if (n == 0 || accepted.contains(n))
            continue;
        accepted << n;
        if (accepted.size() == 29)
            break;
        if (n <= 27)
            expected << EventCatalogue::HookPath(n) << QStringLiteral("board") << QStringLiteral("120000")
                     << QStringLiteral("0") << QStringLiteral("quantities") << QStringLiteral("prices")
                     << QStringLiteral("120000") << QStringLiteral("0");
    }
    expected << QStringLiteral("c:\\sobyt\\cccend.bat");
    QCOMPARE(accepted.size(), 29);
    QCOMPARE(t.random.taken, int(script.size()));
    QCOMPARE(log, expected);
    QCOMPARE(t.reports.size(), 0);
    QCOMPARE(t.exits, QList<int>());
    QVERIFY(t.console->form12().isVisible());
}

void TestGenerator::failedPriceWriteKeepsNewQuantities() {
    // z: is a full disk: the quantity file is rewritten in place and needs no room, the price file the step's own
    // read created is empty and cannot grow. Quantities are stored first, so they hold the event's new values
    // while the prices stay as they were.
    TempGame game;
    if (!MountSmallFileSystem(game.z, 64))
        QSKIP("a small full file system for z: needs root");
    struct Unmount {
        QString folder;
        ~Unmount() { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); }
    } unmount{game.z};
    QVERIFY(QDir().mkpath(game.z + QStringLiteral("/resource")));
    const QString bir = game.File(GameFacts::kQuantityFile);
    const QString cen = game.File(GameFacts::kPriceFile);
    WriteAll(bir, MarketBytes(ExactMarket().quantities, 'q'));
    WriteAll(game.File(GameFacts::kElasticityFile), MarketBytes(ExactMarket().elasticities, 'e'));
    WriteAll(game.File(GameFacts::kNewsBoardFile), QByteArray(4500, 'n'));
    QVERIFY(!Exists(cen));
    QVERIFY(FillFileSystem(game.z));

    const EventCatalogue catalogue = TestCatalogue();
    TestConsole t(game, nullptr, &catalogue);
    t.random.Draw({7});
    Console::Show(t.console->form7());
    StartRun(t.console->form7(), QStringLiteral("0"));

    QCOMPARE(t.reports.size(), 1);
    QCOMPARE(t.reports[0].Number(), ENOSPC);
    QVERIFY2(t.reports[0].Text().contains(QStringLiteral("rfefsfcen")), qPrintable(t.reports[0].Text()));
    QCOMPARE(t.exits, QList<int>{1});
    QCOMPARE(t.recorder.started, Hooks({7}));
    // Event 7 raises paper, 448, by 0.25: 448 + 112 = 560.
    std::vector<double> raised = ExactMarket().quantities;
    raised[6] = 560;
    QCOMPARE(ReadAll(bir).toHex(), MarketBytes(raised, 'q').toHex());
    QVERIFY(Exists(cen));
    QCOMPARE(ReadAll(cen), QByteArray());
    QCOMPARE(ReadAll(game.File(GameFacts::kNewsBoardFile)), Board({QStringLiteral("Событие номер 7")}));
}

void TestGenerator::eachStageIsOnTheDiskBeforeItIsRecorded() {
    // After a power cut the journal must not claim a stage whose files the disk lost, nor lose a commit that a
    // file written later relies on. No test sees a missing sync by its effect; strace sees the calls, in order.
    TempGame game;
    SeedMarket(game);
    SqliteJournal journal(SqliteJournal::kFileName, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    t.random.Draw(InOrder());
    FileCallTrace trace;
    if (!trace.Start({QStringLiteral("write"), QStringLiteral("pwrite64"), QStringLiteral("writev"),
                      QStringLiteral("pwritev"), QStringLiteral("pwritev2"), QStringLiteral("fsync"),
                      QStringLiteral("fdatasync")}))
        QSKIP("strace is missing or may not trace this process here");
    StartRun(t);
    const auto calls = trace.Stop();
    QCOMPARE(t.reports.size(), 0);

    // The files that matter, by name: the board, the two market files the step writes, and the journal's log of
    // commits (its main file is only written from that log, which holds everything first).
    // strace names a file by the path the kernel resolved.
    const QString z = QDir(game.z).canonicalPath();
    const QString news = OnDrive(z, GameFacts::kNewsBoardFile);
    const QString quantities = OnDrive(z, GameFacts::kQuantityFile);
    const QString prices = OnDrive(z, GameFacts::kPriceFile);
    const QString log =
        QDir(game.work).canonicalPath() + QLatin1Char('/') + SqliteJournal::kFileName + QStringLiteral("-wal");
    const QStringList files{news, quantities, prices};
    QSet<QString> unsynced;
    bool commitUnsynced = false;
    int commitsSinceBoard = 0;
    int boardWrites = 0;
    int marketWrites = 0;
    int commits = 0;
    QString lastBoard; // the last file written, to count a board written in several calls once
    QStringList seen;  // for the message
    for (const auto& [call, path] : calls) {
        const bool sync = call == QLatin1String("fsync") || call == QLatin1String("fdatasync");
        const QString name = path == log ? QStringLiteral("journal") : QFileInfo(path).fileName();
        if (path != log && !files.contains(path))
            continue;
        if (const QString step = (sync ? QStringLiteral("sync ") : QStringLiteral("write ")) + name;
            seen.isEmpty() || seen.last() != step)
            seen << step;
        const QString trail = seen.mid(std::max<qsizetype>(0, seen.size() - 12)).join(QStringLiteral(", "));
        if (path == log) {
            if (!sync) {
                QVERIFY2(unsynced.isEmpty(),
                         qPrintable(QStringLiteral("a stage recorded before its file was synced: ") + trail));
                commitUnsynced = true;
            } else if (commitUnsynced) {
                commitUnsynced = false;
                ++commits;
                ++commitsSinceBoard;
            }
            continue;
        }
        if (sync) {
            unsynced.remove(path);
            continue;
        }
        QVERIFY2(!commitUnsynced,
                 qPrintable(QStringLiteral("a file written before the journal's commit was synced: ") + trail));
        unsynced << path;
        if (path == news) {
            // From one event's board to the next, three waits for the disk: the step's values, the step's end,
            // the next number with its hook. The board's own stage rides on the step's commit.
            if (boardWrites > 0 && lastBoard != news)
                QVERIFY2(
                    commitsSinceBoard == 3,
                    qPrintable(QStringLiteral("%1 synced commits from one board to the next: ").arg(commitsSinceBoard) +
                               trail));
            ++boardWrites;
            commitsSinceBoard = 0;
        } else {
            ++marketWrites;
            // The step's values are committed before the step writes a file.
            QVERIFY2(
                commitsSinceBoard >= 1,
                qPrintable(QStringLiteral("a market file written before the step's values were committed: ") + trail));
        }
        lastBoard = path;
    }
    QVERIFY2(unsynced.isEmpty() && !commitUnsynced, qPrintable(seen.mid(seen.size() - 12).join(QStringLiteral(", "))));
    // Every event wrote the board and both market files; three synced commits each.
    QVERIFY2(boardWrites >= 27, qPrintable(QString::number(boardWrites)));
    QVERIFY2(marketWrites >= 2 * 27, qPrintable(QString::number(marketWrites)));
    QVERIFY2(commits >= 3 * 27, qPrintable(QString::number(commits)));
}

void TestGenerator::longHeadlineIsCutToItsRecord() {
    // 160 characters: 100 of А, 50 of Б, 10 of В. The record holds the first 150, the next record stays empty.
    TempGame game;
    const QString headline = QString(100, QChar(0x0410)) + QString(50, QChar(0x0411)) + QString(10, QChar(0x0412));
    const EventCatalogue catalogue({{1, EventCatalogue::HookPath(1), headline, {}}});
    TestConsole t(game, nullptr, &catalogue);
    t.random.Draw(InOrder());
    Console::Show(t.console->form7());
    StartRun(t.console->form7(), QStringLiteral("0"));
    QCOMPARE(t.reports.size(), 0);
    QCOMPARE(t.recorder.started, Hooks({1}) << QStringLiteral("c:\\sobyt\\cccend.bat"));
    const QByteArray board = ReadAll(game.File(GameFacts::kNewsBoardFile));
    QCOMPARE(board.size(), 4500);
    QCOMPARE(board.left(150).toHex(), (QByteArray(100, '\xc0') + QByteArray(50, '\xc1')).toHex());
    QCOMPARE(board.mid(150, 150), QByteArray(150, '\0'));
    QCOMPARE(board.mid(150), QByteArray(4350, '\0'));
}

void TestGenerator::exitDuringRunHidesAndRunGoesOn() {
    TempGame game;
    const EventCatalogue catalogue = TestCatalogue();
    TestConsole t(game, nullptr, &catalogue);
    for (int n = 29; n >= 1; --n)
        t.random.Draw({n});
    Form7& form = t.console->form7();
    t.recorder.onStart = [&](const QString& hook) {
        if (hook == EventCatalogue::HookPath(20))
            QTimer::singleShot(0, [&] { QTest::mouseClick(form.Command1, Qt::LeftButton); });
    };
    Console::Show(form);
    StartRun(form, QStringLiteral("0"));
    QVERIFY(!form.isVisible());
    QCOMPARE(t.recorder.started.size(), 27);
    QCOMPARE(t.recorder.started.last(), QStringLiteral("c:\\sobyt\\cccend.bat"));
    QVERIFY(t.console->form12().isVisible());
}

void TestGenerator::secondRunStartsWithFreshBoard() {
    TempGame game;
    const EventCatalogue catalogue = TestCatalogue();
    TestConsole t(game, nullptr, &catalogue);
    Form7& form = t.console->form7();
    Console::Show(form);
    t.random.Draw(InOrder());
    StartRun(form, QStringLiteral("0"));
    QByteArray seenAtSecondHook;
    t.recorder.onStart = [&](const QString&) {
        if (t.recorder.started.size() == 30) // the second event of the second run
            seenAtSecondHook = ReadAll(game.File(GameFacts::kNewsBoardFile));
    };
    t.random.Draw({9});
    for (int n = 1; n <= 29; ++n)
        if (n != 9)
            t.random.Draw({n});
    StartRun(form, QStringLiteral("0"));
    QCOMPARE(seenAtSecondHook, Board({QStringLiteral("Событие номер 9")}));
}

void TestGenerator::longerBoardKeepsItsTail() {
    TempGame game;
    const EventCatalogue catalogue = TestCatalogue();
    TestConsole t(game, nullptr, &catalogue);
    const QByteArray tail(500, 'T');
    WriteAll(game.File(GameFacts::kNewsBoardFile), QByteArray(4500, 'x') + tail);
    t.random.Draw(InOrder());
    Console::Show(t.console->form7());
    StartRun(t.console->form7(), QStringLiteral("0"));
    const QByteArray board = ReadAll(game.File(GameFacts::kNewsBoardFile));
    QCOMPARE(board.size(), 5000);
    QCOMPARE(board.mid(4500), tail);
    QCOMPARE(board.mid(150 * 27, 450), QByteArray(450, '\0'));
}

void TestGenerator::waitPausesWithoutBlocking() {
    TempGame game;
    TestConsole t(game);
    Form7& form = t.console->form7();
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    form.Wait(0); // a zero pause processes nothing
    QVERIFY(!ran);
    QElapsedTimer clock;
    clock.start();
    form.Wait(0.05);
    QVERIFY(clock.elapsed() >= 49);
    QVERIFY(ran); // other work went on meanwhile
    QCOMPARE(form.Timer1.Interval(), 0);
    QVERIFY(!form.Timer1.Enabled());
}

void TestGenerator::innerWaitEndsOuterWait() {
    TempGame game;
    TestConsole t(game);
    Form7& form = t.console->form7();
    // A wait begun inside another takes the one timer over; its tick ends both.
    QTimer::singleShot(10, [&] { form.Wait(0.02); });
    QElapsedTimer clock;
    clock.start();
    form.Wait(30);
    QVERIFY(clock.elapsed() < 5000);
}

QTEST_MAIN(TestGenerator)
#include "tst_generator.moc"

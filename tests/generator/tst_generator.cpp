#include "support/Support.h"

#include "files/SlotFile.h"
#include "generator/EventCatalogue.h"
#include "generator/Form11.h"
#include "generator/Form12.h"
#include "generator/Form7.h"
#include "generator/Market.h"
#include "generator/Module1.h"
#include "platform/Cp1251.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <vector>

namespace {

// Test rows for events 1 to 27: a short headline and one move of a good, so every event leaves its own trace.
EventCatalogue TestCatalogue() {
    std::vector<WorldEvent> rows;
    for (int n = 1; n <= 27; ++n) {
        const auto good = Resource((n - 1) % 16 + 1);
        rows.push_back({n,
                        EventCatalogue::HookPath(n),
                        QStringLiteral("Событие номер %1").arg(n),
                        {{good, 0.05 * (n % 4 + 1), n % 2 ? Raise : Cut}}});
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

void SeedMarket(const TempGame& game) {
    std::vector<double> q, p, e;
    for (int r = 1; r <= 16; ++r) {
        q.push_back(1000.0 + 37 * r);
        p.push_back(10.0 + r);
        e.push_back(0.5 + 0.1 * r);
    }
    WriteSlots(game.Resource(QStringLiteral("rfefsfbir")), 1, kFirstGood, kLastGood, q);
    WriteSlots(game.Resource(QStringLiteral("rfefsfcen")), 1, kFirstGood, kLastGood, p);
    WriteSlots(game.Resource(QStringLiteral("rfefsfel")), 1, kFirstGood, kLastGood, e);
}

MarketTables LoadMarket(const TempGame& game) {
    MarketTables tables;
    const auto load = [&](const char* name, std::array<double, 17>& table) {
        const auto values = ReadSlots(game.Resource(QLatin1String(name)), 1, kFirstGood, kLastGood);
        std::copy(values.begin(), values.end(), table.begin() + 1);
    };
    load("rfefsfbir", tables.quantity);
    load("rfefsfcen", tables.price);
    load("rfefsfel", tables.elasticity);
    return tables;
}

QStringList Hooks(const QList<int>& numbers) {
    QStringList hooks;
    for (int n : numbers)
        hooks << EventCatalogue::HookPath(n);
    return hooks;
}

void StartRun(Form7& form, const QString& halfInterval) {
    form.Text1->setText(halfInterval);
    QTest::mouseClick(form.Command2, Qt::LeftButton);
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
    SeedMarket(game);
    const MarketTables market = LoadMarket(game);
    const QByteArray elasticities = ReadAll(game.Resource(QStringLiteral("rfefsfel")));
    const QByteArray marketHeads = ReadAll(game.Resource(QStringLiteral("rfefsfbir"))).left(9);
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
        boards << ReadAll(game.Resource(QStringLiteral("news")));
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
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("news"))), Board(headlines));
    QVERIFY(buttonEnabled.indexOf(true) < 0);
    QVERIFY(form.Command2->isEnabled());
    QVERIFY(!t.console->form11().isVisible());
    QVERIFY(t.console->form12().isVisible());
    QVERIFY(form.isVisible());

    // The market saw exactly the performed events, in the order the board shows.
    MarketTables expected = market;
    for (int n : performed)
        for (const Adjustment& adjustment : catalogue.Find(n)->adjustments)
            Adjust(expected, adjustment);
    const MarketTables after = LoadMarket(game);
    for (int r = 1; r <= 16; ++r) {
        QCOMPARE(after.quantity[r], expected.quantity[r]);
        QCOMPARE(after.price[r], expected.price[r]);
    }
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfel"))), elasticities);
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))).left(9), marketHeads);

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
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("news"))).mid(150 * 26), QByteArray(150 * 4, '\0'));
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
    SeedMarket(game);
    const QByteArray bir = ReadAll(game.Resource(QStringLiteral("rfefsfbir")));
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
    QVERIFY(!Exists(game.Resource(QStringLiteral("news"))));
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))), bir);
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
    QVERIFY(!Exists(game.Resource(QStringLiteral("news")))); // the hook fails before the headline
    QVERIFY(!Exists(game.Resource(QStringLiteral("rfefsfbir"))));
}

void TestGenerator::endingDuringRunStopsIt_data() {
    QTest::addColumn<QString>("halfInterval");
    QTest::addColumn<int>("endAtEvent");
    QTest::addColumn<int>("marketEvents");
    // At half-interval 0 the end lands in the draw pause after the event's market step; at 1 s it lands in the
    // wait between the event's headline and its market step.
    QTest::newRow("draw pause") << QStringLiteral("0") << 3 << 3;
    QTest::newRow("half-interval wait") << QStringLiteral("1") << 1 << 0;
}

void TestGenerator::endingDuringRunStopsIt() {
    QFETCH(QString, halfInterval);
    QFETCH(int, endAtEvent);
    QFETCH(int, marketEvents);
    TempGame game;
    SeedMarket(game);
    const MarketTables market = LoadMarket(game);
    const EventCatalogue catalogue = TestCatalogue();
    TestConsole t(game, nullptr, &catalogue);
    for (int n = 1; n <= 29; ++n)
        t.random.Draw({n});
    t.recorder.onStart = [&](const QString& hook) {
        if (hook == EventCatalogue::HookPath(endAtEvent))
            QTimer::singleShot(0, [&] { t.console->End(0); });
    };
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
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("news"))), Board(headlines));
    MarketTables expected = market;
    for (int n = 1; n <= marketEvents; ++n)
        for (const Adjustment& adjustment : catalogue.Find(n)->adjustments)
            Adjust(expected, adjustment);
    const MarketTables after = LoadMarket(game);
    for (int r = 1; r <= 16; ++r)
        QCOMPARE(after.quantity[r], expected.quantity[r]);
    QVERIFY(!t.console->form12().isVisible());
    QCOMPARE(t.reports.size(), 0);
    // Nothing runs after the end, not even a click.
    QTest::mouseClick(t.console->form7().Command1, Qt::LeftButton);
    QVERIFY(t.console->form7().isVisible());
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
    for (int n = 1; n <= 29; ++n)
        t.random.Draw({n});
    StartRun(form, QStringLiteral("0"));
    QByteArray seenAtSecondHook;
    t.recorder.onStart = [&](const QString&) {
        if (t.recorder.started.size() == 30) // the second event of the second run
            seenAtSecondHook = ReadAll(game.Resource(QStringLiteral("news")));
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
    WriteAll(game.Resource(QStringLiteral("news")), QByteArray(4500, 'x') + tail);
    for (int n = 1; n <= 29; ++n)
        t.random.Draw({n});
    Console::Show(t.console->form7());
    StartRun(t.console->form7(), QStringLiteral("0"));
    const QByteArray board = ReadAll(game.Resource(QStringLiteral("news")));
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

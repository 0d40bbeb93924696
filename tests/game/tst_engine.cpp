// SPDX-License-Identifier: GPL-3.0-or-later
// Whole games played by the engine alone: no window, no widget library. Every hook start, journal call, wait and
// moment of the game lands in one log, so that a test reads the game's order as a person at it would see it.
#include "support/Support.h"

#include "files/GameFacts.h"
#include "game/EventCatalogue.h"
#include "game/GameEngine.h"
#include "platform/Cp1251.h"
#include "platform/DriveLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace {

using enum ResourceKind;

// The journal as a list of what it was told.
class LogJournal : public RunJournal {
public:
    explicit LogJournal(QStringList& log) : log_(log) {}

    std::optional<Game> interrupted; // what Interrupted() gives
    bool recording = true;
    std::function<void(const QString&)> onNote; // after each call is logged
    MarketTables started;                       // RunStarted's market
    std::vector<MarketTables> computed;         // MarketComputed's before and after, in turn
    std::optional<PlatformError> failure;

    std::optional<Game> Interrupted(const Drives&, const EventCatalogue&) override { return interrupted; }
    QString NotOffered() const override { return QString(); }
    Claimed Claim(const Game&) override { return {}; }
    void Abandon(const Game& game) override { Note(QStringLiteral("Abandon %1").arg(game.run)); }
    void RunStarted(std::int16_t halfInterval, const MarketTables& market,
                    const std::optional<Game>& continues) override {
        started = market;
        Note(QStringLiteral("RunStarted %1 %2").arg(halfInterval).arg(continues ? "continues" : "new"));
    }
    bool Recording() const override { return recording; }
    void NumberAccepted(int slot, int number, const WorldEvent* event, int place) override {
        Note(QStringLiteral("NumberAccepted %1 %2 %3 %4")
                 .arg(slot)
                 .arg(number)
                 .arg(event ? QString::number(event->number) : QStringLiteral("-"))
                 .arg(place));
    }
    void HookBegun(int slot) override { Say("HookBegun", slot); }
    void HookNotStarted(int slot) override { Say("HookNotStarted", slot); }
    void BoardWritten(int slot) override { Say("BoardWritten", slot); }
    void MarketComputed(int slot, const MarketTables& before, const MarketTables& after) override {
        computed.push_back(before);
        computed.push_back(after);
        Say("MarketComputed", slot);
    }
    void QuantitiesWritten(int slot) override { Say("QuantitiesWritten", slot); }
    void MarketDone(int slot) override { Say("MarketDone", slot); }
    void FinalHookBegun() override { Note(QStringLiteral("FinalHookBegun")); }
    void FinalHookNotStarted() override { Note(QStringLiteral("FinalHookNotStarted")); }
    void RunEnded(Outcome outcome, const PlatformError* error) override {
        if (error)
            failure = *error;
        Note(outcome == Outcome::Completed      ? QStringLiteral("RunEnded Completed")
             : outcome == Outcome::ConsoleEnded ? QStringLiteral("RunEnded ConsoleEnded")
                                                : QStringLiteral("RunEnded Failed %1").arg(error->Number()));
    }

private:
    void Say(const char* call, int slot) { Note(QStringLiteral("%1 %2").arg(QLatin1String(call)).arg(slot)); }
    void Note(const QString& call) {
        log_ << call;
        if (onNote)
            onNote(call);
    }
    QStringList& log_;
};

// Thrown by the waiter as the console's end is.
struct Stop : GameStopped {};

class LogWaiter : public Waiter {
public:
    explicit LogWaiter(QStringList& log) : log_(log) {}
    QList<double> waits;
    int stopAt = -1;                    // the wait (counted from 0) that stops the game
    std::function<void(double)> onWait; // after each wait is logged
    void Wait(double seconds) override {
        if (waits.size() == stopAt)
            throw Stop{};
        waits << seconds;
        log_ << QStringLiteral("wait %1").arg(seconds);
        if (onWait)
            onWait(seconds);
    }

private:
    QStringList& log_;
};

class LogObserver : public GameObserver {
public:
    explicit LogObserver(QStringList& log) : log_(log) {}
    QString unmarked;
    QString refused;
    void Begun() override { log_ << QStringLiteral("begun"); }
    void DriveHeld(const QString&, qint64 holder) override { log_ << QStringLiteral("held %1").arg(holder); }
    void DriveRefused(const QString& why) override {
        refused = why;
        log_ << QStringLiteral("refused");
    }
    void DriveUnmarked(const QString& why) override {
        unmarked = why;
        log_ << QStringLiteral("unmarked");
    }
    void Started(std::int16_t halfInterval) override { log_ << QStringLiteral("started %1").arg(halfInterval); }
    void MarketHeld(qint64 holder) override { log_ << QStringLiteral("market held %1").arg(holder); }
    void DrawOver() override { log_ << QStringLiteral("draw over"); }
    void GameOver() override { log_ << QStringLiteral("game over"); }

private:
    QStringList& log_;
};

// Starts each hook for real first, where a real starter is given, and records it only when that start succeeded.
class ThenRecord : public HookStarter {
public:
    ThenRecord(HookStarter* real, HookStarter& recorder) : real_(real), recorder_(recorder) {}
    void Start(const QString& path) override {
        if (real_)
            real_->Start(path);
        recorder_.Start(path);
    }

private:
    HookStarter* real_;
    HookStarter& recorder_;
};

// One engine over a TempGame, with everything it is given logged in one list. Declared in the order they are made.
struct Harness {
    explicit Harness(const TempGame& game, const EventCatalogue& catalogue = EventCatalogue::Standard(),
                     HookStarter* real = nullptr)
        : hooks(real, recorder), journal(log), waiter(log), observer(log),
          engine(game.drives, hooks, random, catalogue, &journal, waiter, observer) {
        recorder.onStart = [this](const QString& hook) {
            log << QStringLiteral("start ") + GameFacts::NameOf(hook);
            if (onStart)
                onStart(hook);
        };
    }

    QStringList log;
    RecordingHookStarter recorder;
    std::function<void(const QString&)> onStart; // after the start is logged
    ThenRecord hooks;
    ScriptedRandom random;
    LogJournal journal;
    LogWaiter waiter;
    LogObserver observer;
    GameEngine engine;
};

WorldEvent TestEvent(int number, std::vector<Adjustment> adjustments = {}) {
    return {number, EventCatalogue::HookPath(number), QStringLiteral("Событие %1").arg(number), std::move(adjustments)};
}

QStringList Hooks(const QList<int>& events) {
    QStringList hooks;
    for (int n : events)
        hooks << EventCatalogue::HookPath(n);
    return hooks << GameFacts::kFinalHook;
}

QList<int> Range(int from, int to) {
    QList<int> numbers;
    for (int n = from; n <= to; ++n)
        numbers << n;
    return numbers;
}

QByteArray Board(const QStringList& headlines) {
    QByteArray bytes;
    for (const QString& headline : headlines)
        bytes += Cp1251::Encode(headline.leftJustified(150, QLatin1Char(' '))).value();
    return bytes + QByteArray(150 * (30 - int(headlines.size())), '\0');
}

// A market file as the stations read it: goods 1 to 16 at byte 9r, a zero byte after each, money's slot never written.
QByteArray MarketFile(const QList<double>& goods) {
    QByteArray bytes(152, '\0');
    for (int r = 1; r <= 16; ++r)
        bytes.replace(9 * r, 8, DoubleBytes(goods[r - 1]));
    return bytes;
}

// A market on which every move below is exact in binary: quantity 64r, price 8r, elasticity 1 but grain's 2.
QList<double> Quantities() {
    QList<double> q;
    for (int r = 1; r <= 16; ++r)
        q << 64.0 * r;
    return q;
}
QList<double> Prices() {
    QList<double> p;
    for (int r = 1; r <= 16; ++r)
        p << 8.0 * r;
    return p;
}
QList<double> Elasticities() {
    QList<double> e;
    for (int r = 1; r <= 16; ++r)
        e << (r == 2 ? 2.0 : 1.0);
    return e;
}
void SeedExact(const TempGame& game, const QList<double>& q = Quantities(), const QList<double>& p = Prices()) {
    const QList<double> e = Elasticities();
    WriteMarket(game, {q.begin(), q.end()}, {p.begin(), p.end()}, {e.begin(), e.end()});
}
QList<double> Goods(const std::array<double, kResourceCount>& table) {
    return QList<double>(table.begin() + 1, table.end());
}

// Whether an opening other than the engine's holds the drive's market range, as an exchange about to trade finds it:
// `probe` takes it and lets it go at once where it is free.
bool MarketHeld(DriveLock& probe) {
    if (probe.TakeRange(DriveLock::Range::Market) == DriveLock::Result::Held)
        return true;
    probe.ReleaseRange(DriveLock::Range::Market);
    return false;
}

// A trade's write: one good's quantity in rfefsfbir, in its place, nothing else.
void TradeQuantity(const TempGame& game, int r, double quantity) {
    const QString file = game.Resource(QStringLiteral("rfefsfbir"));
    QByteArray bytes = ReadAll(file);
    bytes.replace(9 * r, 8, DoubleBytes(quantity));
    WriteAll(file, bytes);
}

// A game stopped in event 1 at slot 1, at `stage`; from MarketComputed on, the journal holds petrol's q 81, p 5.5.
RunJournal::Game StoppedInEventOne(RunJournal::Stage stage) {
    RunJournal::Game stopped;
    stopped.run = 2;
    stopped.drawn = {1};
    RunJournal::Event event;
    event.slot = 1;
    event.number = 1;
    event.place = 1;
    event.stage = stage;
    if (stage >= RunJournal::Stage::MarketComputed) {
        event.after.quantity[1] = 81;
        event.after.price[1] = 5.5;
        event.known[1] = true;
    }
    stopped.events = {event};
    return stopped;
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void everyStepInOrder();
    void hooksFollowTheDraw_data();
    void hooksFollowTheDraw();
    void boardAfterGame_data();
    void boardAfterGame();
    void marketAfterAdjustments_data();
    void marketAfterAdjustments();
    void waitsPerEvent_data();
    void waitsPerEvent();
    void continuesFromEachStage_data();
    void continuesFromEachStage();
    void continuesAtTheEnd_data();
    void continuesAtTheEnd();
    void failedHookStartIsReported_data();
    void failedHookStartIsReported();
    void stoppedGameIsTold_data();
    void stoppedGameIsTold();
    void driveHeldTouchesNothing();
    void oddLockStopsTheGame_data();
    void oddLockStopsTheGame();
    void unmarkedDriveIsPlayed();
    void marketHeldForTheStep_data();
    void marketHeldForTheStep();
    void marketHolderDelaysTheStep_data();
    void marketHolderDelaysTheStep();
    void continuedGameTakesTheMarketFirst();
};

void TestEngine::everyStepInOrder() {
    // Two events in the catalogue. 2 is drawn first, 0 and 2 again are rejected, 3 to 29 have no event, and 1, an
    // event, is the 29th number: accepted without an event and never performed.
    TempGame game;
    SeedExact(game);
    const EventCatalogue catalogue({TestEvent(1), TestEvent(2, {{Petrol, 0.25, Raise}})});
    Harness h(game, catalogue);
    h.random.Draw({2, 0, 2});
    h.random.Draw(Range(3, 29));
    h.random.Draw({1});
    QList<std::optional<qint64>> holders;
    h.onStart = [&](const QString&) { holders << GameLockHolder(game); };

    h.engine.Play(7);

    QStringList expected{
        "begun", "started 7", "RunStarted 7 new",
        // 2: slot 1, news record 1.
        "wait 0.005", "NumberAccepted 1 2 2 1", "HookBegun 1", "start ccc2.bat", "BoardWritten 1", "wait 7",
        "MarketComputed 1", "QuantitiesWritten 1", "MarketDone 1", "wait 7",
        "wait 0.005", // 0
        "wait 0.005", // 2 again
    };
    for (int slot = 2; slot <= 28; ++slot)
        expected << "wait 0.005" << QStringLiteral("NumberAccepted %1 %2 - 0").arg(slot).arg(slot + 1);
    expected << "wait 0.005"
             << "NumberAccepted 29 1 - 0"
             << "draw over"
             << "FinalHookBegun"
             << "start cccend.bat"
             << "game over"
             << "RunEnded Completed";
    QCOMPARE(h.log, expected);
    QCOMPARE(h.random.taken, 31);
    QCOMPARE(h.random.reseeds, 31);
    // The drive is the game's while it plays, and free when it ends.
    const std::optional<qint64> self = QCoreApplication::applicationPid();
    QCOMPARE(holders, (QList<std::optional<qint64>>{self, self}));
    QCOMPARE(GameLockHolder(game), std::nullopt);
}

void TestEngine::hooksFollowTheDraw_data() {
    QTest::addColumn<QList<int>>("draw");
    QTest::addColumn<QList<int>>("performed");
    QTest::newRow("game order") << GameOrder() << QList<int>{5,  1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12, 14,
                                                             15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    // 0 and a number seen before are rejected wherever they come; 28 and 29 start nothing.
    QList<int> rejecting = {0, 7, 7, 0, 29, 28, 3, 0, 3, 7};
    rejecting << 1 << 2 << 4 << 5 << 6 << Range(8, 26) << 27;
    QTest::newRow("rejected numbers") << rejecting << QList<int>{7,  3,  1,  2,  4,  5,  6,  8,  9,  10, 11, 12, 13,
                                                                 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    QList<int> reverse;
    for (int n = 29; n >= 1; --n)
        reverse << n;
    QTest::newRow("reverse") << reverse << QList<int>{27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                                      14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2};
}

void TestEngine::hooksFollowTheDraw() {
    QFETCH(QList<int>, draw);
    QFETCH(QList<int>, performed);
    TempGame game;
    SeedMarket(game);
    Harness h(game);
    h.random.Draw(draw);
    h.engine.Play(0);
    QCOMPARE(h.recorder.started, Hooks(performed));
    QCOMPARE(h.random.taken, int(draw.size()));
    QCOMPARE(h.log.last(), QStringLiteral("RunEnded Completed"));
}

void TestEngine::boardAfterGame_data() {
    QTest::addColumn<bool>("secondGame");
    QTest::newRow("first game") << false;
    QTest::newRow("second game of the engine") << true; // the board starts empty again
}

void TestEngine::boardAfterGame() {
    QFETCH(bool, secondGame);
    TempGame game;
    SeedMarket(game);
    Harness h(game);
    if (secondGame) {
        h.random.Draw(InOrder());
        h.engine.Play(0);
    }
    // Each hook start sees the board as the events before it left it.
    QList<QByteArray> seen;
    h.onStart = [&](const QString&) { seen << ReadAll(game.Resource(QStringLiteral("news"))); };
    h.random.Draw(GameOrder());
    h.engine.Play(0);

    QList<int> performed = {5, 1, 2, 3, 4};
    performed << Range(6, 12) << Range(14, 27);
    QStringList headlines;
    for (int n : performed)
        headlines << EventCatalogue::Standard().Find(n)->headline;
    QCOMPARE(headlines.size(), 26);
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("news"))), Board(headlines));
    QCOMPARE(seen.size(), 27);
    // In a second game, the first hook sees the board the first game left: events 1 to 27 in turn.
    QStringList first;
    for (int n = 1; n <= 27; ++n)
        first << EventCatalogue::Standard().Find(n)->headline;
    QCOMPARE(seen[0], secondGame ? Board(first) : QByteArray());
    for (int k = 1; k < seen.size(); ++k)
        QCOMPARE(seen[k], Board(headlines.mid(0, k)));
}

void TestEngine::marketAfterAdjustments_data() {
    QTest::addColumn<int>("event");
    QTest::addColumn<QList<double>>("quantities");
    QTest::addColumn<QList<double>>("prices");
    QList<double> q = Quantities();
    QList<double> p = Prices();
    // The catalogue's event 7 raises petrol (q 64, p 8, e 1) by 0.25: q 64 + 16 = 80, p 8 - 8*(1*0.25) = 6.
    q[0] = 80;
    p[0] = 6;
    QTest::newRow("catalogue's event 7") << 7 << q << p;
    // Three moves, one good twice. Grain (q 128, p 16, e 2) cut by 0.5: q 128 - 64 = 64,
    // p 16 + 16*(2*0.5) = 32; then raised by 0.25: q 64 + 16 = 80, p 32 - 32*(2*0.25) = 16.
    // Coal (q 192, p 24, e 1) raised by 0.125: q 192 + 24 = 216, p 24 - 24*0.125 = 21.
    q = Quantities();
    p = Prices();
    q[1] = 80;
    p[1] = 16;
    q[2] = 216;
    p[2] = 21;
    QTest::newRow("three moves") << 1 << q << p;
}

void TestEngine::marketAfterAdjustments() {
    QFETCH(int, event);
    QFETCH(QList<double>, quantities);
    QFETCH(QList<double>, prices);
    TempGame game;
    SeedExact(game);
    const QByteArray elasticities = ReadAll(game.Resource(QStringLiteral("rfefsfel")));
    const EventCatalogue catalogue(
        {event == 7 ? *EventCatalogue::Standard().Find(7)
                    : TestEvent(1, {{Grain, 0.5, Cut}, {Coal, 0.125, Raise}, {Grain, 0.25, Raise}})});
    Harness h(game, catalogue);
    h.random.Draw(InOrder()); // the one event, and 28 numbers without any
    h.engine.Play(0);

    QCOMPARE(h.recorder.started, Hooks({event}));
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))).toHex(), MarketFile(quantities).toHex());
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfcen"))).toHex(), MarketFile(prices).toHex());
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfel"))), elasticities);
    // The journal heard the market as it was before the run, and the step's values before and after.
    QCOMPARE(Goods(h.journal.started.quantity), Quantities());
    QCOMPARE(h.journal.computed.size(), std::size_t(2));
    QCOMPARE(Goods(h.journal.computed[0].price), Prices());
    QCOMPARE(Goods(h.journal.computed[1].quantity), quantities);
    QCOMPARE(Goods(h.journal.computed[1].price), prices);
}

void TestEngine::waitsPerEvent_data() {
    QTest::addColumn<int>("halfInterval");
    QTest::addColumn<bool>("everyEvent"); // the catalogue's 27 events, or event 4 alone
    QTest::addColumn<QList<int>>("draw");
    QTest::addColumn<QList<double>>("waits");
    const double pause = 0.005;
    // Event 4 alone, drawn between 0 and itself again: a pause each attempt, two half-intervals for the event, and
    // none after the 29th number.
    QList<int> one = {0, 4, 4};
    one << 1 << 2 << 3 << Range(5, 29);
    for (int halfInterval : {0, 1, 120, 32767}) {
        QList<double> waits = {pause, pause, double(halfInterval), double(halfInterval), pause};
        for (int k = 0; k < 28; ++k) // 1, 2, 3 and 5 to 29
            waits << pause;
        QTest::addRow("event 4 alone at %d s", halfInterval) << halfInterval << false << one << waits;
    }
    // Every event of the game order but 13, the last: 29 pauses, two half-intervals for each of 26 events.
    QList<double> waits;
    for (int n : GameOrder()) {
        waits << pause;
        if (n <= 27 && n != 13)
            waits << 120 << 120;
    }
    QCOMPARE(waits.size(), 29 + 2 * 26);
    QTest::newRow("game order at 120 s") << 120 << true << GameOrder() << waits;
}

void TestEngine::waitsPerEvent() {
    QFETCH(int, halfInterval);
    QFETCH(bool, everyEvent);
    QFETCH(QList<int>, draw);
    QFETCH(QList<double>, waits);
    TempGame game;
    SeedMarket(game);
    const EventCatalogue alone({TestEvent(4, {{Coal, 0.25, Raise}})});
    Harness h(game, everyEvent ? EventCatalogue::Standard() : alone);
    h.random.Draw(draw);
    h.engine.Play(static_cast<std::int16_t>(halfInterval));
    QCOMPARE(h.waiter.waits, waits);
}

void TestEngine::continuesFromEachStage_data() {
    // The game stopped in event 1 at slot 3: 2 (slot 1) was done, 5 (slot 2) has no event. Left to draw: 3, an event,
    // then 4 and 6 to 29, none. The event in progress is finished from its stage and nothing is done twice.
    QTest::addColumn<int>("stage");
    QTest::addColumn<QStringList>("finish"); // what the continuation does for event 1
    QTest::addColumn<QList<double>>("quantities");
    QTest::addColumn<QList<double>>("prices");
    using Stage = RunJournal::Stage;
    // Event 1 raises petrol (q 64, p 8, e 1) by 0.25 and cuts grain (q 128, p 16, e 2) by 0.5. Worked afresh from the
    // files: petrol q 80, p 6; grain q 64, p 32. The journal recorded petrol q 81, p 5.5, and for grain no number.
    // Event 3 cuts paper (q 448, p 56, e 1) by 0.5: q 224, p 56 + 28 = 84, in every row.
    QList<double> q = Quantities();
    QList<double> p = Prices();
    q[6] = 224;
    p[6] = 84;
    const QList<double> untouchedQ = q;
    const QList<double> untouchedP = p;
    QList<double> freshQ = q;
    QList<double> freshP = p;
    freshQ[0] = 80;
    freshP[0] = 6;
    freshQ[1] = 64;
    freshP[1] = 32;
    QList<double> recordedQ = q;
    QList<double> recordedP = p;
    recordedQ[0] = 81;
    recordedP[0] = 5.5;
    const QStringList step{"wait 9", "MarketComputed 3", "QuantitiesWritten 3", "MarketDone 3", "wait 9"};
    QTest::newRow("accepted") << int(Stage::Accepted)
                              << (QStringList{"HookBegun 3", "start ccc1.bat", "BoardWritten 3"} + step) << freshQ
                              << freshP;
    QTest::newRow("hook begun") << int(Stage::HookBegun) << (QStringList{"BoardWritten 3"} + step) << freshQ << freshP;
    QTest::newRow("board written") << int(Stage::BoardWritten) << step << freshQ << freshP;
    // The recorded values go to both files; the quantity file is left as it is once it holds them.
    QTest::newRow("market computed") << int(Stage::MarketComputed)
                                     << QStringList{"QuantitiesWritten 3", "MarketDone 3", "wait 9"} << recordedQ
                                     << recordedP;
    QTest::newRow("quantities written") << int(Stage::QuantitiesWritten) << QStringList{"MarketDone 3", "wait 9"}
                                        << untouchedQ << recordedP;
    QTest::newRow("market done") << int(Stage::MarketDone) << QStringList{"wait 9"} << untouchedQ << untouchedP;
}

void TestEngine::continuesFromEachStage() {
    QFETCH(int, stage);
    QFETCH(QStringList, finish);
    QFETCH(QList<double>, quantities);
    QFETCH(QList<double>, prices);
    using Stage = RunJournal::Stage;
    TempGame game;
    SeedExact(game);
    const EventCatalogue catalogue({TestEvent(1, {{Petrol, 0.25, Raise}, {Grain, 0.5, Cut}}),
                                    TestEvent(2, {{Coal, 0.5, Raise}}), TestEvent(3, {{Paper, 0.5, Cut}})});
    Harness h(game, catalogue);
    RunJournal::Game stopped;
    stopped.run = 4;
    stopped.drawn = {2, 5, 1};
    RunJournal::Event done;
    done.slot = 1;
    done.number = 2;
    done.place = 1;
    done.stage = Stage::MarketDone;
    RunJournal::Event inProgress;
    inProgress.slot = 3;
    inProgress.number = 1;
    inProgress.place = 2;
    inProgress.stage = static_cast<Stage>(stage);
    if (inProgress.stage >= Stage::MarketComputed) {
        inProgress.after.quantity[1] = 81;
        inProgress.after.price[1] = 5.5;
        inProgress.known[1] = true;
        inProgress.after.quantity[2] = 999; // not a number in the journal: never used
        inProgress.after.price[2] = 999;
    }
    stopped.events = {done, inProgress};
    h.journal.interrupted = stopped;
    h.random.Draw({3, 4});
    h.random.Draw(Range(6, 29));

    h.engine.Play(9, h.journal.Interrupted(game.drives, catalogue));

    QStringList expected = QStringList{"begun", "started 9", "RunStarted 9 continues"} + finish;
    expected << "wait 0.005"
             << "NumberAccepted 4 3 3 3"
             << "HookBegun 4"
             << "start ccc3.bat"
             << "BoardWritten 4"
             << "wait 9"
             << "MarketComputed 4"
             << "QuantitiesWritten 4"
             << "MarketDone 4"
             << "wait 9";
    int slot = 5;
    for (int n : QList<int>{4} + Range(6, 29))
        expected << "wait 0.005" << QStringLiteral("NumberAccepted %1 %2 - 0").arg(slot++).arg(n);
    expected << "draw over"
             << "FinalHookBegun"
             << "start cccend.bat"
             << "game over"
             << "RunEnded Completed";
    QCOMPARE(h.log, expected);
    // Event 2's hook never again, event 1's only when it had not begun.
    QCOMPARE(h.recorder.started, Hooks(stage == int(Stage::Accepted) ? QList<int>{1, 3} : QList<int>{3}));
    // The board holds the game's three headlines in the order drawn, whatever stage event 1 had reached.
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("news"))),
             Board({QStringLiteral("Событие 2"), QStringLiteral("Событие 1"), QStringLiteral("Событие 3")}));
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))).toHex(), MarketFile(quantities).toHex());
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfcen"))).toHex(), MarketFile(prices).toHex());
}

void TestEngine::continuesAtTheEnd_data() {
    QTest::addColumn<bool>("finalHookBegun");
    QTest::addColumn<QStringList>("ending");
    QTest::newRow("final hook not begun")
        << false << QStringList{"draw over", "FinalHookBegun", "start cccend.bat", "game over", "RunEnded Completed"};
    QTest::newRow("final hook begun") << true << QStringList{"draw over", "game over", "RunEnded Completed"};
}

void TestEngine::continuesAtTheEnd() {
    // All 29 numbers drawn, the last one an event that is never performed: only the end is left.
    QFETCH(bool, finalHookBegun);
    QFETCH(QStringList, ending);
    TempGame game;
    SeedMarket(game);
    Harness h(game);
    RunJournal::Game stopped;
    for (int n = 1; n <= 29; ++n)
        stopped.drawn.push_back(static_cast<std::int16_t>(30 - n)); // 29, 28, ... 1
    for (int n = 27; n >= 2; --n) {
        RunJournal::Event event;
        event.slot = 30 - n;
        event.number = n;
        event.place = 28 - n;
        event.stage = RunJournal::Stage::MarketDone;
        stopped.events.push_back(event);
    }
    stopped.finalHookBegun = finalHookBegun;
    h.engine.Play(3, stopped);
    QCOMPARE(h.log, QStringList({"begun", "started 3", "RunStarted 3 continues"}) + ending);
    QCOMPARE(h.random.taken, 0);
    QVERIFY(!Exists(game.Resource(QStringLiteral("news"))));
}

void TestEngine::failedHookStartIsReported_data() {
    QTest::addColumn<bool>("finalHook"); // the final hook is missing, or the first event's
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("event hook") << false
                                << QStringList{"wait 0.005", "NumberAccepted 1 7 7 1", "HookBegun 1",
                                               "HookNotStarted 1", QStringLiteral("RunEnded Failed %1").arg(ENOENT)};
    QTest::newRow("final hook") << true
                                << QStringList{"NumberAccepted 29 29 - 0", "draw over", "FinalHookBegun",
                                               "FinalHookNotStarted", QStringLiteral("RunEnded Failed %1").arg(ENOENT)};
}

void TestEngine::failedHookStartIsReported() {
    // As in the console: the starter's error leaves the game, with its number and the script's name, after the
    // journal heard that nothing was started.
    QFETCH(bool, finalHook);
    QFETCH(QStringList, tail);
    TempGame game;
    SeedMarket(game);
    const QByteArray quantities = ReadAll(game.Resource(QStringLiteral("rfefsfbir")));
    ProcessHookStarter starter(game.drives);
    const EventCatalogue onlySeven({TestEvent(7, {{Petrol, 0.25, Raise}})});
    Harness h(game, finalHook ? onlySeven : EventCatalogue::Standard(), &starter);
    if (finalHook) {
        WriteAll(game.c + QStringLiteral("/sobyt/ccc7.bat"), QByteArray(":\n"));
        h.random.Draw(InOrder());
    } else {
        h.random.Draw({7});
    }
    std::optional<PlatformError> thrown;
    try {
        h.engine.Play(0);
    } catch (const PlatformError& error) {
        thrown = error;
    }
    QVERIFY(thrown);
    QCOMPARE(thrown->Number(), ENOENT);
    const QString script = finalHook ? QStringLiteral("cccend.bat") : QStringLiteral("ccc7.bat");
    QVERIFY2(thrown->Text().contains(script), qPrintable(thrown->Text()));
    QVERIFY(h.journal.failure);
    QCOMPARE(h.journal.failure->Text(), thrown->Text());
    QCOMPARE(h.log.mid(h.log.size() - tail.size()), tail);
    QVERIFY(!h.log.contains(QStringLiteral("game over")));
    QCOMPARE(h.recorder.started, finalHook ? QStringList{EventCatalogue::HookPath(7)} : QStringList());
    // The missing event hook fails before its headline and its market step.
    QCOMPARE(Exists(game.Resource(QStringLiteral("news"))), finalHook);
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))) == quantities, !finalHook);
    QCOMPARE(GameLockHolder(game), std::nullopt);
}

void TestEngine::stoppedGameIsTold_data() {
    QTest::addColumn<int>("stopAt"); // the wait that stops the game, or -1
    QTest::addColumn<int>("draws");  // fractions scripted
    QTest::addColumn<QString>("ended");
    // The second wait is event 1's first half-interval: its hook and headline are out, its market step is not.
    QTest::newRow("stopped in a wait") << 1 << 29 << QStringLiteral("RunEnded ConsoleEnded");
    // The scripted draw running out is no PlatformError: it ends the run as a failure numbered -1.
    QTest::newRow("draw runs out") << -1 << 3 << QStringLiteral("RunEnded Failed -1");
}

void TestEngine::stoppedGameIsTold() {
    QFETCH(int, stopAt);
    QFETCH(int, draws);
    QFETCH(QString, ended);
    TempGame game;
    SeedExact(game);
    const EventCatalogue catalogue({TestEvent(1, {{Petrol, 0.25, Raise}})});
    Harness h(game, catalogue);
    h.waiter.stopAt = stopAt;
    h.random.Draw(InOrder().mid(0, draws));
    bool stopped = false;
    try {
        h.engine.Play(5);
    } catch (const Stop&) {
        stopped = stopAt >= 0;
    } catch (const std::logic_error&) {
        stopped = stopAt < 0;
    }
    QVERIFY(stopped);
    QCOMPARE(h.log.last(), ended);
    QCOMPARE(h.log.count(ended), 1);
    QVERIFY(!h.log.contains(QStringLiteral("draw over")));
    QCOMPARE(h.recorder.started, QStringList{EventCatalogue::HookPath(1)});
    if (stopAt >= 0)
        QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))).toHex(), MarketFile(Quantities()).toHex());
    QCOMPARE(GameLockHolder(game), std::nullopt);
}

void TestEngine::driveHeldTouchesNothing() {
    // Another game holds the drive: this one is refused before the journal hears of it, with the holder named; the
    // interrupted game it was to give up stays as it was.
    TempGame game;
    Harness h(game);
    h.random.Draw(InOrder());
    DriveLock other(game.drives.File(GameFacts::kGameLockFile));
    QCOMPARE(other.TakeRange(DriveLock::Range::Game), DriveLock::Result::Taken);
    RunJournal::Game interrupted;
    interrupted.run = 4;
    h.engine.Play(0, std::nullopt, interrupted);
    QCOMPARE(h.log, (QStringList{"begun", QStringLiteral("held %1").arg(QCoreApplication::applicationPid())}));
    QCOMPARE(h.random.taken, 0);
    // Only the other game's lock is on the drive.
    QCOMPARE(QDir(game.z + QStringLiteral("/resource")).entryList(QDir::Files), QStringList{"torvalen.lock"});
    QCOMPARE(GameLockHolder(game), std::optional<qint64>(QCoreApplication::applicationPid()));
    // Free again, the drive is this game's before the old game is given up.
    other.ReleaseRange(DriveLock::Range::Game);
    SeedMarket(game);
    h.log.clear();
    h.engine.Play(0, std::nullopt, interrupted);
    QCOMPARE(h.log.mid(0, 4), (QStringList{"begun", "Abandon 4", "started 0", "RunStarted 0 new"}));
}

void TestEngine::oddLockStopsTheGame_data() {
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("named"); // what the refusal calls it
    QTest::newRow("a link to a file") << "link"
                                      << "символическая ссылка";
    QTest::newRow("a link to nowhere") << "dangling"
                                       << "символическая ссылка";
    QTest::newRow("a folder") << "folder"
                              << "папка";
    QTest::newRow("a FIFO") << "fifo"
                            << "именованный канал";
    QTest::newRow("a socket") << "socket"
                              << "сокет";
}

void TestEngine::oddLockStopsTheGame() {
    // Something planted where the drive's lock goes would let a second console play unseen: the game does not start,
    // the refusal names what stands there, the journal hears nothing, and what was planted is left as it was.
    QFETCH(QString, plant);
    QFETCH(QString, named);
    TempGame game;
    SeedMarket(game);
    const QString lock = GameLockFile(game);
    const QString outside = game.work + QStringLiteral("/elsewhere.lock");
    WriteAll(outside, {});
    const bool planted = plant == QStringLiteral("link")       ? PlantLink(lock, outside)
                         : plant == QStringLiteral("dangling") ? PlantDanglingLink(lock)
                         : plant == QStringLiteral("folder")   ? PlantFolder(lock)
                         : plant == QStringLiteral("fifo")     ? PlantFifo(lock)
                                                               : PlantSocket(lock);
    QVERIFY(planted);
    const FileLook before = Fs::Look(lock);
    Harness h(game);
    h.random.Draw(GameOrder());
    h.engine.Play(2);
    QCOMPARE(h.log, (QStringList{"begun", "refused"}));
    QCOMPARE(h.random.taken, 0);
    QVERIFY2(h.observer.refused.contains(lock + QLatin1Char(' ') + named), qPrintable(h.observer.refused));
    QVERIFY(!Exists(game.Resource(QStringLiteral("news"))));
    QCOMPARE(ReadAll(outside), QByteArray());
    const FileLook after = Fs::Look(lock);
    QCOMPARE(after.kind, before.kind);
    QVERIFY(after.identity.SameFile(before.identity));
    QCOMPARE(GameLockHolder(game), std::nullopt);
}

void TestEngine::unmarkedDriveIsPlayed() {
    // An account that may not make the lock in the drive's folder (nor anything else there): the game is not
    // marked, is said to be so, and is played on the files that are there.
    TORVALEN_RUN_UNPRIVILEGED();
    TempGame game;
    SeedMarket(game);
    WriteAll(game.Resource(QStringLiteral("news")), {});
    const QString resource = game.z + QStringLiteral("/resource");
    QVERIFY(QFile::setPermissions(resource, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto writable = qScopeGuard([&] {
        QFile::setPermissions(resource, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    Harness h(game);
    h.random.Draw(GameOrder());
    h.engine.Play(2);
    QCOMPARE(h.log.mid(0, 4), (QStringList{"begun", "unmarked", "started 2", "RunStarted 2 new"}));
    QVERIFY2(h.observer.unmarked.contains(GameLockFile(game)), qPrintable(h.observer.unmarked));
    QCOMPARE(h.recorder.started.size(), 27);
    QCOMPARE(h.log.last(), QStringLiteral("RunEnded Completed"));
    QVERIFY(!Exists(GameLockFile(game)));
}

void TestEngine::marketHeldForTheStep_data() {
    QTest::addColumn<int>("stage");         // the stage the continued event 1 had reached, or -1: a new game
    QTest::addColumn<QStringList>("marks"); // the journal's calls and the waits to event 1's end; + where held
    using Stage = RunJournal::Stage;
    // The step's end is recorded before the range goes: no trade comes between the files and that record.
    const QStringList step{"wait 7 -", "MarketComputed 1 +", "QuantitiesWritten 1 +", "MarketDone 1 +", "wait 7 -"};
    QTest::newRow("new game") << -1
                              << QStringList{"RunStarted 7 new -", "wait 0.005 -", "NumberAccepted 1 1 1 1 -",
                                             "HookBegun 1 -", "BoardWritten 1 -"} +
                                     step;
    // No step left unfinished: the range taken before the game range is let go as soon as the game range is held.
    QTest::newRow("continued, hook begun")
        << int(Stage::HookBegun) << QStringList{"RunStarted 7 continues -", "BoardWritten 1 -"} + step;
    QTest::newRow("continued, board written")
        << int(Stage::BoardWritten) << QStringList{"RunStarted 7 continues -"} + step;
    QTest::newRow("continued, market done")
        << int(Stage::MarketDone) << QStringList{"RunStarted 7 continues -", "wait 7 -"};
    // The step left unfinished holds it from before the game range to its write.
    QTest::newRow("continued, market computed")
        << int(Stage::MarketComputed)
        << QStringList{"RunStarted 7 continues +", "QuantitiesWritten 1 +", "MarketDone 1 +", "wait 7 -"};
    QTest::newRow("continued, quantities written")
        << int(Stage::QuantitiesWritten) << QStringList{"RunStarted 7 continues +", "MarketDone 1 +", "wait 7 -"};
}

void TestEngine::marketHeldForTheStep() {
    // Another program tries the market range at every journal call and every wait: it finds the range held exactly
    // while the step reads and writes the market files, and free at every other moment of the game.
    QFETCH(int, stage);
    QFETCH(QStringList, marks);
    TempGame game;
    SeedExact(game);
    const EventCatalogue catalogue({TestEvent(1, {{Petrol, 0.25, Raise}})});
    Harness h(game, catalogue);
    DriveLock probe(game.drives.File(GameFacts::kGameLockFile));
    QStringList seen;
    const auto mark = [&](const QString& note) { seen << note + (MarketHeld(probe) ? " +" : " -"); };
    h.journal.onNote = mark;
    h.waiter.onWait = [&](double seconds) { mark(QStringLiteral("wait %1").arg(seconds)); };
    std::optional<RunJournal::Game> continuing;
    if (stage >= 0) {
        continuing = StoppedInEventOne(static_cast<RunJournal::Stage>(stage));
        h.random.Draw(Range(2, 29));
    } else {
        h.random.Draw(InOrder());
    }

    h.engine.Play(7, continuing);

    QCOMPARE(seen.mid(0, marks.size()), marks);
    for (const QString& later : seen.mid(marks.size()))
        QVERIFY2(later.endsWith(QStringLiteral(" -")), qPrintable(later));
    QCOMPARE(h.log.last(), QStringLiteral("RunEnded Completed"));
}

void TestEngine::marketHolderDelaysTheStep_data() {
    QTest::addColumn<int>("polls");  // the poll in which the holder trades and lets the range go
    QTest::addColumn<int>("stopAt"); // the poll in which the console ends, or -1
    QTest::addColumn<bool>("told");  // the holder is named, once
    // The range is polled every 0.05 s: 40 polls are 2 s.
    QTest::newRow("let go in the first poll") << 1 << -1 << false;
    QTest::newRow("let go after 2 s") << 40 << -1 << false;
    QTest::newRow("still held after 2 s") << 41 << -1 << true;
    QTest::newRow("held 5 s") << 100 << -1 << true;
    QTest::newRow("console ends meanwhile") << -1 << 51 << true;
}

void TestEngine::marketHolderDelaysTheStep() {
    // An exchange in a trade holds the market range when event 1's step comes: the step waits, polling, with its
    // files untouched; after 2 s the holder is named once; once it lets go, the step reads the files as the trade left
    // them. A console ending meanwhile stops the game as in any wait.
    QFETCH(int, polls);
    QFETCH(int, stopAt);
    QFETCH(bool, told);
    TempGame game;
    SeedExact(game);
    const QByteArray quantities = ReadAll(game.Resource(QStringLiteral("rfefsfbir")));
    const QByteArray prices = ReadAll(game.Resource(QStringLiteral("rfefsfcen")));
    const EventCatalogue catalogue({TestEvent(1, {{Petrol, 0.25, Raise}})});
    Harness h(game, catalogue);
    h.random.Draw(InOrder());
    DriveLock exchange(game.drives.File(GameFacts::kGameLockFile));
    QCOMPARE(exchange.TakeRange(DriveLock::Range::Market), DriveLock::Result::Taken);
    int polled = 0;
    bool untouched = true;
    bool turnHeld = true;
    h.waiter.onWait = [&](double seconds) {
        if (seconds != 0.05)
            return;
        untouched = untouched && ReadAll(game.Resource(QStringLiteral("rfefsfbir"))) == quantities &&
                    ReadAll(game.Resource(QStringLiteral("rfefsfcen"))) == prices;
        // The waiting step holds its turn, so that an exchange starts no new trade before it.
        turnHeld = turnHeld && DriveLock::Holder(game.drives.File(GameFacts::kGameLockFile),
                                                 DriveLock::Range::StepWaits) == QCoreApplication::applicationPid();
        if (++polled == polls) {
            TradeQuantity(game, 1, 60); // petrol 64 to 60
            exchange.ReleaseRange(DriveLock::Range::Market);
        }
    };
    // The draw's pause and the half-interval come before the polls.
    h.waiter.stopAt = stopAt < 0 ? -1 : 2 + stopAt - 1;
    bool stopped = false;
    try {
        h.engine.Play(7);
    } catch (const Stop&) {
        stopped = true;
    }
    QCOMPARE(stopped, stopAt >= 0);
    QVERIFY(untouched);
    QVERIFY(turnHeld);
    QCOMPARE(DriveLock::Holder(game.drives.File(GameFacts::kGameLockFile), DriveLock::Range::StepWaits), std::nullopt);

    const QString self = QString::number(QCoreApplication::applicationPid());
    QStringList expected{"begun",       "started 7",      "RunStarted 7 new", "wait 0.005", "NumberAccepted 1 1 1 1",
                         "HookBegun 1", "start ccc1.bat", "BoardWritten 1",   "wait 7"};
    const int waited = stopAt >= 0 ? stopAt - 1 : polls;
    for (int poll = 1; poll <= waited; ++poll) {
        expected << "wait 0.05";
        if (poll == 40 && told)
            expected << "market held " + self;
    }
    QCOMPARE(h.log.count("market held " + self), told ? 1 : 0);
    if (stopped) {
        QCOMPARE(h.log, expected << "RunEnded ConsoleEnded");
        QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))), quantities);
        QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfcen"))), prices);
        QCOMPARE(GameLockHolder(game), std::nullopt);
        return;
    }
    expected << "MarketComputed 1"
             << "QuantitiesWritten 1"
             << "MarketDone 1"
             << "wait 7";
    QCOMPARE(h.log.mid(0, expected.size()), expected);
    QCOMPARE(h.log.last(), QStringLiteral("RunEnded Completed"));
    // Petrol after the trade, q 60 and p 8, raised by 0.25: q 60 + 15 = 75, p 8 - 8*0.25 = 6.
    QList<double> q = Quantities();
    QList<double> p = Prices();
    q[0] = 75;
    p[0] = 6;
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))).toHex(), MarketFile(q).toHex());
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfcen"))).toHex(), MarketFile(p).toHex());
    QCOMPARE(h.journal.computed[0].quantity[1], 60.0);
}

void TestEngine::continuedGameTakesTheMarketFirst() {
    // A game stopped after its step's values were recorded and before they were written. The exchange holds the
    // market range when the console continues it: the console waits for the range before it takes the game range,
    // so that the exchange, which trades only while a console holds the game range, cannot slip a trade in between
    // that the recorded values would wipe out. It then keeps the range until the step is written and recorded.
    TempGame game;
    SeedExact(game);
    const EventCatalogue catalogue({TestEvent(1, {{Petrol, 0.25, Raise}})});
    Harness h(game, catalogue);
    h.random.Draw(Range(2, 29));
    DriveLock exchange(game.drives.File(GameFacts::kGameLockFile));
    QCOMPARE(exchange.TakeRange(DriveLock::Range::Market), DriveLock::Result::Taken);
    QList<std::optional<qint64>> gameHolders; // in each poll
    h.waiter.onWait = [&](double seconds) {
        if (seconds != 0.05)
            return;
        gameHolders << GameLockHolder(game);
        if (gameHolders.size() == 3)
            exchange.ReleaseRange(DriveLock::Range::Market);
    };
    QStringList marks;
    h.journal.onNote = [&](const QString& note) {
        marks << note + (MarketHeld(exchange) ? " +" : " -") + (GameLockHolder(game) ? " game" : "");
    };

    h.engine.Play(9, StoppedInEventOne(RunJournal::Stage::MarketComputed));

    QCOMPARE(gameHolders, (QList<std::optional<qint64>>{std::nullopt, std::nullopt, std::nullopt}));
    QCOMPARE(h.log.mid(0, 9), (QStringList{"begun", "wait 0.05", "wait 0.05", "wait 0.05", "started 9",
                                           "RunStarted 9 continues", "QuantitiesWritten 1", "MarketDone 1", "wait 9"}));
    QCOMPARE(marks.mid(0, 3),
             (QStringList{"RunStarted 9 continues + game", "QuantitiesWritten 1 + game", "MarketDone 1 + game"}));
    // The recorded values, written as they were recorded.
    QList<double> q = Quantities();
    QList<double> p = Prices();
    q[0] = 81;
    p[0] = 5.5;
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))).toHex(), MarketFile(q).toHex());
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfcen"))).toHex(), MarketFile(p).toHex());
    QCOMPARE(h.log.last(), QStringLiteral("RunEnded Completed"));
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"

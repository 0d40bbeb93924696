// SPDX-License-Identifier: GPL-3.0-or-later
// The classroom exchange's core, without HTTP: the rule of a trade, the ledger's recovery after a kill at each
// moment of a trade, and conservation over many trades.
#include "support/Support.h"

#include "exchange/Exchange.h"
#include "exchange/TradeLedger.h"
#include "exchange/TradeRules.h"
#include "files/GameFacts.h"
#include "files/TeamFile.h"
#include "journal/JournalSchema.h"
#include "platform/DriveLock.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <sys/mount.h>

using TradeRules::Side;

Q_DECLARE_METATYPE(TradeRules::Side)

namespace {

const QString kTeam = QStringLiteral("alfa");
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Stands for a kill of the exchange at one step of a trade.
struct Killed {};

// One team "alfa" with password "pw", `money` and a holding of g of each good g; the market of ExactMarket (quantity
// 64g, price 12, 16, 20, 24, 8, 12, ...) with the given prices changed.
struct Fixture {
    explicit Fixture(double money = 1000, std::vector<std::pair<int, double>> prices = {}) {
        std::vector<double> team{money};
        for (int g = 1; g <= 16; ++g)
            team.push_back(g);
        TeamFile::Write(game.drives, kTeam, QStringLiteral("pw"), team);
        MarketGoods market = ExactMarket();
        for (const auto& [good, price] : prices)
            market.prices[static_cast<std::size_t>(good - 1)] = price;
        WriteMarket(game, market);
    }
    // A console playing a game on the drive.
    void Play() {
        console = std::make_unique<DriveLock>(game.drives.File(GameFacts::kGameLockFile));
        QCOMPARE(console->TakeRange(DriveLock::Range::Game), DriveLock::Result::Taken);
    }
    QByteArray TeamBytes() const { return ReadAll(game.Team(kTeam)); }
    QByteArray Stock() const { return ReadAll(game.File(GameFacts::kQuantityFile)); }
    QByteArray Prices() const { return ReadAll(game.File(GameFacts::kPriceFile)); }

    TempGame game;
    std::unique_ptr<DriveLock> console;
};

} // namespace

class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void refusalSaysTheFigures_data();
    void refusalSaysTheFigures();
    void holdsTheMarketRange();
    void waitingStepGoesFirst();
    void failedWriteIsSettled_data();
    void failedWriteIsSettled();
    void settleOnAFullDisk();
    void recoversAfterKill_data();
    void recoversAfterKill();
    void recoveryNeverWritesAMovedStock_data();
    void recoveryNeverWritesAMovedStock();
    void conservation();
};

void TestExchange::rules_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<double>("money");
    QTest::addColumn<int>("good");
    QTest::addColumn<Side>("side");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("reason"); // empty: done
    QTest::addColumn<double>("moneyAfter");
    QTest::addColumn<double>("holdingAfter");
    QTest::addColumn<double>("stockAfter");

    // Good 1: price 12, stock 64, holding 1. Good 2: 16, 128, 2. Good 5: 8, 320, 5. Good 11 at 0.1: 704, 11.
    QTest::newRow("buy 3 of good 1") << true << 1000.0 << 1 << Side::Buy << 3.0 << "" << 964.0 << 4.0 << 61.0;
    QTest::newRow("sell 2 of good 2") << true << 1000.0 << 2 << Side::Sell << 2.0 << "" << 1032.0 << 0.0 << 130.0;
    QTest::newRow("buy the whole stock") << true << 1000.0 << 1 << Side::Buy << 64.0 << "" << 232.0 << 65.0 << 0.0;
    QTest::newRow("buy with all the money") << true << 1000.0 << 5 << Side::Buy << 125.0 << "" << 0.0 << 130.0 << 195.0;
    QTest::newRow("sell the whole holding")
        << true << 1000.0 << 16 << Side::Sell << 16.0 << "" << 1192.0 << 0.0 << 1040.0;
    QTest::newRow("a million, the most") << true << 1000.0 << 1 << Side::Sell << 1000000.0 << "goods" << 0.0 << 0.0
                                         << 0.0;
    // The product rounded before the difference: 10·0.1 is 1 exactly, and 1 − 1 is 0 (a fused one gives −5.55e-17).
    QTest::newRow("10 at 0.1 with 1") << true << 1.0 << 11 << Side::Buy << 10.0 << "" << 0.0 << 21.0 << 694.0;
    QTest::newRow("6 at 0.1 with 1") << true << 1.0 << 11 << Side::Buy << 6.0 << "" << 0.3999999999999999 << 17.0
                                     << 698.0;
    QTest::newRow("sell 3 at 0.1") << true << 1.0 << 11 << Side::Sell << 3.0 << "" << 1.3 << 8.0 << 707.0;

    QTest::newRow("closed") << false << 1000.0 << 1 << Side::Buy << 3.0 << "closed" << 0.0 << 0.0 << 0.0;
    QTest::newRow("closed before quantity")
        << false << 1000.0 << 1 << Side::Buy << 0.0 << "closed" << 0.0 << 0.0 << 0.0;
    QTest::newRow("quantity 0") << true << 1000.0 << 1 << Side::Buy << 0.0 << "quantity" << 0.0 << 0.0 << 0.0;
    QTest::newRow("quantity -1") << true << 1000.0 << 1 << Side::Sell << -1.0 << "quantity" << 0.0 << 0.0 << 0.0;
    QTest::newRow("quantity 1.5") << true << 1000.0 << 1 << Side::Buy << 1.5 << "quantity" << 0.0 << 0.0 << 0.0;
    QTest::newRow("quantity 1000001") << true << 1000.0 << 1 << Side::Buy << 1000001.0 << "quantity" << 0.0 << 0.0
                                      << 0.0;
    QTest::newRow("quantity NaN") << true << 1000.0 << 1 << Side::Buy << kNaN << "quantity" << 0.0 << 0.0 << 0.0;
    QTest::newRow("quantity infinite") << true << 1000.0 << 1 << Side::Buy << kInf << "quantity" << 0.0 << 0.0 << 0.0;
    QTest::newRow("quantity before good")
        << true << 1000.0 << 17 << Side::Buy << 0.0 << "quantity" << 0.0 << 0.0 << 0.0;
    QTest::newRow("good 0") << true << 1000.0 << 0 << Side::Buy << 1.0 << "good" << 0.0 << 0.0 << 0.0;
    QTest::newRow("good 17") << true << 1000.0 << 17 << Side::Sell << 1.0 << "good" << 0.0 << 0.0 << 0.0;
    // Goods 7 to 10 priced 0, NaN, −5 and infinity.
    QTest::newRow("price 0") << true << 1000.0 << 7 << Side::Buy << 1.0 << "price" << 0.0 << 0.0 << 0.0;
    QTest::newRow("price NaN") << true << 1000.0 << 8 << Side::Sell << 1.0 << "price" << 0.0 << 0.0 << 0.0;
    QTest::newRow("price negative") << true << 1000.0 << 9 << Side::Buy << 1.0 << "price" << 0.0 << 0.0 << 0.0;
    QTest::newRow("price infinite") << true << 1000.0 << 10 << Side::Buy << 1.0 << "price" << 0.0 << 0.0 << 0.0;
    QTest::newRow("price before stock") << true << 1000.0 << 7 << Side::Buy << 1000.0 << "price" << 0.0 << 0.0 << 0.0;
    QTest::newRow("stock") << true << 1000.0 << 1 << Side::Buy << 65.0 << "stock" << 0.0 << 0.0 << 0.0;
    QTest::newRow("stock before money") << true << 1000.0 << 1 << Side::Buy << 100.0 << "stock" << 0.0 << 0.0 << 0.0;
    QTest::newRow("money") << true << 1000.0 << 5 << Side::Buy << 126.0 << "money" << 0.0 << 0.0 << 0.0;
    QTest::newRow("money by a hair") << true << 0.9999999999999999 << 11 << Side::Buy << 10.0 << "money" << 0.0 << 0.0
                                     << 0.0;
    QTest::newRow("goods") << true << 1000.0 << 3 << Side::Sell << 4.0 << "goods" << 0.0 << 0.0 << 0.0;
}

void TestExchange::rules() {
    QFETCH(bool, open);
    QFETCH(double, money);
    QFETCH(int, good);
    QFETCH(Side, side);
    QFETCH(double, quantity);
    QFETCH(QString, reason);
    QFETCH(double, moneyAfter);
    QFETCH(double, holdingAfter);
    QFETCH(double, stockAfter);

    Fixture fixture(money, {{7, 0.0}, {8, kNaN}, {9, -5.0}, {10, kInf}, {11, 0.1}});
    if (open)
        fixture.Play();
    const QByteArray team = fixture.TeamBytes();
    const QByteArray stock = fixture.Stock();
    const QByteArray prices = fixture.Prices();
    QCOMPARE(team.size(), 161);

    Exchange exchange(fixture.game.drives, fixture.game.work);
    const TradeRules::Verdict verdict = exchange.Trade(kTeam, {good, side, quantity});

    QCOMPARE(fixture.Prices(), prices);
    if (!reason.isEmpty()) {
        QVERIFY(verdict.refusal.has_value());
        QCOMPARE(verdict.refusal->reason, reason);
        QVERIFY(!verdict.refusal->message.isEmpty());
        QCOMPARE(fixture.TeamBytes(), team);
        QCOMPARE(fixture.Stock(), stock);
        return;
    }
    QVERIFY2(!verdict.refusal, verdict.refusal ? qPrintable(verdict.refusal->message) : "");
    QCOMPARE(fixture.TeamBytes(), With(With(team, TeamOffset(0), moneyAfter), TeamOffset(good), holdingAfter));
    QCOMPARE(fixture.Stock(), With(stock, StockOffset(good), stockAfter));
}

void TestExchange::refusalSaysTheFigures_data() {
    QTest::addColumn<double>("money");
    QTest::addColumn<int>("good");
    QTest::addColumn<Side>("side");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("message");
    const QChar gap(0x00A0); // the thousands' gap of Russian numbers, as the page writes them
    // Good 2 at 16, good 5 at 8 with 320 at the exchange; the team holds 1 of good 1.
    QTest::newRow("a decimal comma") << 881.45 << 2 << Side::Buy << 60.0
                                     << QStringLiteral("Не хватает денег: покупка стоит 960, у команды 881,45.");
    QTest::newRow("thousands apart") << 1000.0 << 5 << Side::Buy << 320.0
                                     << QStringLiteral("Не хватает денег: покупка стоит 2") + gap +
                                            QStringLiteral("560, у команды 1") + gap + QStringLiteral("000.");
    QTest::newRow("goods") << 1000.0 << 1 << Side::Sell << 2.0
                           << QStringLiteral("У команды только 1 ед. товара «Бензин».");
}

void TestExchange::refusalSaysTheFigures() {
    QFETCH(double, money);
    QFETCH(int, good);
    QFETCH(Side, side);
    QFETCH(double, quantity);
    QFETCH(QString, message);
    Fixture fixture(money);
    fixture.Play();
    Exchange exchange(fixture.game.drives, fixture.game.work);
    const TradeRules::Verdict verdict = exchange.Trade(kTeam, {good, side, quantity});
    QVERIFY(verdict.refusal);
    QCOMPARE(verdict.refusal->message, message);
}

void TestExchange::holdsTheMarketRange() {
    Fixture fixture;
    fixture.Play();
    const GamePath lockFile = fixture.game.drives.File(GameFacts::kGameLockFile);
    Exchange exchange(fixture.game.drives, fixture.game.work);
    int heldAt = 0;
    exchange.fault = [&](Exchange::Step) {
        if (DriveLock::Holder(lockFile, DriveLock::Range::Market))
            ++heldAt;
    };
    QVERIFY(!exchange.Trade(kTeam, {1, Side::Buy, 1}).refusal);
    QCOMPARE(heldAt, 7);
    QVERIFY(!DriveLock::Holder(lockFile, DriveLock::Range::Market));

    // A console that ends closes trading.
    fixture.console.reset();
    const auto closed = exchange.Trade(kTeam, {1, Side::Buy, 1});
    QVERIFY(closed.refusal);
    QCOMPARE(closed.refusal->reason, TradeRules::kClosed);
}

void TestExchange::waitingStepGoesFirst() {
    Fixture fixture;
    fixture.Play();
    const QByteArray stock = fixture.Stock();
    // A console's market step found the market held and waits for its turn: no new trade starts before it.
    DriveLock step(fixture.game.drives.File(GameFacts::kGameLockFile));
    QCOMPARE(step.TakeRange(DriveLock::Range::StepWaits), DriveLock::Result::Taken);
    std::atomic<bool> begun{false};
    std::optional<TradeRules::Verdict> verdict;
    // The ledger lives on the thread that opened it.
    std::thread trade([&] {
        Exchange exchange(fixture.game.drives, fixture.game.work);
        exchange.fault = [&](Exchange::Step) { begun = true; };
        verdict = exchange.Trade(kTeam, {1, Side::Buy, 1});
    });
    QThread::msleep(200);
    QVERIFY(!begun);
    QCOMPARE(fixture.Stock(), stock);
    // The step takes the market and lets its turn go; the trade follows once the step is done.
    QCOMPARE(step.TakeRange(DriveLock::Range::Market), DriveLock::Result::Taken);
    step.ReleaseRange(DriveLock::Range::StepWaits);
    QThread::msleep(50);
    QVERIFY(!begun);
    step.ReleaseRange(DriveLock::Range::Market);
    trade.join();
    QVERIFY(verdict && !verdict->refusal);
    QVERIFY(begun);
    QCOMPARE(fixture.Stock(), With(stock, StockOffset(1), 63));
}

void TestExchange::failedWriteIsSettled_data() {
    QTest::addColumn<Exchange::Step>("step"); // the write after which the files fail
    QTest::addColumn<bool>("done");           // the trade is then wholly done; else wholly not
    QTest::newRow("the holding's write") << Exchange::Step::MoneyWritten << false;
    QTest::newRow("the team file's sync") << Exchange::Step::HoldingWritten << false;
    QTest::newRow("the stock's write") << Exchange::Step::TeamSynced << false;
    QTest::newRow("the stock's sync") << Exchange::Step::StockWritten << true;
}

// A file that fails half way through a trade (a full disk, a share gone) leaves the trade wholly done or not at once,
// in the running exchange, and the next trade goes on from there.
void TestExchange::failedWriteIsSettled() {
    QFETCH(Exchange::Step, step);
    QFETCH(bool, done);
    Fixture fixture;
    fixture.Play();
    const QByteArray team = fixture.TeamBytes();
    const QByteArray stock = fixture.Stock();
    Exchange exchange(fixture.game.drives, fixture.game.work);
    exchange.fault = [step](Exchange::Step reached) {
        if (reached == step)
            throw PlatformError(EIO, QStringLiteral("сбой ввода-вывода"));
    };
    // Buy 3 of good 2 at 16: money 1000 → 952, holding 2 → 5, stock 128 → 125.
    QVERIFY_THROWS_EXCEPTION(PlatformError, exchange.Trade(kTeam, {2, Side::Buy, 3}));
    const QByteArray teamAfter = With(With(team, TeamOffset(0), 952), TeamOffset(2), 5);
    QCOMPARE(fixture.TeamBytes(), done ? teamAfter : team);
    QCOMPARE(fixture.Stock(), done ? With(stock, StockOffset(2), 125) : stock);
    const TradeLedger::Look look =
        TradeLedger::LookAt(fixture.game.work + QLatin1Char('/') + GameFacts::kExchangeLedgerFile);
    QCOMPARE(look.unsettled.size(), 0u);
    QCOMPARE(look.trades.size(), 1u);
    QCOMPARE(look.trades[0].outcome, done ? TradeLedger::Settled::Done : TradeLedger::Settled::Undone);
    // The files work again: the next trade starts from what the failed one left.
    exchange.fault = {};
    QVERIFY(!exchange.Trade(kTeam, {2, Side::Buy, 1}).refusal);
    QCOMPARE(SlotFile::Decode(fixture.TeamBytes().mid(TeamOffset(2), 8)), done ? 6.0 : 3.0);
    QCOMPARE(SlotFile::Decode(fixture.Stock().mid(StockOffset(2), 8)), done ? 124.0 : 127.0);
}

// The ledger's disk full once the files hold the trade: the trade is on the disk and answered done; it is settled
// before the next trade begins, and none begins while it cannot be.
void TestExchange::settleOnAFullDisk() {
    Fixture fixture;
    fixture.Play();
    QTemporaryDir scratch;
    const QString work = scratch.path() + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(work));
    if (::mount("tmpfs", QFile::encodeName(work).constData(), "tmpfs", 0, "size=512k") != 0)
        QSKIP("mounting a small disk needs root");
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(work).constData(), MNT_DETACH); });
    const QString filler = work + QStringLiteral("/filler");
    const QByteArray stock = fixture.Stock();
    {
        Exchange exchange(fixture.game.drives, work);
        // Once both files are synced, the working folder fills up.
        exchange.fault = [&](Exchange::Step reached) {
            if (reached != Exchange::Step::MarketSynced)
                return;
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (fill.write(block) == block.size() && fill.flush()) {
            }
        };
        const TradeRules::Verdict first = exchange.Trade(kTeam, {2, Side::Buy, 3});
        QVERIFY(!first.refusal);
        QCOMPARE(fixture.Stock(), With(stock, StockOffset(2), 125));
        exchange.fault = {};
        // Still full: the next trade begins nothing.
        QVERIFY_THROWS_EXCEPTION(PlatformError, exchange.Trade(kTeam, {2, Side::Buy, 1}));
        QCOMPARE(fixture.Stock(), With(stock, StockOffset(2), 125));
        QVERIFY(QFile::remove(filler));
        QVERIFY(!exchange.Trade(kTeam, {2, Side::Buy, 1}).refusal);
        QCOMPARE(fixture.Stock(), With(stock, StockOffset(2), 124));
    }
    const TradeLedger::Look look = TradeLedger::LookAt(work + QLatin1Char('/') + GameFacts::kExchangeLedgerFile);
    QCOMPARE(look.unsettled.size(), 0u);
    QCOMPARE(look.trades.size(), 2u);
    QCOMPARE(look.trades[0].outcome, TradeLedger::Settled::Done);
    QCOMPARE(look.trades[1].outcome, TradeLedger::Settled::Done);
}

void TestExchange::recoversAfterKill_data() {
    QTest::addColumn<Exchange::Step>("step");
    QTest::addColumn<bool>("done"); // the trade is wholly done after recovery; else wholly not
    QTest::newRow("recorded") << Exchange::Step::Recorded << false;
    QTest::newRow("money written") << Exchange::Step::MoneyWritten << false;
    QTest::newRow("holding written") << Exchange::Step::HoldingWritten << false;
    QTest::newRow("team synced") << Exchange::Step::TeamSynced << false;
    QTest::newRow("stock written") << Exchange::Step::StockWritten << true;
    QTest::newRow("market synced") << Exchange::Step::MarketSynced << true;
    QTest::newRow("settled") << Exchange::Step::Settled << true;
}

void TestExchange::recoversAfterKill() {
    QFETCH(Exchange::Step, step);
    QFETCH(bool, done);
    Fixture fixture;
    fixture.Play();
    const QByteArray team = fixture.TeamBytes();
    const QByteArray stock = fixture.Stock();
    // Buy 3 of good 2 at 16: money 1000 → 952, holding 2 → 5, stock 128 → 125.
    const QByteArray teamAfter = With(With(team, TeamOffset(0), 952), TeamOffset(2), 5);
    const QByteArray stockAfter = With(stock, StockOffset(2), 125);
    {
        Exchange exchange(fixture.game.drives, fixture.game.work);
        exchange.fault = [step](Exchange::Step reached) {
            if (reached == step)
                throw Killed{};
        };
        QVERIFY_THROWS_EXCEPTION(Killed, exchange.Trade(kTeam, {2, Side::Buy, 3}));
    }
    Exchange restarted(fixture.game.drives, fixture.game.work);
    QCOMPARE(restarted.Recover(), step == Exchange::Step::Settled ? 0 : 1);
    QCOMPARE(fixture.TeamBytes(), done ? teamAfter : team);
    QCOMPARE(fixture.Stock(), done ? stockAfter : stock);
    QCOMPARE(restarted.Recover(), 0);
    // The exchange trades on from there.
    QVERIFY(!restarted.Trade(kTeam, {2, Side::Sell, 1}).refusal);
    QCOMPARE(fixture.TeamBytes(),
             With(With(done ? teamAfter : team, TeamOffset(0), done ? 968 : 1016), TeamOffset(2), done ? 4 : 1));
}

void TestExchange::recoveryNeverWritesAMovedStock_data() {
    QTest::addColumn<Exchange::Step>("step");
    // Good 2's rows of the journal's market steps, in the order they were played, as "before>after"; none: no journal.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("done");
    // Good 2's quantity is 128 before the trade and 125 after it; a step after the kill leaves it at 200.
    QTest::newRow("killed before the stock, no journal") << Exchange::Step::TeamSynced << "" << false;
    QTest::newRow("killed before the stock, a step read it") << Exchange::Step::TeamSynced << "128>200" << false;
    QTest::newRow("killed with the team half written") << Exchange::Step::MoneyWritten << "128>200" << false;
    QTest::newRow("killed after the stock, no journal") << Exchange::Step::MarketSynced << "" << false;
    QTest::newRow("killed after the stock, the step read before") << Exchange::Step::MarketSynced << "128>200" << false;
    QTest::newRow("killed after the stock, the step read it") << Exchange::Step::MarketSynced << "125>200" << true;
    // A step before the trade read 125 too: only the steps since the kill tell.
    QTest::newRow("killed before the stock, an older step read 125")
        << Exchange::Step::TeamSynced << "125>128 128>200" << false;
    QTest::newRow("killed after the stock, an older step read 125")
        << Exchange::Step::MarketSynced << "125>128 125>200" << true;
    // Two steps since the kill: the earlier one read what the trade left, or what it found.
    QTest::newRow("killed after the stock, two steps since")
        << Exchange::Step::MarketSynced << "128>128 125>150 150>200" << true;
    QTest::newRow("killed before the stock, two steps since")
        << Exchange::Step::TeamSynced << "125>128 128>150 150>200" << false;
}

void TestExchange::recoveryNeverWritesAMovedStock() {
    QFETCH(Exchange::Step, step);
    QFETCH(QString, steps);
    QFETCH(bool, done);
    Fixture fixture;
    fixture.Play();
    const QByteArray team = fixture.TeamBytes();
    const QByteArray teamAfter = With(With(team, TeamOffset(0), 952), TeamOffset(2), 5);
    {
        Exchange exchange(fixture.game.drives, fixture.game.work);
        exchange.fault = [step](Exchange::Step reached) {
            if (reached == step)
                throw Killed{};
        };
        QVERIFY_THROWS_EXCEPTION(Killed, exchange.Trade(kTeam, {2, Side::Buy, 3}));
    }
    // A market step ran between the kill and the restart: good 2's quantity is now 200.
    const QByteArray moved = With(fixture.Stock(), StockOffset(2), 200);
    WriteAll(fixture.game.File(GameFacts::kQuantityFile), moved);
    if (!steps.isEmpty()) {
        const QString path = fixture.game.work + QStringLiteral("/journal.sqlite");
        { JournalConnection make(path, JournalConnection::Mode::Write); }
        ScratchJournal journal(path, ScratchJournal::Access::Write);
        int slot = 0;
        for (const QString& row : steps.split(QLatin1Char(' ')))
            QVERIFY(journal.Exec(QStringLiteral("INSERT INTO market_step (game, slot, good, quantity_before, "
                                                "quantity_after) VALUES (1, %1, 2, %2, %3)")
                                     .arg(++slot)
                                     .arg(row.section(QLatin1Char('>'), 0, 0), row.section(QLatin1Char('>'), 1, 1))));
    }
    Exchange restarted(fixture.game.drives, fixture.game.work);
    QCOMPARE(restarted.Recover(), 1);
    QCOMPARE(fixture.Stock(), moved);
    QCOMPARE(fixture.TeamBytes(), done ? teamAfter : team);
}

void TestExchange::conservation() {
    Fixture fixture;
    fixture.Play();
    Exchange exchange(fixture.game.drives, fixture.game.work);
    // Integer quantities at integer prices: every sum is exact, so the money is its start plus the sums in any order.
    const MarketGoods market = ExactMarket();
    std::vector<double> total(17, 0);
    for (int g = 1; g <= 16; ++g)
        total[static_cast<std::size_t>(g)] = g + market.quantities[static_cast<std::size_t>(g - 1)];
    double sums = 0;
    int done = 0;
    QRandomGenerator random(25);
    for (int i = 0; i < 400; ++i) {
        const int good = random.bounded(1, 17);
        const Side side = random.bounded(2) == 0 ? Side::Buy : Side::Sell;
        const double quantity = random.bounded(1, 40);
        const auto verdict = exchange.Trade(kTeam, {good, side, quantity});
        if (verdict.refusal)
            continue;
        ++done;
        const double sum = quantity * market.prices[static_cast<std::size_t>(good - 1)];
        sums += side == Side::Buy ? -sum : sum;
    }
    QVERIFY2(done > 100, qPrintable(QString::number(done)));
    const QByteArray team = fixture.TeamBytes();
    const QByteArray stock = fixture.Stock();
    QCOMPARE(team.mid(TeamOffset(0), 8), DoubleBytes(1000 + sums));
    for (int g = 1; g <= 16; ++g) {
        const double holding = SlotFile::Decode(team.mid(TeamOffset(g), 8));
        const double exchangeHolds = SlotFile::Decode(stock.mid(StockOffset(g), 8));
        QCOMPARE(DoubleBytes(holding + exchangeHolds), DoubleBytes(total[static_cast<std::size_t>(g)]));
        QVERIFY(holding >= 0 && exchangeHolds >= 0);
    }
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"

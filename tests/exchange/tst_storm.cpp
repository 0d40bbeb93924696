// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange under a storm of trades: many teams trading as fast as they can over HTTP while the engine plays whole
// games with the console's journal at half-interval 0, the exchange program killed at random moments of it and
// started again, and a console killed in the middle of a game. Whatever happens, every good's holdings plus the
// exchange's quantity change only by the market steps the journal records, and every team's money is its start plus
// its done trades' sums.
#include "support/Support.h"

#include "exchange/Stations.h"
#include "exchange/TradeLedger.h"
#include "files/GameFacts.h"
#include "files/SlotFile.h"
#include "files/TeamFile.h"
#include "game/EventCatalogue.h"
#include "game/GameEngine.h"
#include "journal/SqliteJournal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kTeams = 12;

// Every event moves two goods by a quarter: a quantity is multiplied by 5/4 or 3/4, so that, from whole numbers, it
// gains at most two binary places a step. A few games leave every value a short binary fraction, and every sum below
// is exact in whatever order the trades and the steps fell. Prices move by a quarter times an elasticity of at most
// 2, so they stay positive.
EventCatalogue QuarterCatalogue() {
    std::vector<WorldEvent> rows;
    for (int n = 1; n <= 27; ++n)
        rows.push_back({n,
                        EventCatalogue::HookPath(n),
                        QStringLiteral("Событие %1").arg(n),
                        {{Resource((3 * n) % 16 + 1), 0.25, n % 2 == 0 ? Raise : Cut},
                         {Resource((3 * n + 8) % 16 + 1), 0.25, n % 3 == 0 ? Cut : Raise}}});
    return EventCatalogue(std::move(rows));
}

QString TeamName(int i) {
    return QStringLiteral("team%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

// The storm's teams and market: team i has 20000 + 1000i and 20 + (i + g) mod 7 of each good g; the exchange holds
// ExactMarket's 64g at its prices.
struct Start {
    explicit Start(const TempGame& game) {
        for (int i = 0; i < kTeams; ++i) {
            std::vector<double> values{20000.0 + 1000 * i};
            for (int g = 1; g <= 16; ++g)
                values.push_back(20 + (i + g) % 7);
            TeamFile::Write(game.drives, TeamName(i), QStringLiteral("pw%1").arg(i), values);
            teams.push_back(values);
        }
        const MarketGoods market = ExactMarket();
        WriteMarket(game, market);
        stock = market.quantities;
    }
    std::vector<std::vector<double>> teams; // money, then goods 1 to 16
    std::vector<double> stock;              // goods 1 to 16
};

// One trade a station sent, and what became of it.
struct Sent {
    enum class Outcome { Done, Refused, Lost, Other };
    int good = 0;
    bool buy = true;
    int quantity = 0;
    Outcome outcome = Outcome::Lost;
    int status = 0;
    QString reason;
    double price = 0, money = 0, holding = 0, stock = 0;
};

// A team's station: one trade at a time, the next sent as soon as the last is answered, with a client of its own so
// that no connection is shared with another team's.
class Station {
public:
    Station(QString team, QString password, quint32 seed)
        : team(std::move(team)), password(std::move(password)), random_(seed) {}

    bool Login(quint16 port) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/login").arg(port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* reply = net_.post(
            request, QJsonDocument(QJsonObject{{QStringLiteral("team"), team}, {QStringLiteral("password"), password}})
                         .toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        token = QJsonDocument::fromJson(reply->readAll()).object()[QStringLiteral("token")].toString().toLatin1();
        reply->deleteLater();
        return !token.isEmpty();
    }

    // Trades until Halt(), or until a trade gets no answer (the exchange was killed).
    void Go(quint16 port) {
        port_ = port;
        going_ = true;
        if (!waiting_)
            Send();
    }
    void Halt() { going_ = false; }
    bool Waiting() const { return waiting_; }

    QString team, password;
    QByteArray token;
    std::vector<Sent> sent;

private:
    void Send() {
        Sent trade;
        trade.good = static_cast<int>(random_.bounded(1, 17));
        trade.buy = random_.bounded(2) == 0;
        trade.quantity = static_cast<int>(random_.bounded(1, 6));
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/trade").arg(port_)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token);
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("good"), trade.good},
                                                          {QStringLiteral("side"), trade.buy ? "buy" : "sell"},
                                                          {QStringLiteral("quantity"), trade.quantity}})
                                    .toJson(QJsonDocument::Compact);
        QNetworkReply* reply = net_.post(request, body);
        waiting_ = true;
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, trade]() mutable {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
            trade.status = status.isValid() ? status.toInt() : 0;
            if (trade.status == 0) {
                trade.outcome = Sent::Outcome::Lost;
            } else if (trade.status == 200) {
                trade.outcome = Sent::Outcome::Done;
                trade.price = json[QStringLiteral("price")].toDouble();
                trade.money = json[QStringLiteral("money")].toDouble();
                trade.holding = json[QStringLiteral("holding")].toDouble();
                trade.stock = json[QStringLiteral("stock")].toDouble();
            } else {
                trade.outcome = trade.status == 409 ? Sent::Outcome::Refused : Sent::Outcome::Other;
                trade.reason = json[QStringLiteral("reason")].toString();
            }
            reply->deleteLater();
            sent.push_back(trade);
            waiting_ = false;
            if (going_ && trade.outcome != Sent::Outcome::Lost)
                Send();
        });
    }

    QRandomGenerator random_;
    QNetworkAccessManager net_;
    quint16 port_ = 0;
    bool going_ = false;
    bool waiting_ = false;
};

std::vector<std::unique_ptr<Station>> TeamStations(quint32 seed) {
    std::vector<std::unique_ptr<Station>> stations;
    for (int i = 0; i < kTeams; ++i)
        stations.push_back(std::make_unique<Station>(TeamName(i), QStringLiteral("pw%1").arg(i), seed + i));
    return stations;
}

// Games played one after another by the engine on a thread of its own, with the console's own journal in the working
// folder, at half-interval 0, every wait as long as the engine asks. Stop() ends the game under way at its next wait,
// as a console that ends does.
class Games {
public:
    Games(const TempGame& game, int games)
        : drives_(game.drives), journal_(game.work + QLatin1Char('/') + SqliteJournal::kFileName),
          thread_([this, games] { Play(games); }) {}
    ~Games() {
        Stop();
        thread_.join();
    }
    void Stop() { stop_ = true; }
    bool Over() const { return over_; }
    bool Playing() const { return playing_; }
    int Played() const { return played_; }
    QStringList Problems() const {
        std::lock_guard lock(mutex_);
        return problems_;
    }

private:
    class Pacer : public Waiter {
    public:
        explicit Pacer(const std::atomic<bool>& stop) : stop_(stop) {}
        void Wait(double seconds) override {
            if (stop_)
                throw GameStopped{};
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }

    private:
        const std::atomic<bool>& stop_;
    };
    class Watch : public GameObserver {
    public:
        explicit Watch(Games& games) : games_(games) {}
        void Begun() override {}
        void DriveHeld(const QString&, qint64) override { games_.Problem(QStringLiteral("the drive is held")); }
        void DriveRefused(const QString& why) override { games_.Problem(why); }
        void DriveUnmarked(const QString& why) override { games_.Problem(why); }
        void Started(std::int16_t) override { games_.playing_ = true; }
        void MarketHeld(qint64) override {}
        void DrawOver() override {}
        void GameOver() override {}

    private:
        Games& games_;
    };

    void Problem(const QString& text) {
        std::lock_guard lock(mutex_);
        problems_ << text;
    }
    void Play(int games) {
        const EventCatalogue catalogue = QuarterCatalogue();
        SqliteJournal journal(journal_, [this](const QString& text) { Problem(text); });
        RecordingHookStarter hooks;
        ScriptedRandom random;
        Pacer waiter(stop_);
        Watch observer(*this);
        GameEngine engine(drives_, hooks, random, catalogue, &journal, waiter, observer);
        for (int i = 0; i < games && !stop_; ++i) {
            random.Draw(InOrder());
            try {
                engine.Play(0);
            } catch (const PlatformError& error) {
                Problem(error.Report());
                break;
            } catch (const GameStopped&) {
                break;
            }
            playing_ = false;
            ++played_;
        }
        over_ = true;
    }

    Drives drives_;
    QString journal_;
    std::atomic<bool> stop_{false}, over_{false}, playing_{false};
    std::atomic<int> played_{0};
    mutable std::mutex mutex_;
    QStringList problems_;
    std::thread thread_;
};

using Teams = std::vector<std::unique_ptr<Station>>;

// The trades answered as done so far.
int DoneCount(const Teams& teams) {
    int done = 0;
    for (const auto& team : teams)
        done += static_cast<int>(std::count_if(team->sent.begin(), team->sent.end(),
                                               [](const Sent& trade) { return trade.outcome == Sent::Outcome::Done; }));
    return done;
}

// No station waits for an answer.
bool Idle(const Teams& teams) {
    return std::none_of(teams.begin(), teams.end(), [](const auto& team) { return team->Waiting(); });
}

void Pump(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(5);
}

// A done trade as the ledger keeps it, or as its answer gives it.
struct Done {
    int good;
    bool buy;
    int quantity;
    double price;
};

// Conservation on the disk, from the files, the journal and each team's done trades in the order they were done:
// every good's holdings plus the exchange's quantity are its start plus the steps' changes, each team's holdings
// its start plus its trades' quantities, its money its start plus each trade's sum (one product, then the sum or
// difference, in the trades' order, as the rule does it).
void CheckConservation(const TempGame& game, const Start& start, const std::map<QString, std::vector<Done>>& done,
                       int* stepsSeen = nullptr) {
    const QByteArray stock = ReadAll(game.File(GameFacts::kQuantityFile));
    std::vector<double> total(17, 0.0), expected(17, 0.0);
    for (int g = 1; g <= 16; ++g) {
        expected[g] = start.stock[g - 1];
        total[g] = SlotFile::Decode(stock.mid(StockOffset(g), 8));
    }
    for (int i = 0; i < kTeams; ++i) {
        const QString team = TeamName(i);
        const QByteArray bytes = ReadAll(game.Team(team));
        QCOMPARE(bytes.size(), 161);
        std::vector<double> values = start.teams[static_cast<std::size_t>(i)];
        for (int g = 1; g <= 16; ++g)
            expected[g] += values[g];
        const auto trades = done.find(team);
        if (trades != done.end())
            for (const Done& trade : trades->second) {
                const double sum = trade.quantity * trade.price;
                values[0] = trade.buy ? values[0] - sum : values[0] + sum;
                values[trade.good] += trade.buy ? trade.quantity : -trade.quantity;
            }
        for (int r = 0; r <= 16; ++r) {
            const double held = SlotFile::Decode(bytes.mid(TeamOffset(r), 8));
            QVERIFY2(DoubleBytes(held) == DoubleBytes(values[r]),
                     qPrintable(QStringLiteral("%1, slot %2: %3 on the disk, %4 from its trades")
                                    .arg(team)
                                    .arg(r)
                                    .arg(held, 0, 'g', 17)
                                    .arg(values[r], 0, 'g', 17)));
            QVERIFY(held >= 0);
            if (r > 0)
                total[r] += held;
        }
    }
    ScratchJournal journal(game.work + QLatin1Char('/') + SqliteJournal::kFileName);
    int steps = 0;
    for (const QVariantList& row : journal.Rows(QStringLiteral(
             "SELECT good, quantity_before, quantity_after FROM market_step ORDER BY game, slot, good"))) {
        const int g = row[0].toInt();
        QVERIFY(g >= 1 && g <= 16 && !row[1].isNull() && !row[2].isNull());
        const double before = row[1].toDouble(), after = row[2].toDouble();
        expected[g] += after - before;
        steps += before != after ? 1 : 0;
    }
    for (int g = 1; g <= 16; ++g)
        QVERIFY2(DoubleBytes(total[g]) == DoubleBytes(expected[g]),
                 qPrintable(QStringLiteral("good %1: %2 held in all, %3 from the start and the steps")
                                .arg(g)
                                .arg(total[g], 0, 'g', 17)
                                .arg(expected[g], 0, 'g', 17)));
    if (stepsSeen)
        *stepsSeen = steps;
}

// The done trades the ledger holds per team, in the order they were done, and how many it holds unsettled.
std::map<QString, std::vector<TradeLedger::Entry>> LedgerDone(const TempGame& game, int* unsettled = nullptr) {
    const TradeLedger::Look look = TradeLedger::LookAt(game.work + QLatin1Char('/') + GameFacts::kExchangeLedgerFile);
    std::map<QString, std::vector<TradeLedger::Entry>> done;
    for (const TradeLedger::Record& record : look.trades)
        if (record.outcome == TradeLedger::Settled::Done)
            done[record.entry.team].push_back(record.entry);
    if (unsettled)
        *unsettled = static_cast<int>(look.unsettled.size());
    return done;
}

bool Same(const Sent& sent, const TradeLedger::Entry& entry) {
    return sent.good == entry.good && sent.buy == (entry.side == TradeRules::Side::Buy) &&
           sent.quantity == entry.quantity;
}

bool SameAnswer(const Sent& sent, const TradeLedger::Entry& entry) {
    return Same(sent, entry) && DoubleBytes(sent.price) == DoubleBytes(entry.price) &&
           DoubleBytes(sent.money) == DoubleBytes(entry.after.money) &&
           DoubleBytes(sent.holding) == DoubleBytes(entry.after.holding) &&
           DoubleBytes(sent.stock) == DoubleBytes(entry.after.stock);
}

// Whether a team's trades as its station saw them fit the ledger's done trades: every answered one is there, in
// order and with its answer's figures, no refused one is, and a trade that got no answer may be there or not.
bool Fits(const std::vector<Sent>& sent, std::size_t s, const std::vector<TradeLedger::Entry>& done, std::size_t d) {
    for (; s < sent.size(); ++s) {
        switch (sent[s].outcome) {
        case Sent::Outcome::Done:
            if (d >= done.size() || !SameAnswer(sent[s], done[d]))
                return false;
            ++d;
            break;
        case Sent::Outcome::Lost:
            if (d < done.size() && Same(sent[s], done[d]) && Fits(sent, s + 1, done, d + 1))
                return true;
            break;
        case Sent::Outcome::Refused:
        case Sent::Outcome::Other:
            break;
        }
    }
    return d == done.size();
}

std::vector<Done> AsDone(const std::vector<TradeLedger::Entry>& entries) {
    std::vector<Done> done;
    for (const TradeLedger::Entry& entry : entries)
        done.push_back(
            {entry.good, entry.side == TradeRules::Side::Buy, static_cast<int>(entry.quantity), entry.price});
    return done;
}

// The exchange program, started on a loopback port of its own choosing with the console's settings naming the game's
// drives, as a school starts it.
class ExchangeProgram {
public:
    explicit ExchangeProgram(const TempGame& game) : game_(game) {
        QDir().mkpath(home_.filePath(QStringLiteral("config/torvalen")));
        QDir().mkpath(home_.filePath(QStringLiteral("etc")));
        WriteAll(home_.filePath(QStringLiteral("config/torvalen/console.ini")),
                 QStringLiteral("[General]\nDriveZ=%1\nDriveC=%2\n").arg(game.z, game.c).toUtf8());
    }
    ~ExchangeProgram() { Kill(); }

    // Starts it and waits for its address; the port it listens on, or 0.
    quint16 Run() {
        process_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home_.filePath(QStringLiteral("etc")));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process_->setProcessEnvironment(environment);
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        process_->start(QStringLiteral(TORVALEN_EXCHANGE), {QStringLiteral("--serve"), QStringLiteral("127.0.0.1:0"),
                                                            QStringLiteral("--workdir"), game_.work});
        if (!process_->waitForStarted(10000))
            return 0;
        static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"));
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && process_->state() == QProcess::Running) {
            process_->waitForReadyRead(50);
            out += process_->readAllStandardOutput();
            const QRegularExpressionMatch match = address.match(QString::fromUtf8(out));
            if (match.hasMatch())
                return static_cast<quint16>(match.captured(1).toUInt());
        }
        qWarning().noquote() << "the exchange did not start:" << out << process_->readAllStandardError();
        return 0;
    }
    void Kill() {
        if (!process_)
            return;
        process_->kill(); // SIGKILL
        process_->waitForFinished(10000);
        process_.reset();
    }
    // SIGTERM: the way a school stops it.
    bool End() {
        process_->terminate();
        const bool ended = process_->waitForFinished(10000) && process_->exitStatus() == QProcess::NormalExit &&
                           process_->exitCode() == 0;
        process_.reset();
        return ended;
    }

private:
    const TempGame& game_;
    QTemporaryDir home_;
    std::unique_ptr<QProcess> process_;
};

} // namespace

class TestStorm : public QObject {
    Q_OBJECT

private slots:
    void conservationUnderConcurrency();
    void killsOfTheExchange();
    void consoleKilledClosesTrading();
};

void TestStorm::conservationUnderConcurrency() {
    TempGame game;
    const Start start(game);
    Stations stations(game.drives, game.work);
    QString why;
    const auto endpoint = Web::ParseEndpoint(QStringLiteral("127.0.0.1:0"), &why);
    QVERIFY2(endpoint && stations.Start(*endpoint, &why), qPrintable(why));
    auto teams = TeamStations(2500);
    for (auto& team : teams)
        QVERIFY2(team->Login(stations.Port()), qPrintable(team->team));

    int doneWhilePlaying = 0;
    qint64 gameMs = 0;
    {
        Games games(game, 1);
        for (auto& team : teams)
            team->Go(stations.Port());
        QElapsedTimer clock;
        clock.start();
        while (!games.Over() && clock.elapsed() < 20000) {
            const int before = DoneCount(teams);
            QTest::qWait(2);
            if (games.Playing())
                doneWhilePlaying += DoneCount(teams) - before;
        }
        gameMs = clock.elapsed();
        for (auto& team : teams)
            team->Halt();
        Pump([&] { return Idle(teams); }, 10000);
        QVERIFY2(games.Over(), "the games did not end in 20 s");
        QCOMPARE(games.Played(), 1);
        QVERIFY2(games.Problems().isEmpty(), qPrintable(games.Problems().join(QLatin1Char('\n'))));
    }
    stations.Stop();

    std::map<QString, std::vector<Done>> answered;
    int done = 0;
    for (auto& team : teams)
        for (const Sent& sent : team->sent) {
            QVERIFY2(sent.outcome == Sent::Outcome::Done || sent.outcome == Sent::Outcome::Refused,
                     qPrintable(QStringLiteral("%1: HTTP %2 %3").arg(team->team).arg(sent.status).arg(sent.reason)));
            if (sent.outcome == Sent::Outcome::Done) {
                answered[team->team].push_back({sent.good, sent.buy, sent.quantity, sent.price});
                ++done;
            }
        }
    // Both the answers and the ledger, each in the order the trades were done.
    int steps = 0;
    CheckConservation(game, start, answered, &steps);
    if (QTest::currentTestFailed())
        return;
    int unsettled = -1;
    const auto ledger = LedgerDone(game, &unsettled);
    QCOMPARE(unsettled, 0);
    std::map<QString, std::vector<Done>> kept;
    for (const auto& [team, entries] : ledger)
        kept[team] = AsDone(entries);
    CheckConservation(game, start, kept);
    for (auto& team : teams) {
        const auto it = ledger.find(team->team);
        QVERIFY2(Fits(team->sent, 0, it == ledger.end() ? std::vector<TradeLedger::Entry>{} : it->second, 0),
                 qPrintable(team->team));
    }
    qInfo("%d trades done, %d of them while the game was on (%lld ms), against %d moves of a good by the market steps",
          done, doneWhilePlaying, gameMs, steps);
    // The trades and the steps did interleave: a storm that fell between the games would prove nothing.
    QVERIFY2(doneWhilePlaying >= 50, qPrintable(QString::number(doneWhilePlaying)));
    QVERIFY2(steps >= 40, qPrintable(QString::number(steps)));
}

void TestStorm::killsOfTheExchange() {
    TempGame game;
    const Start start(game);
    ExchangeProgram exchange(game);
    quint16 port = exchange.Run();
    QVERIFY(port != 0);
    auto teams = TeamStations(7000);
    for (auto& team : teams)
        QVERIFY2(team->Login(port), qPrintable(team->team));

    QRandomGenerator random(25);
    constexpr int kRounds = 12;
    int leftUnsettled = 0;
    {
        // Games under way all through the kills, and market steps while the exchange is down; four at most, so that
        // the quantities keep few enough binary places for exact sums.
        Games games(game, 4);
        Pump([&] { return games.Playing(); }, 5000);
        for (int round = 0; round <= kRounds; ++round) {
            if (round > 0) {
                port = exchange.Run();
                QVERIFY(port != 0);
                // It finished or undid what the kill left before it served anyone.
                int unsettled = -1;
                LedgerDone(game, &unsettled);
                QCOMPARE(unsettled, 0);
            }
            for (auto& team : teams)
                team->Go(port);
            QTest::qWait(static_cast<int>(random.bounded(50, 300)));
            if (round == kRounds)
                break;
            exchange.Kill();
            int unsettled = 0;
            LedgerDone(game, &unsettled);
            leftUnsettled += unsettled;
            // Every station hears that its trade got no answer before the exchange is back.
            Pump([&] { return Idle(teams); }, 10000);
        }
        for (auto& team : teams)
            team->Halt();
        Pump([&] { return Idle(teams); }, 10000);
        QVERIFY(exchange.End());
        games.Stop();
        Pump([&] { return games.Over(); }, 20000);
        QVERIFY2(games.Over(), "the games did not end in 20 s");
        QVERIFY2(games.Problems().isEmpty(), qPrintable(games.Problems().join(QLatin1Char('\n'))));
    }

    int unsettled = -1;
    const auto ledger = LedgerDone(game, &unsettled);
    QCOMPARE(unsettled, 0);
    int answered = 0, lost = 0, refused = 0;
    for (auto& team : teams) {
        for (const Sent& sent : team->sent) {
            QVERIFY2(sent.outcome != Sent::Outcome::Other,
                     qPrintable(QStringLiteral("%1: HTTP %2 %3").arg(team->team).arg(sent.status).arg(sent.reason)));
            answered += sent.outcome == Sent::Outcome::Done ? 1 : 0;
            lost += sent.outcome == Sent::Outcome::Lost ? 1 : 0;
            refused += sent.outcome == Sent::Outcome::Refused ? 1 : 0;
        }
        const auto it = ledger.find(team->team);
        QVERIFY2(Fits(team->sent, 0, it == ledger.end() ? std::vector<TradeLedger::Entry>{} : it->second, 0),
                 qPrintable(team->team + QStringLiteral(": the answers do not fit the ledger")));
    }
    std::map<QString, std::vector<Done>> kept;
    for (const auto& [team, entries] : ledger)
        kept[team] = AsDone(entries);
    int steps = 0;
    CheckConservation(game, start, kept, &steps);
    qInfo("%d kills: %d trades answered as done, %d refused, %d with no answer; %d left unsettled by a kill; %d moves "
          "of a good by the market steps",
          kRounds, answered, refused, lost, leftUnsettled, steps);
    QVERIFY(answered >= 50);
    QVERIFY(lost >= 1);
    QVERIFY(steps > 0);
}

void TestStorm::consoleKilledClosesTrading() {
    TempGame game;
    const Start start(game);
    Stations stations(game.drives, game.work);
    QString why;
    const auto endpoint = Web::ParseEndpoint(QStringLiteral("127.0.0.1:0"), &why);
    QVERIFY2(endpoint && stations.Start(*endpoint, &why), qPrintable(why));
    QNetworkAccessManager net;
    const auto call = [&](const QByteArray& method, const QString& path, const QByteArray& token,
                          const QByteArray& body) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(stations.Port()).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply* reply = net.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return std::pair{status, json};
    };
    const QByteArray token = call("POST", QStringLiteral("/api/login"), {}, R"({"team":"team01","password":"pw0"})")
                                 .second[QStringLiteral("token")]
                                 .toString()
                                 .toLatin1();
    QVERIFY(!token.isEmpty());
    const QByteArray buy = R"({"good":2,"side":"buy","quantity":1})";

    QProcess console;
    console.start(QStringLiteral(TORVALEN_STORM_CONSOLE), {game.z, game.c});
    QVERIFY(console.waitForStarted(10000));
    QVERIFY(console.waitForReadyRead(10000));
    QCOMPARE(console.readLine().trimmed(), QByteArray("playing"));
    QCOMPARE(call("GET", QStringLiteral("/api/market"), {}, {}).second[QStringLiteral("open")], QJsonValue(true));
    const auto open = call("POST", QStringLiteral("/api/trade"), token, buy);
    QCOMPARE(open.first, 200);
    const QByteArray team = ReadAll(game.Team(TeamName(0)));
    const QByteArray stock = ReadAll(game.File(GameFacts::kQuantityFile));

    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(console.processId()), SIGKILL);
    QVERIFY(console.waitForFinished(5000));
    const auto closed = call("POST", QStringLiteral("/api/trade"), token, buy);
    const auto market = call("GET", QStringLiteral("/api/market"), {}, {});
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(closed.first, 409);
    QCOMPARE(closed.second[QStringLiteral("reason")].toString(), TradeRules::kClosed);
    QVERIFY(!closed.second[QStringLiteral("message")].toString().isEmpty());
    QCOMPARE(market.second[QStringLiteral("open")], QJsonValue(false));
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QCOMPARE(ReadAll(game.Team(TeamName(0))), team);
    QCOMPARE(ReadAll(game.File(GameFacts::kQuantityFile)), stock);
    Q_UNUSED(start);
}

QTEST_GUILESS_MAIN(TestStorm)
#include "tst_storm.moc"

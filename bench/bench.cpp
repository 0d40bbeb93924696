// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's timing figures: a wait must sleep, not spin; short waits must end on time; a whole run at
// half-interval 0 must cost little beyond its draw pauses, with the hook scripts really started as well; one
// hook start must not hold the interface thread; the run journal must cost little per event on a local disk; the
// game monitor must cost next to nothing while it watches a game and show a news board change within a second; the
// exchange must answer a class's trades quickly and cheaply, keep up with 60 teams trading flat out, and say what a
// trade costs in syncs. One line per figure, with its target.
#include "console/ConsoleWindows.h"
#include "files/GameFacts.h"
#include "files/NewsBoard.h"
#include "files/SlotFile.h"
#include "files/TeamFile.h"
#include "game/EventCatalogue.h"
#include "game/NoJournal.h"
#include "generator/Form7.h"
#include "journal/JournalReader.h"
#include "journal/JournalSchema.h"
#include "journal/SqliteJournal.h"
#include "monitor/MonitorFeed.h"
#include "monitor/MonitorWindow.h"
#include "monitor/webview/ClassPage.h"
#include "newgame/DemoGame.h"
#include "platform/DriveLock.h"
#include "platform/HookStarter.h"
#include "platform/Random.h"
#include "support/ConsoleSupport.h"
#include "ui/FormKit.h"
#include "web/WebServer.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/vfs.h>
#include <unistd.h>
#ifdef TORVALEN_XCB_DAMAGE
#include <xcb/damage.h>
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kStarts = 300;

class NoHooks : public HookStarter {
public:
    void Start(const QString&) override {}
};

// The real starter, with its starts counted.
class CountingHooks : public HookStarter {
public:
    explicit CountingHooks(HookStarter& real) : real_(real) {}
    void Start(const QString& windowsPath) override {
        real_.Start(windowsPath);
        ++started;
    }
    int started = 0;

private:
    HookStarter& real_;
};

// The console's own random source, with the draw attempts counted.
class CountingRandom : public ClockSeededRandom {
public:
    void Reseed() override {
        ++attempts;
        ClockSeededRandom::Reseed();
    }
    int attempts = 0;
};

// The same draw in every run: a fixed order of the 29 numbers, none drawn twice, so that every run performs
// the same events. 28 comes last, so 27 events are performed.
class ScriptedDraw : public RandomSource {
public:
    static constexpr std::array<int, 29> kOrder = {14, 3,  27, 9,  21, 1,  18, 6, 25, 12, 29, 4,  16, 23, 8,
                                                   2,  19, 11, 26, 7,  15, 22, 5, 13, 20, 10, 24, 17, 28};
    void Restart() { next_ = 0; }
    void Reseed() override {}
    double Fraction() override { return (kOrder[next_++ % kOrder.size()] + 0.5) / 30.0; }

private:
    std::size_t next_ = 0;
};

// Records nothing but says it records, so that the run syncs the files it writes: the file syncs' share of the
// journal's cost.
class SyncOnlyJournal : public NoJournal {
public:
    bool Recording() const override { return true; }
};

// Passes every call on to the real journal and keeps the time each one took.
class TimedJournal : public RunJournal {
public:
    enum Call {
        kInterrupted,
        kRunStarted,
        kNumberAccepted,
        kHookBegun,
        kBoardWritten,
        kMarketComputed,
        kQuantitiesWritten,
        kMarketDone,
        kFinalHookBegun,
        kRunEnded,
        kCalls
    };
    static constexpr std::array<const char*, kCalls> kNames = {
        "Interrupted",    "RunStarted",        "NumberAccepted", "HookBegun",      "BoardWritten",
        "MarketComputed", "QuantitiesWritten", "MarketDone",     "FinalHookBegun", "RunEnded"};

    explicit TimedJournal(RunJournal& inner) : inner_(inner) {}

    std::optional<Game> Interrupted(const Drives& drives, const EventCatalogue& catalogue) override {
        return Timed(kInterrupted, [&] { return inner_.Interrupted(drives, catalogue); });
    }
    QString NotOffered() const override { return inner_.NotOffered(); }
    Claimed Claim(const Game& asked) override { return inner_.Claim(asked); }
    void Abandon(const Game& game) override { inner_.Abandon(game); }
    void HookNotStarted(int slot) override { inner_.HookNotStarted(slot); }
    void FinalHookNotStarted() override { inner_.FinalHookNotStarted(); }
    void RunStarted(std::int16_t halfInterval, const MarketTables& market,
                    const std::optional<Game>& continues) override {
        Timed(kRunStarted, [&] { inner_.RunStarted(halfInterval, market, continues); });
    }
    bool Recording() const override { return inner_.Recording(); }
    void NumberAccepted(int slot, int number, const WorldEvent* event, int place) override {
        Timed(kNumberAccepted, [&] { inner_.NumberAccepted(slot, number, event, place); });
    }
    void HookBegun(int slot) override {
        Timed(kHookBegun, [&] { inner_.HookBegun(slot); });
    }
    void BoardWritten(int slot) override {
        Timed(kBoardWritten, [&] { inner_.BoardWritten(slot); });
    }
    void MarketComputed(int slot, const MarketTables& before, const MarketTables& after) override {
        Timed(kMarketComputed, [&] { inner_.MarketComputed(slot, before, after); });
    }
    void QuantitiesWritten(int slot) override {
        Timed(kQuantitiesWritten, [&] { inner_.QuantitiesWritten(slot); });
    }
    void MarketDone(int slot) override {
        Timed(kMarketDone, [&] { inner_.MarketDone(slot); });
    }
    void FinalHookBegun() override {
        Timed(kFinalHookBegun, [&] { inner_.FinalHookBegun(); });
    }
    void RunEnded(Outcome outcome, const PlatformError* failure) override {
        Timed(kRunEnded, [&] { inner_.RunEnded(outcome, failure); });
    }

    std::array<std::vector<double>, kCalls> ms; // every call's time

private:
    template <class F> std::invoke_result_t<F> Timed(Call call, F&& f) {
        const auto start = std::chrono::steady_clock::now();
        struct Note {
            std::vector<double>& times;
            std::chrono::steady_clock::time_point start;
            ~Note() {
                times.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
        } note{ms[static_cast<std::size_t>(call)], start};
        return f();
    }

    RunJournal& inner_;
};

// The file system's name for the figure's line; a journal on tmpfs would measure nothing of a disk.
const char* FileSystem(const QString& folder) {
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:
        return "ext4";
    case 0x58465342:
        return "xfs";
    case 0x9123683E:
        return "btrfs";
    case 0x01021994:
        return "tmpfs";
    case 0x794C7630:
        return "overlay";
    default:
        return "other";
    }
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Line(const char* figure, double value, const char* unit, double target) {
    const bool met = value <= target;
    std::printf("%-62s %10.4f %-3s (target: at most %g) %s\n", figure, value, unit, target, met ? "met" : "MISSED");
    return met;
}

int failures = 0;

// A console on the demo game whose failures are counted and printed instead of shown.
std::unique_ptr<ConsoleWindows> MakeConsole(const Drives& drives, HookStarter& hooks, RandomSource& random,
                                            RunJournal* journal = nullptr) {
    Services services;
    services.drives = drives;
    services.hooks = &hooks;
    services.random = &random;
    services.catalogue = &EventCatalogue::Standard();
    services.warn = [](const QString& text) {
        ++failures;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    };
    services.report = [](const PlatformError& error) {
        ++failures;
        std::fprintf(stderr, "%s\n", error.Report().toLocal8Bit().constData());
    };
    services.quit = [](int) {};
    services.journal = journal;
    auto console = std::make_unique<ConsoleWindows>(std::move(services));
    Console::Show(console->form7());
    QCoreApplication::processEvents();
    return console;
}

struct Runs {
    std::vector<double> ratios; // run time / (attempts x 5 ms)
    std::vector<double> attempts;
};

// Whole runs at half-interval 0, each started by the button as the administrator starts it.
Runs WholeRuns(Form7& form, CountingRandom& random) {
    Runs runs;
    for (int i = 0; i < kRuns; ++i) {
        const int before = random.attempts;
        form.Text1->setText(QStringLiteral("0"));
        const auto start = Clock::now();
        form.Command2->click();
        const double seconds = Seconds(Clock::now() - start);
        const int attempts = random.attempts - before;
        runs.ratios.push_back(seconds / (attempts * 0.005));
        runs.attempts.push_back(attempts);
        // The last scripts of the run end before the next one starts.
        form.Wait(0.3);
    }
    return runs;
}

// One whole run of the scripted draw at half-interval 0, in seconds.
double ScriptedRun(Form7& form, ScriptedDraw& draw) {
    draw.Restart();
    form.Text1->setText(QStringLiteral("0"));
    const auto start = Clock::now();
    form.Command2->click();
    return Seconds(Clock::now() - start);
}

// Committed transactions of one row, WAL and a full sync, as the journal commits: the yardstick a noisy disk moves
// along with the journal. Measured in batches between the runs, so that both see the same moments of the disk.
class SyncedCommits {
public:
    explicit SyncedCommits(const QString& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            query.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            query.exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        }
    }
    ~SyncedCommits() {
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }
    bool Measure(int count) {
        QSqlDatabase db = QSqlDatabase::database(kName, false);
        QSqlQuery query(db);
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            if (!db.transaction() || !query.exec(QStringLiteral("INSERT INTO t VALUES (%1)").arg(i)) || !db.commit())
                return false;
            times.push_back(Seconds(Clock::now() - start) * 1000.0);
        }
        return true;
    }
    std::vector<double> times;

private:
    static inline const QString kName = QStringLiteral("bench-commit");
};

// The journal's cost per event: the same scripted runs with a real journal, with file syncs alone, and with
// neither, taken in turn so that a slow moment of the disk falls on all three alike.
bool JournalFigures() {
    const QString base = QStringLiteral("/var/tmp");
    QTemporaryDir dir(base + QStringLiteral("/torvalen-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", base.toLocal8Bit().constData());
        return false;
    }
    const QString work = DemoGame::Create(dir.path());
    const Drives drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));
    const EventCatalogue& catalogue = EventCatalogue::Standard();
    int events = 0;
    for (std::size_t i = 0; i + 1 < ScriptedDraw::kOrder.size(); ++i)
        events += catalogue.Find(ScriptedDraw::kOrder[i]) ? 1 : 0;

    NoHooks noHooks;
    ScriptedDraw draw;
    SqliteJournal sqlite(work + QStringLiteral("/") + SqliteJournal::kFileName, [](const QString& text) {
        ++failures;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    sqlite.Interrupted(drives, catalogue); // opens the journal and lays out its schema before the first timed run
    TimedJournal timed(sqlite);
    SyncOnlyJournal syncOnly;
    const auto withJournal = MakeConsole(drives, noHooks, draw, &timed);
    const auto withSyncs = MakeConsole(drives, noHooks, draw, &syncOnly);
    const auto without = MakeConsole(drives, noHooks, draw);

    std::vector<double> journalMs, syncMs, bareMs;
    SyncedCommits commits(dir.path() + QStringLiteral("/commit.sqlite"));
    bool committed = true;
    for (int i = 0; i < kRuns; ++i) {
        bareMs.push_back(ScriptedRun(without->form7(), draw) * 1000.0);
        committed &= commits.Measure(20);
        journalMs.push_back(ScriptedRun(withJournal->form7(), draw) * 1000.0);
        committed &= commits.Measure(20);
        syncMs.push_back(ScriptedRun(withSyncs->form7(), draw) * 1000.0);
    }
    const double journal = Median(journalMs);
    const double bare = Median(bareMs);
    const double syncs = Median(syncMs);

    char figure[128];
    std::snprintf(figure, sizeof figure, "journal cost per event at half-interval 0 (%s, %s)",
                  base.toLocal8Bit().constData(), FileSystem(dir.path()));
    const bool met = Line(figure, (journal - bare) / events, "ms", 3.0);
    char label[96];
    std::snprintf(label, sizeof label, "  with / without the journal, medians of %d runs of %d events", kRuns, events);
    std::printf("%-62s %10.1f / %.1f ms\n", label, journal, bare);
    std::printf("%-62s %10.4f ms\n", "  of which the three file syncs per event", (syncs - bare) / events);

    double recorded = 0.0;
    for (const std::vector<double>& times : timed.ms)
        recorded = std::accumulate(times.begin(), times.end(), recorded);
    std::printf("%-62s %10.4f ms\n", "  of which the journal's own calls per event (mean)", recorded / kRuns / events);
    // Each stage's share: the median time of one call.
    for (int call = TimedJournal::kNumberAccepted; call <= TimedJournal::kMarketDone; ++call) {
        const std::vector<double>& times = timed.ms[static_cast<std::size_t>(call)];
        char name[96];
        std::snprintf(name, sizeof name, "    %s, median of %zu calls", TimedJournal::kNames[call], times.size());
        std::printf("%-62s %10.4f ms\n", name, Median(times));
    }
    double once = 0.0; // the calls made once a run, spread over its events
    for (const int call : {TimedJournal::kInterrupted, TimedJournal::kRunStarted, TimedJournal::kFinalHookBegun,
                           TimedJournal::kRunEnded})
        once += Median(timed.ms[static_cast<std::size_t>(call)]);
    std::printf("%-62s %10.4f ms\n", "    once-a-run calls, per event", once / events);

    // One stage alone: 200 events accepted, then each one's hook stamped in its own transaction. A stamp of a
    // field already stamped within the same millisecond would change no page and commit without a sync.
    SqliteJournal alone(dir.path() + QStringLiteral("/stage.sqlite"), nullptr);
    alone.RunStarted(0, MarketTables{}, std::nullopt);
    constexpr int kStamps = 200;
    for (int slot = 1; slot <= kStamps; ++slot)
        alone.NumberAccepted(slot, 1, catalogue.Find(1), slot);
    std::vector<double> stamps;
    for (int slot = 1; slot <= kStamps && alone.Recording(); ++slot) {
        const auto start = Clock::now();
        alone.HookBegun(slot);
        stamps.push_back(Seconds(Clock::now() - start) * 1000.0);
    }
    const bool stillRecording = alone.Recording();
    alone.RunEnded(RunJournal::Outcome::Completed, nullptr);
    if (!stillRecording || stamps.empty()) {
        std::fprintf(stderr, "the journal in %s stopped recording\n", dir.path().toLocal8Bit().constData());
        return false;
    }
    std::printf("%-62s %10.4f ms\n", "  one committed journal stage alone (median of 200)", Median(stamps));

    // The ratio to one synced commit holds steadier than the milliseconds on a noisy disk.
    if (!committed || commits.times.empty()) {
        std::fprintf(stderr, "cannot measure a synced commit in %s\n", dir.path().toLocal8Bit().constData());
        return false;
    }
    const double commit = Median(commits.times);
    char between[96];
    std::snprintf(between, sizeof between, "  one synced commit of one row, median of %zu between the runs",
                  commits.times.size());
    std::printf("%-62s %10.4f ms\n", between, commit);

    // The monitor's look at the journal of a whole game: read whole, and followed (only what changed since).
    const QString path = work + QStringLiteral("/") + JournalSchema::kFileName;
    std::vector<double> whole, followed;
    JournalRead::Follower follower(path);
    follower.Look();
    for (int i = 0; i < 50; ++i) {
        auto start = Clock::now();
        JournalRead::ReadLast(path);
        whole.push_back(Seconds(Clock::now() - start) * 1000.0);
        start = Clock::now();
        follower.Look();
        followed.push_back(Seconds(Clock::now() - start) * 1000.0);
    }
    std::printf("%-62s %10.4f / %.4f ms\n", "  a look at a whole game's journal, read whole / followed", Median(whole),
                Median(followed));
    // Three synced commits and three file syncs per event, with what each event's own work costs beside them: the
    // release before the journal became one module measured 9 to 18 here on a shared, busy disk, and four synced
    // commits an event 7.4.
    const bool steady = Line("journal cost per event, in synced commits", (journal - bare) / events / commit, "", 12.0);
    return met && steady;
}

std::map<QString, int> TracedSyncs(qint64 pid, const QString& folder, const std::function<void()>& run);

// What a run costs the journal in commits that wait for the disk, and the game in file syncs, as strace sees the
// calls of one scripted run at half-interval 0: per event, with the run's own few (its start, the numbers without an
// event, the final hook, its end) spread over the events.
bool JournalSyncFigures() {
    const QString base = QStringLiteral("/var/tmp");
    QTemporaryDir dir(base + QStringLiteral("/torvalen-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", base.toLocal8Bit().constData());
        return false;
    }
    const QString work = DemoGame::Create(dir.path());
    const Drives drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));
    const EventCatalogue& catalogue = EventCatalogue::Standard();
    int events = 0;
    for (std::size_t i = 0; i + 1 < ScriptedDraw::kOrder.size(); ++i)
        events += catalogue.Find(ScriptedDraw::kOrder[i]) ? 1 : 0;
    NoHooks noHooks;
    ScriptedDraw draw;
    SqliteJournal journal(work + QStringLiteral("/") + SqliteJournal::kFileName, [](const QString& text) {
        ++failures;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    journal.Interrupted(drives, catalogue); // the schema laid out before the traced run
    const auto console = MakeConsole(drives, noHooks, draw, &journal);
    const std::map<QString, int> syncs =
        TracedSyncs(QCoreApplication::applicationPid(), dir.path(), [&] { ScriptedRun(console->form7(), draw); });
    if (syncs.empty()) {
        std::printf("%-62s %10s\n", "journal: syncs per event (strace missing or refused)", "-");
        return true;
    }
    int log = 0, board = 0, market = 0, other = 0;
    for (const auto& [call, count] : syncs) {
        if (call.endsWith(QStringLiteral("/journal.sqlite-wal")))
            log += count;
        else if (call.endsWith(QStringLiteral("/resource/news")))
            board += count;
        else if (call.endsWith(QStringLiteral("rfefsfbir")) || call.endsWith(QStringLiteral("/rfefsfcen")))
            market += count;
        else
            other += count;
    }
    char label[128];
    std::snprintf(label, sizeof label, "journal: fdatasyncs in a run of %d events: log / board / market / other",
                  events);
    std::printf("%-62s %10d / %d / %d / %d\n", label, log, board, market, other);
    std::printf("%-62s %10.2f\n", "journal: file syncs of the game's files per event",
                (board + market) / double(events));
    // Each synced commit syncs the journal's log once: the commits that wait for the disk.
    return Line("journal: synced commits per event (the run's own spread over them)", log / double(events), "", 3.3);
}

// The benchmark's hidden argument: `--play FOLDER` plays the demo game laid out in FOLDER at a half-interval of
// 1 s with the real journal and hook starter, as the console would, until its standard input ends. The parent
// measures the monitor watching it; the game runs here so that its own work stays out of the parent's figure.
constexpr const char* kPlay = "--play";
constexpr int kPlayHalfInterval = 1;
// Long enough to hold a dozen headlines, so that where the game stands when it starts tells little.
constexpr double kLiveSeconds = 30.0;

int Play(const QString& folder) {
    const QString work = folder + QStringLiteral("/work");
    QDir::setCurrent(work);
    const Drives drives(folder + QStringLiteral("/z"), folder + QStringLiteral("/c"));
    ProcessHookStarter hooks(drives);
    ClockSeededRandom random;
    SqliteJournal journal(work + QStringLiteral("/") + SqliteJournal::kFileName, [](const QString& text) {
        ++failures;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    const auto console = MakeConsole(drives, hooks, random, &journal);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char bytes[64];
        if (::read(STDIN_FILENO, bytes, sizeof bytes) <= 0) {
            input.setEnabled(false);
            console->End(0);
        }
    });
    StartRun(console->form7(), QString::number(kPlayHalfInterval)); // the whole game, until it ends or the console does
    return failures > 0 ? 1 : 0;
}

// Runs the event loop for `seconds`, or until `done` holds after a change the feed reports.
void RunFor(double seconds, MonitorFeed* feed = nullptr, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QMetaObject::Connection connection;
    if (feed)
        connection = QObject::connect(feed, &MonitorFeed::Changed, &loop, [&] {
            if (done())
                loop.quit();
        });
    if (!done || !done())
        loop.exec();
    QObject::disconnect(connection);
}

// The monitor as the game master runs it, its window and the class view on screen, over a game played by a
// child process; then the time a news board written here takes to reach the window's board list.
bool MonitorFigures() {
    QTemporaryDir dir;
    const QString work = DemoGame::Create(dir.path());
    const Drives drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));

    QProcess game;
    game.setProcessChannelMode(QProcess::ForwardedChannels);
    game.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPlay), dir.path()});
    if (!game.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start the game: %s\n", game.errorString().toLocal8Bit().constData());
        return false;
    }
    const auto endGame = [&game] {
        game.closeWriteChannel();
        if (!game.waitForFinished(30000)) {
            game.kill();
            game.waitForFinished(5000);
            return false;
        }
        return game.exitStatus() == QProcess::NormalExit && game.exitCode() == 0;
    };

    FormKit::InstallFontSubstitutes(); // as the monitor starts
    MonitorFeed feed(Monitor::Sources{drives, work});
    feed.Poll();
    MonitorWindow window(feed, EventCatalogue::Standard());
    window.show();
    window.ClassButton->click();

    // The measurement starts with the game under way: running, its first headline out.
    const auto underWay = [&feed] {
        const JournalRead::Journal& journal = feed.Last().journal;
        return journal.last && journal.last->status == JournalRead::Game::Status::Running &&
               journal.last->Performed() > 0;
    };
    RunFor(20.0, &feed, underWay);
    if (!underWay()) {
        std::fprintf(stderr, "the game in %s did not get under way\n", dir.path().toLocal8Bit().constData());
        endGame();
        return false;
    }

    int snapshots = 0;
    const QMetaObject::Connection counting = QObject::connect(&feed, &MonitorFeed::Changed, [&] { ++snapshots; });
    const int performedBefore = feed.Last().journal.last->Performed();
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = Clock::now();
    RunFor(kLiveSeconds);
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = Seconds(Clock::now() - wallBefore);
    QObject::disconnect(counting);
    const bool stillRunning = game.state() == QProcess::Running;
    const int performed = feed.Last().journal.last ? feed.Last().journal.last->Performed() - performedBefore : 0;
    const bool gameOk = endGame();
    if (!stillRunning || !gameOk) {
        std::fprintf(stderr, "the game ended before the measurement did, or failed\n");
        return false;
    }

    bool met = Line("monitor's processor time per second, live game, class view open", cpu / wall, "", 0.01);
    char label[96];
    std::snprintf(label, sizeof label, "  snapshots the feed took in %.1f s (%d headlines published)", wall, performed);
    std::printf("%-62s %10d\n", label, snapshots);

    // A new board at random moments, so that a change falls anywhere between two looks of the feed.
    constexpr int kBoards = 20;
    const GamePath news = drives.File(GameFacts::kNewsBoardFile);
    const EventCatalogue& catalogue = EventCatalogue::Standard();
    std::mt19937 engine(std::random_device{}());
    std::uniform_real_distribution<double> pause(0.2, 1.2);
    std::vector<double> latencies;
    for (int i = 0; i < kBoards; ++i) {
        RunFor(pause(engine));
        NewsBoard board;
        const int place = 1 + (i * 7) % NewsBoard::kRecords;
        for (int k = 1; k < place; ++k)
            board.Place(catalogue.Find(1 + (k - 1) % 27)->headline);
        const QString headline = QStringLiteral("Срочное сообщение биржи № %1").arg(i + 1);
        board.Place(headline);
        const auto shown = [&] {
            const QListWidget* list = window.Board;
            return list->count() == NewsBoard::kRecords && list->item(place - 1)->text().contains(headline);
        };
        const auto start = Clock::now();
        board.Write(news, true);
        RunFor(5.0, &feed, shown);
        if (!shown()) {
            std::fprintf(stderr, "the board written at %d was not shown within 5 s\n", i + 1);
            return false;
        }
        latencies.push_back(Seconds(Clock::now() - start));
    }
    met &= Line("median time from a news board change to the monitor showing it", Median(latencies), "s", 0.25);
    std::snprintf(label, sizeof label, "  worst of the %d", kBoards);
    std::printf("%-62s %10.4f s\n", label, *std::max_element(latencies.begin(), latencies.end()));
    return met;
}

// The monitor with its window and the class view open over a game that stands still, with `teams` team files: on
// a local disk the kernel tells of a change, and between changes the monitor does nothing but keep its clock.
bool IdleFigures() {
    bool met = true;
    for (const int teams : {10, 10000}) {
        QTemporaryDir dir;
        const QString work = DemoGame::Create(dir.path());
        const Drives drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));
        const QString folder = drives.Native(GameFacts::kTeamFolder);
        QDir().mkpath(folder);
        const std::vector<double> nothing(kResourceCount, 0.0);
        for (int i = 0; i < teams; ++i) {
            try {
                TeamFile::Write(drives, QStringLiteral("team%1").arg(i, 5, 10, QLatin1Char('0')),
                                QStringLiteral("12345"), nothing);
            } catch (const PlatformError& error) {
                std::fprintf(stderr, "cannot write the team files in %s: %s\n", folder.toLocal8Bit().constData(),
                             error.Report().toLocal8Bit().constData());
                return false;
            }
        }
        MonitorFeed feed(Monitor::Sources{drives, work});
        feed.Poll();
        MonitorWindow window(feed, EventCatalogue::Standard());
        window.show();
        window.ClassButton->click();
        RunFor(1.0);
        const double cpuBefore = CpuSeconds();
        const auto wallBefore = Clock::now();
        RunFor(10.0);
        const double cpu = CpuSeconds() - cpuBefore;
        const double wall = Seconds(Clock::now() - wallBefore);
        char label[96];
        std::snprintf(label, sizeof label, "monitor's processor time per second, nothing changes, %d teams", teams);
        met &= Line(label, cpu / wall, "", 0.002);
        if (teams == 10000) {
            // One team file rewritten every second, as a program that keeps the teams' money would.
            QTimer rewrite;
            int round = 0;
            QObject::connect(&rewrite, &QTimer::timeout, [&] {
                const double money = 100.0 + ++round;
                try {
                    WriteSlots(drives.File(GameFacts::kTeamFolder + QStringLiteral("\\team00042")), SlotFile::kTeamBase,
                               ResourceKind::Money, ResourceKind::Money, std::span<const double>(&money, 1));
                } catch (const PlatformError&) {
                    // Never out of the event loop: a rewrite that fails only leaves this second unchanged.
                }
            });
            rewrite.start(1000);
            const double cpuFrom = CpuSeconds();
            const auto wallFrom = Clock::now();
            RunFor(10.0);
            rewrite.stop();
            const double spent = CpuSeconds() - cpuFrom;
            const double took = Seconds(Clock::now() - wallFrom);
            std::printf("%-62s %10.4f\n", "  one of the 10000 team files rewritten every second", spent / took);
            // A share is looked at instead of being told: one look at its team folder and each of its files.
            std::vector<double> looks;
            for (int i = 0; i < 5; ++i) {
                const auto start = Clock::now();
                const QByteArray seen = MonitorFeed::LookAtTeams(drives, true);
                looks.push_back(Seconds(Clock::now() - start) * 1000.0);
                if (seen.isEmpty())
                    return false;
            }
            std::printf("%-62s %10.4f ms\n", "  one look at 10000 team files, as on a share (median of 5)",
                        Median(looks));
            std::printf("%-62s %10s\n", "  the feed on this disk",
                        feed.GameFolder() == MonitorFeed::Watch::Notified ? "told by the kernel" : "looking");
        }
    }
    return met;
}

// The benchmark's second hidden argument: `--web FOLDER` serves the class view of the game in FOLDER as
// `torvalen-monitor --serve` does, on an ephemeral loopback port, until its standard input ends. It prints
// "port N" once, then "seen ID NS" each time the monitor sees a change (ID: the state's number on the streams, NS:
// the monotonic clock), so the parent can time the way from the monitor to the browsers.
constexpr const char* kWeb = "--web";

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int ServeForBench(const QString& folder) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    const Drives drives(folder + QStringLiteral("/z"), folder + QStringLiteral("/c"));
    Web::WebServer server(Web::PageAssets());
    QString problem;
    if (!server.Start(*Web::ParseEndpoint(QStringLiteral("127.0.0.1:0"), &problem), &problem)) {
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    MonitorFeed feed(Monitor::Sources{drives, folder + QStringLiteral("/work")});
    Web::ClassPage page(feed, server);
    QObject::connect(&page, &Web::ClassPage::Published, [](quint64 version) {
        std::printf("seen %llu %lld\n", static_cast<unsigned long long>(version), MonotonicNs());
        std::fflush(stdout);
    });
    std::printf("port %u\n", server.Port());
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char bytes[64];
        if (::read(STDIN_FILENO, bytes, sizeof bytes) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    QCoreApplication::exec();
    server.Stop();
    return 0;
}

// Browsers on the loopback address, each holding the stream, on a thread of their own: for every state number,
// when each of them received it, and the texts they received.
class Browsers {
public:
    // `perSource`: how many connect from each loopback address, 127.0.0.2 on, as from computers of their own; all
    // from 127.0.0.1 when 0.
    Browsers(quint16 port, int count, int perSource = 0) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (perSource > 0) {
                sockaddr_in source{};
                source.sin_family = AF_INET;
                source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<std::uint32_t>(i / perSource));
                ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
            }
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                continue;
            }
            // HTTP/1.0: the stream comes unchunked, so its lines can be read as they are.
            const char request[] = "GET /events HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
            if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request - 1)) {
                ::close(fd);
                continue;
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u32 = static_cast<std::uint32_t>(clients_.size());
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
            clients_.push_back({fd, {}, {}});
        }
        thread_ = std::thread([this] { Loop(); });
    }
    ~Browsers() {
        stop_ = true;
        thread_.join();
        for (const Client& client : clients_)
            ::close(client.fd);
        ::close(epoll_);
    }
    int Connected() const { return static_cast<int>(clients_.size()); }

    // For state `id`: how many received it and when the last one did (monotonic ns).
    std::pair<int, long long> Received(std::uint64_t id) const {
        std::lock_guard lock(mutex_);
        const auto it = received_.find(id);
        return it == received_.end() ? std::pair<int, long long>{0, 0} : it->second;
    }
    // How many received a state that holds `text`, and when the last did.
    std::pair<int, long long> ReceivedText(const QByteArray& text) const {
        std::lock_guard lock(mutex_);
        int count = 0;
        long long last = 0;
        for (const Client& client : clients_)
            if (client.seenText.contains(text)) {
                ++count;
                last = std::max(last, client.seenText.value(text));
            }
        return {count, last};
    }
    void Watch(const QByteArray& text) {
        std::lock_guard lock(mutex_);
        watched_ = text;
    }

private:
    struct Client {
        int fd;
        QByteArray pending;
        QHash<QByteArray, long long> seenText;
    };

    void Loop() {
        std::vector<epoll_event> events(256);
        char buffer[65536];
        while (!stop_) {
            const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 50);
            for (int i = 0; i < n; ++i) {
                Client& client = clients_[events[static_cast<std::size_t>(i)].data.u32];
                for (;;) {
                    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
                    if (got <= 0)
                        break;
                    client.pending.append(buffer, got);
                }
                const long long now = MonotonicNs();
                // Whole events only: each ends with an empty line.
                qsizetype end;
                while ((end = client.pending.indexOf("\n\n")) >= 0) {
                    const QByteArray event = client.pending.left(end);
                    client.pending.remove(0, end + 2);
                    const qsizetype at = event.indexOf("id: ");
                    if (at < 0)
                        continue;
                    const std::uint64_t id = event.mid(at + 4, event.indexOf('\n', at) - at - 4).toULongLong();
                    std::lock_guard lock(mutex_);
                    auto& [count, last] = received_[id];
                    ++count;
                    last = std::max(last, now);
                    if (!watched_.isEmpty() && event.contains(watched_) && !client.seenText.contains(watched_))
                        client.seenText.insert(watched_, now);
                }
            }
        }
    }

    int epoll_ = -1;
    std::vector<Client> clients_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::pair<int, long long>> received_;
    QByteArray watched_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A process's processor time (user and system, s) and resident memory (KiB) from /proc.
std::pair<double, long> ProcessUse(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    double cpu = 0;
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            cpu = (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    long rss = 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').first().toLong();
    return {cpu, rss};
}

// The web server in a process of its own over a game played by another, with 500 browsers on the loopback address.
bool WebFigures() {
    constexpr int kBrowsers = 500;
    QTemporaryDir dir;
    const QString work = DemoGame::Create(dir.path());
    const Drives drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));

    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.setReadChannel(QProcess::StandardOutput);
    server.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWeb), dir.path()});
    std::map<std::uint64_t, long long> seen;
    quint16 port = 0;
    const auto readLines = [&] {
        while (server.canReadLine()) {
            const QList<QByteArray> words = server.readLine().trimmed().split(' ');
            if (words.size() == 2 && words[0] == "port")
                port = static_cast<quint16>(words[1].toUInt());
            else if (words.size() == 3 && words[0] == "seen")
                seen[words[1].toULongLong()] = words[2].toLongLong();
        }
    };
    for (int i = 0; i < 100 && port == 0 && server.state() != QProcess::NotRunning; ++i) {
        server.waitForReadyRead(100);
        readLines();
    }
    if (port == 0) {
        std::fprintf(stderr, "the web server did not start: %s\n", server.readAllStandardError().constData());
        return false;
    }
    const auto endServer = [&server] {
        server.closeWriteChannel();
        if (!server.waitForFinished(10000))
            server.kill();
        server.waitForFinished(5000);
    };
    const auto pump = [&](double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            server.waitForReadyRead(20);
            readLines();
        }
    };

    // Memory with one browser, then with all of them.
    bool met = true;
    long rssOne = 0, rssAll = 0;
    {
        Browsers one(port, 1);
        pump(1.0);
        rssOne = ProcessUse(server.processId()).second;
    }

    QProcess game;
    game.setProcessChannelMode(QProcess::ForwardedChannels);
    game.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPlay), dir.path()});
    if (!game.waitForStarted(10000)) {
        endServer();
        return false;
    }
    Browsers browsers(port, kBrowsers);
    pump(3.0); // the game gets under way, every browser has its first state
    const std::uint64_t firstCounted = seen.empty() ? 0 : seen.rbegin()->first + 1;
    const auto [cpuBefore, rssBefore] = ProcessUse(server.processId());
    const auto wallBefore = Clock::now();
    pump(20.0); // about two changes a second: enough of them for a percentile
    const double wall = Seconds(Clock::now() - wallBefore);
    const auto [cpuAfter, rssAfter] = ProcessUse(server.processId());
    rssAll = std::max(rssBefore, rssAfter);
    pump(1.0); // the last change's deliveries
    game.closeWriteChannel();
    if (!game.waitForFinished(30000))
        game.kill();

    std::vector<double> delays;
    int incomplete = 0;
    for (const auto& [id, at] : seen) {
        if (id < firstCounted)
            continue;
        const auto [count, last] = browsers.Received(id);
        if (count < browsers.Connected()) {
            ++incomplete;
            continue;
        }
        delays.push_back(static_cast<double>(last - at) / 1e9);
    }
    std::sort(delays.begin(), delays.end());
    char label[96];
    std::snprintf(label, sizeof label, "web: browsers following the stream (of %d)", kBrowsers);
    std::printf("%-62s %10d\n", label, browsers.Connected());
    if (delays.empty()) {
        std::fprintf(stderr, "no change reached every browser\n");
        endServer();
        return false;
    }
    const double p99 = delays[std::min(delays.size() - 1, static_cast<std::size_t>(0.99 * delays.size()))];
    met &= Line("web: 99th pct, monitor sees a change -> last browser has it", p99, "s", 0.5);
    std::snprintf(label, sizeof label, "  changes measured in %.1f s (not reaching all: %d)", wall, incomplete);
    std::printf("%-62s %10zu\n", label, delays.size());
    met &= Line("web: server's processor time per second, 500 browsers, live game", (cpuAfter - cpuBefore) / wall, "",
                0.05);
    std::printf("%-62s %10ld KiB\n", "web: server's resident memory, 1 browser", rssOne);
    std::printf("%-62s %10ld KiB\n", "web: server's resident memory, 500 browsers", rssAll);
    met &= rssAll < 4 * rssOne + 200 * 1024;

    // From the board file's change to the last of the 500 browsers, at random moments after the game.
    const GamePath news = drives.File(GameFacts::kNewsBoardFile);
    std::mt19937 engine(std::random_device{}());
    std::uniform_real_distribution<double> pause(0.2, 1.2);
    std::vector<double> boards;
    for (int i = 0; i < 20; ++i) {
        pump(pause(engine));
        NewsBoard board;
        const QString headline = QStringLiteral("Срочное сообщение для класса № %1").arg(i + 1);
        board.Place(headline);
        browsers.Watch(headline.toUtf8());
        const long long start = MonotonicNs();
        board.Write(news, true);
        for (int k = 0; k < 150 && browsers.ReceivedText(headline.toUtf8()).first < browsers.Connected(); ++k)
            pump(0.02);
        const auto [count, last] = browsers.ReceivedText(headline.toUtf8());
        if (count < browsers.Connected()) {
            std::fprintf(stderr, "board %d reached %d of %d browsers within 3 s\n", i + 1, count, browsers.Connected());
            endServer();
            return false;
        }
        boards.push_back(static_cast<double>(last - start) / 1e9);
    }
    std::sort(boards.begin(), boards.end());
    met &= Line("web: board file change -> last of 500 browsers, worst of 20", boards.back(), "s", 1.5);
    std::printf("%-62s %10.4f s\n", "  median of the 20", boards[boards.size() / 2]);
    endServer();
    return met;
}

// A server in a process of its own: the monitor's class view as a school runs it, or the reference; its port, and
// when the reference says it published each message.
class ServerProcess {
public:
    ServerProcess(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setReadChannel(QProcess::StandardOutput);
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
        for (int i = 0; i < 100 && port_ == 0 && process_.state() != QProcess::NotRunning; ++i) {
            process_.waitForReadyRead(100);
            ReadLines();
        }
        if (port_ == 0)
            std::fprintf(stderr, "%s did not start: %s\n", program.toLocal8Bit().constData(),
                         process_.readAllStandardError().constData());
    }
    ~ServerProcess() {
        // The monitor ends on SIGTERM, the reference with its input.
        process_.terminate();
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 Port() const { return port_; }
    qint64 Pid() const { return process_.processId(); }
    // Tells the reference to publish; the moment it was told, on the monotonic clock.
    long long Publish() {
        const long long now = MonotonicNs();
        process_.write("publish\n");
        process_.waitForBytesWritten(1000);
        return now;
    }
    void ReadLines() {
        static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"));
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2 && words[0] == "port")
                port_ = static_cast<quint16>(words[1].toUInt());
            else if (words.size() == 3 && words[0] == "seen")
                seen[words[1].toULongLong()] = words[2].toLongLong();
            else if (const auto match = address.match(QString::fromUtf8(line)); match.hasMatch() && port_ == 0)
                port_ = static_cast<quint16>(match.captured(1).toUInt());
        }
    }
    void Pump(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            process_.waitForReadyRead(5);
            ReadLines();
        }
    }
    std::map<std::uint64_t, long long> seen;

private:
    QProcess process_;
    quint16 port_ = 0;
};

// The body of one GET on the loopback address, HTTP/1.0, read to its end.
QByteArray Fetch(quint16 port, const char* path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray request = QByteArray("GET ") + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL);
        char buffer[65536];
        ssize_t got;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, got);
    }
    ::close(fd);
    const qsizetype body = answer.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : answer.mid(body + 4);
}

double Percentile99(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::min(values.size() - 1, static_cast<std::size_t>(0.99 * values.size()))];
}

// The class view beside the minimal libmicrohttpd server (ReferenceServer), each in a process of its own with its own
// browsers on the loopback address, changes made to each in turn: from the change (the board file written; the
// reference told) to the last browser that has it, the memory each holds with 500 browsers, and 2,000 browsers.
bool WebReferenceFigures() {
    QTemporaryDir dir;
    const QString work = DemoGame::Create(dir.path());
    const Drives drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));
    const GamePath news = drives.File(GameFacts::kNewsBoardFile);
    const QString home = dir.path() + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/config/torvalen"));
    QDir().mkpath(home + QStringLiteral("/etc"));
    {
        QFile settings(home + QStringLiteral("/config/torvalen/console.ini"));
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write(QStringLiteral("[General]\nDriveZ=%1\nDriveC=%2\n")
                               .arg(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"))
                               .toUtf8()) < 0)
            return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home + QStringLiteral("/etc"));

    // The class view as a school serves it.
    ServerProcess ours(QStringLiteral(TORVALEN_MONITOR),
                       {QStringLiteral("--serve"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--workdir"), work},
                       environment);
    if (ours.Port() == 0)
        return false;
    ours.Pump(0.5);
    // The reference sends as much as the whole state: the class view sent it at every change before it sent changes.
    const QByteArray state = Fetch(ours.Port(), "/state");
    const std::size_t bytes = static_cast<std::size_t>(state.size()) + 32;
    ServerProcess reference(QStringLiteral(TORVALEN_WEB_REFERENCE), {QString::number(bytes)});
    if (reference.Port() == 0 || state.isEmpty()) {
        std::fprintf(stderr, "the reference server did not start, or the state is empty\n");
        return false;
    }

    int headline = 0;
    // One change to each: the time to its last browser (s), or a negative number when not all had it within 3 s.
    const auto ourChange = [&](Browsers& browsers) {
        NewsBoard board;
        const QString text = QStringLiteral("Новость для сравнения № %1").arg(++headline);
        board.Place(text);
        browsers.Watch(text.toUtf8());
        const long long start = MonotonicNs();
        board.Write(news, false);
        for (int k = 0; k < 600 && browsers.ReceivedText(text.toUtf8()).first < browsers.Connected(); ++k)
            ours.Pump(0.005);
        const auto [count, last] = browsers.ReceivedText(text.toUtf8());
        return std::pair<int, double>{count, static_cast<double>(last - start) / 1e9};
    };
    const auto referenceChange = [&](Browsers& browsers) {
        const long long start = reference.Publish();
        std::uint64_t id = 0;
        for (int k = 0; k < 600; ++k) {
            reference.Pump(0.005);
            if (!reference.seen.empty())
                id = reference.seen.rbegin()->first;
            if (id != 0 && browsers.Received(id).first >= browsers.Connected())
                break;
        }
        const auto [count, last] = browsers.Received(id);
        return std::pair<int, double>{count, static_cast<double>(last - start) / 1e9};
    };
    // Changes to each in turn, at random moments: the delays, and how many browsers had the last one.
    std::mt19937 engine(std::random_device{}());
    std::uniform_real_distribution<double> pause(0.01, 0.04);
    const auto compare = [&](Browsers& mine, Browsers& theirs, int changes, std::vector<double>* ourDelays,
                             std::vector<double>* referenceDelays) {
        std::pair<int, int> reached{0, 0};
        for (int i = 0; i < changes; ++i) {
            ours.Pump(pause(engine));
            const auto [count, delay] = ourChange(mine);
            reached.first = count;
            if (count == mine.Connected())
                ourDelays->push_back(delay);
            reference.Pump(pause(engine));
            const auto [theirCount, theirDelay] = referenceChange(theirs);
            reached.second = theirCount;
            if (theirCount == theirs.Connected())
                referenceDelays->push_back(theirDelay);
        }
        return reached;
    };

    bool met = true;
    char label[128];
    long rssOursOne = 0, rssReferenceOne = 0;
    {
        Browsers mine(ours.Port(), 1);
        Browsers theirs(reference.Port(), 1);
        std::vector<double> our, their;
        compare(mine, theirs, 5, &our, &their);
        rssOursOne = ProcessUse(ours.Pid()).second;
        rssReferenceOne = ProcessUse(reference.Pid()).second;
    }
    {
        constexpr int kBrowsers = 500;
        Browsers mine(ours.Port(), kBrowsers);
        Browsers theirs(reference.Port(), kBrowsers);
        ours.Pump(1.0);
        reference.Pump(0.2);
        std::vector<double> our, their;
        // Enough changes that the 99th percentile is not one unlucky change: 600 give it six above it.
        constexpr int kChanges = 600;
        compare(mine, theirs, kChanges, &our, &their);
        const long rssOurs = ProcessUse(ours.Pid()).second;
        const long rssReference = ProcessUse(reference.Pid()).second;
        if (our.size() < kChanges / 2 || their.size() < kChanges / 2) {
            std::fprintf(stderr, "of %d changes %zu reached all 500 browsers of the class view, %zu the reference's\n",
                         kChanges, our.size(), their.size());
            return false;
        }
        std::printf("%-62s %10zu bytes\n", "web: the state, and the reference's message, each", bytes);
        std::printf("%-62s %10.2f / %.2f ms\n", "web: 500 browsers, change -> last has it, p50: view / reference",
                    Median(our) * 1000, Median(their) * 1000);
        std::printf("%-62s %10.2f / %.2f ms\n", "web: 500 browsers, change -> last has it, p99: view / reference",
                    Percentile99(our) * 1000, Percentile99(their) * 1000);
        met &= Line("web: 500 browsers, p50 ratio to the reference", Median(our) / Median(their), "", 1.5);
        met &= Line("web: 500 browsers, p99 ratio to the reference", Percentile99(our) / Percentile99(their), "", 1.5);
        std::printf("%-62s %10ld / %ld KiB\n", "web: resident memory, 1 browser: view / reference", rssOursOne,
                    rssReferenceOne);
        std::printf("%-62s %10ld / %ld KiB\n", "web: resident memory, 500 browsers: view / reference", rssOurs,
                    rssReference);
        met &= Line("web: resident memory at 500 browsers, ratio to the reference",
                    static_cast<double>(rssOurs) / static_cast<double>(std::max(1L, rssReference)), "", 2.0);
    }
    {
        // From addresses of their own, 400 each, as a school's computers come: one address may hold only its share.
        constexpr int kBrowsers = 2000;
        Browsers mine(ours.Port(), kBrowsers, 400);
        Browsers theirs(reference.Port(), kBrowsers, 400);
        ours.Pump(2.0);
        reference.Pump(0.5);
        std::vector<double> our, their;
        const auto [served, referenceServed] = compare(mine, theirs, 20, &our, &their);
        std::snprintf(label, sizeof label, "web: of %d browsers, served by the view / by the reference", kBrowsers);
        std::printf("%-62s %10d / %d\n", label, served, referenceServed);
        met &= served == kBrowsers;
        if (!our.empty() && !their.empty())
            std::printf("%-62s %10.2f / %.2f ms\n", "web: 2,000 browsers, change -> last has it, p50: view / reference",
                        Median(our) * 1000, Median(their) * 1000);
    }
    return met;
}

// The stations' trades as a bench sends them: one client (and so one connection) per team, one trade at a time, each
// team buying one unit of its good and selling it again, so that every trade can be done however long the run. Every
// answer's time from its request is kept, in ms.
class Traders {
public:
    Traders(quint16 port, int count) : port_(port), teams_(static_cast<std::size_t>(count)) {
        for (std::size_t i = 0; i < teams_.size(); ++i) {
            Team& team = teams_[i];
            team.net = std::make_unique<QNetworkAccessManager>();
            QNetworkRequest request(Url("/api/login"));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            QNetworkReply* reply =
                team.net->post(request, QJsonDocument(QJsonObject{{QStringLiteral("team"), Name(static_cast<int>(i))},
                                                                  {QStringLiteral("password"), QStringLiteral("pw")}})
                                            .toJson(QJsonDocument::Compact));
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
            team.token =
                QJsonDocument::fromJson(reply->readAll()).object()[QStringLiteral("token")].toString().toLatin1();
            reply->deleteLater();
        }
    }
    static QString Name(int i) { return QStringLiteral("bench%1").arg(i + 1, 2, 10, QLatin1Char('0')); }
    bool LoggedIn() const {
        return std::all_of(teams_.begin(), teams_.end(), [](const Team& team) { return !team.token.isEmpty(); });
    }
    int Count() const { return static_cast<int>(teams_.size()); }
    bool Waiting(int i) const { return teams_[static_cast<std::size_t>(i)].waiting; }
    bool AnyWaiting() const {
        return std::any_of(teams_.begin(), teams_.end(), [](const Team& team) { return team.waiting; });
    }

    void Send(int i) {
        Team& team = teams_[static_cast<std::size_t>(i)];
        QNetworkRequest request(Url("/api/trade"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + team.token);
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("good"), i % 16 + 1},
                                                          {QStringLiteral("side"), team.buy ? "buy" : "sell"},
                                                          {QStringLiteral("quantity"), 1}})
                                    .toJson(QJsonDocument::Compact);
        team.waiting = true;
        const auto start = Clock::now();
        QNetworkReply* reply = team.net->post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, i, reply, start] {
            const double ms = Seconds(Clock::now() - start) * 1000.0;
            Team& team = teams_[static_cast<std::size_t>(i)];
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->deleteLater();
            team.waiting = false;
            times.push_back(ms);
            if (status == 200) {
                ++done;
                team.buy = !team.buy;
            } else if (status == 409) {
                ++refused;
            } else {
                ++failed;
            }
            if (answered)
                answered(i);
        });
    }

    std::function<void(int)> answered;
    std::vector<double> times;
    int done = 0, refused = 0, failed = 0;

private:
    struct Team {
        std::unique_ptr<QNetworkAccessManager> net;
        QByteArray token;
        bool waiting = false;
        bool buy = true;
    };
    QUrl Url(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path)));
    }

    quint16 port_;
    std::vector<Team> teams_;
};

// Runs the event loop for `ms`, or until `done` holds, looked at every 5 ms: it sleeps between events.
void Pump(int ms, const std::function<bool()>& done = {}) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until && !(done && done())) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

bool AtLeast(const char* figure, double value, const char* unit, double target) {
    const bool met = value >= target;
    std::printf("%-62s %10.4f %-3s (target: at least %g) %s\n", figure, value, unit, target, met ? "met" : "MISSED");
    return met;
}

// How long the console's market steps waited past their half-interval between `from` and `to`: from the board's
// write to the step's record in the journal, less the half-interval, in ms; the median and the worst.
std::pair<double, double> StepDelays(const QString& journal, const QDateTime& from, const QDateTime& to) {
    std::vector<double> delays;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-steps"));
        db.setDatabaseName(journal);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT board_written, market_computed FROM event WHERE market_computed IS NOT "
                                      "NULL AND board_written IS NOT NULL"));
            while (query.next()) {
                const QDateTime board = QDateTime::fromString(query.value(0).toString(), Qt::ISODateWithMs);
                const QDateTime step = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs);
                if (board >= from && step <= to)
                    delays.push_back(static_cast<double>(board.msecsTo(step) - kPlayHalfInterval * 1000));
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-steps"));
    if (delays.empty())
        return {-1, -1};
    return {Median(delays), *std::max_element(delays.begin(), delays.end())};
}

// The file syncs the exchange (process `pid`) makes while `run` trades, by file, as strace sees them. Empty when
// strace is missing or may not attach.
std::map<QString, int> TracedSyncs(qint64 pid, const QString& folder, const std::function<void()>& run) {
    const QString out = folder + QStringLiteral("/syncs.strace");
    QProcess strace;
    strace.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    strace.start(QStringLiteral("strace"),
                 {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-qq"), QStringLiteral("-e"),
                  QStringLiteral("trace=fsync,fdatasync,sync_file_range,msync,sync,syncfs"), QStringLiteral("-o"), out,
                  QStringLiteral("-p"), QString::number(pid)});
    if (!strace.waitForStarted(5000))
        return {};
    // Attached once every thread of the exchange has a tracer.
    const auto attached = [pid] {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.isEmpty())
            return false;
        for (const QString& thread : threads) {
            QFile status(tasks.filePath(thread + QStringLiteral("/status")));
            if (!status.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("TracerPid:") && line.mid(10).trimmed() == "0")
                    return false;
        }
        return true;
    };
    for (int i = 0; i < 100 && !attached() && strace.state() == QProcess::Running; ++i)
        strace.waitForFinished(50);
    if (!attached()) {
        strace.kill();
        strace.waitForFinished(5000);
        return {};
    }
    run();
    strace.terminate(); // strace detaches and ends on SIGTERM
    strace.waitForFinished(10000);
    std::map<QString, int> syncs;
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression call(
        QStringLiteral("\\b(fsync|fdatasync|sync_file_range|msync|syncfs|sync)\\((\\d+<([^>]*)>)?"));
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = call.match(QString::fromUtf8(line));
        if (!match.hasMatch() || line.contains("resumed>"))
            continue;
        const QString path = match.captured(3);
        const QString kind = path.endsWith(QStringLiteral("/rfefsfbir"))            ? QStringLiteral("rfefsfbir")
                             : path.contains(QStringLiteral("/resource/team/"))     ? QStringLiteral("team file")
                             : path.endsWith(QStringLiteral("exchange.sqlite-wal")) ? QStringLiteral("ledger's WAL")
                             : path.endsWith(QStringLiteral("exchange.sqlite"))     ? QStringLiteral("ledger")
                                                                                    : path;
        ++syncs[match.captured(1) + QLatin1Char(' ') + kind];
    }
    return syncs;
}

// The exchange program over the demo game played by another process at half-interval 1, on the disk: 30 teams at a
// class's busiest (30 trades a second in all), 60 teams trading as fast as they are answered, and what one trade
// costs in file syncs and commits.
bool ExchangeFigures() {
    const QString base = QStringLiteral("/var/tmp");
    QTemporaryDir dir(base + QStringLiteral("/torvalen-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", base.toLocal8Bit().constData());
        return false;
    }
    const QString work = DemoGame::Create(dir.path());
    const Drives drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));
    constexpr int kPaced = 30, kFlatOut = 60;
    constexpr double kPacedRate = 30.0, kPacedSeconds = 8.0, kFlatOutSeconds = 5.0;
    std::vector<double> start(kResourceCount, 10.0);
    start[0] = 1e6;
    try {
        for (int i = 0; i < kFlatOut; ++i)
            TeamFile::Write(drives, Traders::Name(i), QStringLiteral("pw"), start);
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "%s\n", error.Report().toLocal8Bit().constData());
        return false;
    }
    const QString home = dir.path() + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/config/torvalen"));
    QDir().mkpath(home + QStringLiteral("/etc"));
    {
        QFile settings(home + QStringLiteral("/config/torvalen/console.ini"));
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write(QStringLiteral("[General]\nDriveZ=%1\nDriveC=%2\n")
                               .arg(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"))
                               .toUtf8()) < 0)
            return false;
    }

    // The console plays; trading is open once its game range is held.
    QProcess game;
    game.setProcessChannelMode(QProcess::ForwardedChannels);
    game.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPlay), dir.path()});
    const GamePath lock = drives.File(GameFacts::kGameLockFile);
    for (int i = 0; i < 200 && !DriveLock::Holder(lock, DriveLock::Range::Game); ++i)
        QThread::msleep(50);
    const auto endGame = [&game] {
        game.closeWriteChannel();
        if (!game.waitForFinished(30000))
            game.kill();
        game.waitForFinished(5000);
    };
    if (!DriveLock::Holder(lock, DriveLock::Range::Game)) {
        std::fprintf(stderr, "the console's game did not start\n");
        endGame();
        return false;
    }

    QProcess exchange;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home + QStringLiteral("/etc"));
    exchange.setProcessEnvironment(environment);
    exchange.start(QStringLiteral(TORVALEN_EXCHANGE),
                   {QStringLiteral("--serve"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--workdir"), work});
    quint16 port = 0;
    {
        static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"));
        QByteArray out;
        for (int i = 0; i < 200 && port == 0 && exchange.state() != QProcess::NotRunning; ++i) {
            exchange.waitForReadyRead(50);
            out += exchange.readAllStandardOutput();
            const QRegularExpressionMatch match = address.match(QString::fromUtf8(out));
            if (match.hasMatch())
                port = static_cast<quint16>(match.captured(1).toUInt());
        }
    }
    const auto endExchange = [&exchange] {
        exchange.terminate();
        if (!exchange.waitForFinished(10000))
            exchange.kill();
        exchange.waitForFinished(5000);
    };
    if (port == 0) {
        std::fprintf(stderr, "the exchange did not start: %s\n", exchange.readAllStandardError().constData());
        endGame();
        return false;
    }
    Traders traders(port, kFlatOut);
    if (!traders.LoggedIn()) {
        std::fprintf(stderr, "the teams could not log in\n");
        endExchange();
        endGame();
        return false;
    }
    const QString journal = work + QStringLiteral("/") + SqliteJournal::kFileName;
    const auto settle = [&traders] { Pump(10000, [&traders] { return !traders.AnyWaiting(); }); };
    bool met = true;
    char label[96];
    // A debug build spends far more of its processor time in the exchange's own code than the package's.
    std::printf("%-62s %10s\n", "exchange: the program measured, built as", TORVALEN_BUILD_TYPE);

    // 30 teams, one trade every 1/30 s in turn: a team still waiting for its last answer lets its turn pass.
    {
        int late = 0;
        int sent = 0;
        QTimer pace;
        pace.setSingleShot(true);
        pace.setTimerType(Qt::PreciseTimer);
        const auto from = Clock::now();
        QEventLoop loop;
        const std::function<void()> next = [&] {
            const int team = sent % kPaced;
            if (traders.Waiting(team))
                ++late;
            else
                traders.Send(team);
            ++sent;
            if (sent >= static_cast<int>(kPacedRate * kPacedSeconds))
                return loop.quit();
            const auto due =
                from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sent / kPacedRate));
            pace.start(static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count())));
        };
        QObject::connect(&pace, &QTimer::timeout, next);
        const QDateTime wallFrom = QDateTime::currentDateTimeUtc();
        const double cpuBefore = ProcessUse(exchange.processId()).first;
        pace.start(0);
        loop.exec();
        const double wall = Seconds(Clock::now() - from);
        const double cpu = ProcessUse(exchange.processId()).first - cpuBefore;
        settle();
        const QDateTime wallTo = QDateTime::currentDateTimeUtc();
        if (traders.times.empty()) {
            std::fprintf(stderr, "no trade was answered\n");
            endExchange();
            endGame();
            return false;
        }
        std::snprintf(label, sizeof label, "exchange: 30 teams at 30 trades/s (%s, %s): 99th pct answer",
                      base.toLocal8Bit().constData(), FileSystem(dir.path()));
        met &= Line(label, Percentile(traders.times, 0.99), "ms", 50.0);
        std::printf("%-62s %10.4f ms\n", "  median answer", Percentile(traders.times, 0.5));
        std::snprintf(label, sizeof label, "  trades done / refused / failed / turns passed, in %.1f s", wall);
        std::printf("%-62s %10d / %d / %d / %d\n", label, traders.done, traders.refused, traders.failed, late);
        met &= Line("exchange: its processor time per second at 30 trades/s", cpu / wall, "", 0.05);
        const auto [median, worst] = StepDelays(journal, wallFrom, wallTo);
        std::printf("%-62s %10.0f / %.0f ms\n", "  console's market steps held up by trades, median / worst", median,
                    worst);
        met &= traders.failed == 0 && traders.refused == 0;
    }

    // 60 teams, each sending its next trade as soon as the last is answered.
    {
        traders.times.clear();
        traders.done = traders.refused = traders.failed = 0;
        bool going = true;
        traders.answered = [&](int team) {
            if (going)
                traders.Send(team);
        };
        for (int team = 0; team < kFlatOut; ++team)
            traders.Send(team);
        Pump(500);
        const int doneBefore = traders.done;
        const std::size_t timesBefore = traders.times.size();
        const QDateTime wallFrom = QDateTime::currentDateTimeUtc();
        const double cpuBefore = ProcessUse(exchange.processId()).first;
        const auto from = Clock::now();
        Pump(static_cast<int>(kFlatOutSeconds * 1000));
        const double wall = Seconds(Clock::now() - from);
        const int done = traders.done - doneBefore;
        const double cpu = ProcessUse(exchange.processId()).first - cpuBefore;
        going = false;
        settle();
        const QDateTime wallTo = QDateTime::currentDateTimeUtc();
        traders.answered = nullptr;
        const std::vector<double> times(traders.times.begin() + static_cast<std::ptrdiff_t>(timesBefore),
                                        traders.times.end());
        met &= AtLeast("exchange: 60 teams as fast as answered, trades done per second", done / wall, "", 200.0);
        std::printf("%-62s %10.4f / %.4f ms\n", "  median / 99th pct answer", Percentile(times, 0.5),
                    Percentile(times, 0.99));
        std::printf("%-62s %10d / %d\n", "  refused / failed", traders.refused, traders.failed);
        std::printf("%-62s %10.4f\n", "  its processor time per second", cpu / wall);
        const auto [median, worst] = StepDelays(journal, wallFrom, wallTo);
        std::printf("%-62s %10.0f / %.0f ms\n", "  console's market steps held up by trades, median / worst", median,
                    worst);
        met &= traders.failed == 0 && traders.refused == 0;
    }

    // What one trade costs, counted by strace on the running exchange: 4 teams, 200 trades.
    {
        traders.done = traders.refused = traders.failed = 0;
        constexpr int kTraced = 200, kTeams = 4;
        const std::map<QString, int> syncs = TracedSyncs(exchange.processId(), dir.path(), [&] {
            int sent = 0;
            traders.answered = [&](int team) {
                if (sent < kTraced) {
                    ++sent;
                    traders.Send(team);
                }
            };
            for (int team = 0; team < kTeams; ++team, ++sent)
                traders.Send(team);
            Pump(20000, [&] { return sent >= kTraced && !traders.AnyWaiting(); });
            traders.answered = nullptr;
        });
        if (syncs.empty() || traders.done == 0) {
            // Where strace cannot attach, the count read from the code: the ledger's record and its settling are
            // two commits, each syncing the WAL once (synchronous=FULL), and the team file and rfefsfbir one each.
            std::printf("%-62s %10s\n", "exchange: file syncs per trade (strace could not attach)", "4 by the code");
        } else {
            int total = 0, wal = 0, ledger = 0;
            for (const auto& [what, count] : syncs) {
                total += count;
                wal += what.endsWith(QStringLiteral("ledger's WAL")) ? count : 0;
                ledger += what.endsWith(QStringLiteral(" ledger")) ? count : 0;
            }
            std::snprintf(label, sizeof label, "exchange: file syncs per trade, by strace (%d trades)", traders.done);
            std::printf("%-62s %10.2f\n", label, static_cast<double>(total) / traders.done);
            for (const auto& [what, count] : syncs) {
                std::snprintf(label, sizeof label, "  %s", what.toLocal8Bit().constData());
                std::printf("%-62s %10.2f\n", label, static_cast<double>(count) / traders.done);
            }
            // In WAL mode with synchronous=FULL each commit syncs the WAL once; a checkpoint syncs it and the ledger.
            std::printf("%-62s %10.2f\n", "exchange: ledger commits per trade (WAL syncs less checkpoints)",
                        static_cast<double>(wal - ledger) / traders.done);
        }
    }
    endExchange();
    endGame();
    return met;
}

// Team files as the stations read them, written as raw bytes for speed: the password record and money at
// position 10.
bool MakeTeamFiles(const QString& folder, int count) {
    QDir().mkpath(folder);
    QByteArray bytes(static_cast<qsizetype>(TeamFile::kBytes), '\0');
    bytes[0] = 8; // a text record, its length, its bytes
    bytes[2] = 5;
    std::memcpy(bytes.data() + 4, "12345", 5);
    const double money = 1000.0;
    std::memcpy(bytes.data() + 9, &money, sizeof money);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/team%1").arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// A game laid out for the programs themselves, with their settings in a home folder of its own.
struct ProgramGame {
    QTemporaryDir dir;
    QString work;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    explicit ProgramGame(int teams) {
        work = DemoGame::Create(dir.path());
        const QString config = dir.path() + QStringLiteral("/config");
        QDir().mkpath(config + QStringLiteral("/torvalen"));
        QFile ini(config + QStringLiteral("/torvalen/console.ini"));
        const QByteArray root = QFile::encodeName(dir.path());
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[General]\nDriveZ=" + root + "/z\nDriveC=" + root + "/c\nWorkDir=" + QFile::encodeName(work) +
                      "\nAdminLogin=admin\n") < 0)
            work.clear();
        ini.close();
        if (teams > 0 && !MakeTeamFiles(dir.path() + QStringLiteral("/z/resource/team"), teams))
            work.clear();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("HOME"), dir.path());
    }
};

// Wall seconds of one run of `program` to its end, or -1.
double RunToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return Seconds(Clock::now() - start);
}

#ifdef TORVALEN_XCB_DAMAGE
// The time from a program's start to its first frame, as the X server sees it: every window the program makes is
// followed by the damage extension, and the first drawing into any of them ends the measurement. Seen from outside,
// so the minimal window and the project's programs are measured alike.
class FirstFrame {
public:
    explicit FirstFrame(const QByteArray& display) : display_(display) {
        connection_ = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~FirstFrame() { xcb_disconnect(connection_); }
    bool Ok() const { return ok_; }

    // Seconds to the first frame, or -1 when none came within 20 s.
    double Time(const QString& program, const QStringList& arguments, QProcessEnvironment environment) {
        while (xcb_generic_event_t* old = xcb_poll_for_event(connection_))
            std::free(old);
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        const auto start = Clock::now();
        process.start(program, arguments);
        double seconds = -1;
        while (seconds < 0 && Seconds(Clock::now() - start) < 20.0) {
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&ready, 1, 10);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const auto type = static_cast<std::uint8_t>(event->response_type & 0x7F);
                if (type == XCB_CREATE_NOTIFY) {
                    const auto* made = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                    xcb_damage_create(connection_, xcb_generate_id(connection_), made->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(connection_);
                } else if (type == damageEvent_ && seconds < 0)
                    seconds = Seconds(Clock::now() - start);
                std::free(event);
            }
        }
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        return seconds;
    }

private:
    QByteArray display_;
    xcb_connection_t* connection_ = nullptr;
    std::uint8_t damageEvent_ = 0;
    bool ok_ = false;
};
#endif

void Ratio(const char* figure, double value, double reference, const char* target, double most) {
    const double ratio = value / reference;
    std::printf("%-62s %7.1f ms / %.1f ms = %.2f x (target: %s) %s\n", figure, value * 1000, reference * 1000, ratio,
                target, ratio <= most ? "met" : "MISSED");
}

// The start to the first window of the console and of the monitor, each beside a minimal Qt Widgets window started
// in turn with it, and the monitor and its check with 10 to 100,000 team files; only the console's with
// `consoleOnly`. Both are also put beside the minimal window holding one Cyrillic label, which tells what drawing
// text at all costs: the bare window never reads the font configuration.
bool StartFigures(bool consoleOnly = false) {
    bool met = true;
    const QString minimal = QStringLiteral(TORVALEN_MINIMAL);
#ifdef TORVALEN_XCB_DAMAGE
    const QByteArray display = qgetenv("DISPLAY");
    std::unique_ptr<FirstFrame> frames = display.isEmpty() ? nullptr : std::make_unique<FirstFrame>(display);
    if (!frames || !frames->Ok()) {
        std::printf("%-62s %10s\n", "start to the first window", "not measured: no X server with DAMAGE in DISPLAY");
        frames.reset();
    }
#else
    std::printf("%-62s %10s\n", "start to the first window", "not measured: built without xcb-damage");
#endif
    constexpr int kPairs = 9;
    // One program beside the minimal window, started alternately; medians of each.
    const auto beside = [&](const QString& program, const QStringList& arguments, const ProgramGame& game,
                            int pairs) -> std::pair<double, double> {
#ifdef TORVALEN_XCB_DAMAGE
        std::vector<double> own, floor;
        for (int i = 0; i < pairs; ++i) {
            floor.push_back(frames->Time(minimal, {}, game.environment));
            own.push_back(frames->Time(program, arguments, game.environment));
        }
        if (*std::min_element(own.begin(), own.end()) < 0 || *std::min_element(floor.begin(), floor.end()) < 0)
            return {-1, -1};
        return {Median(own), Median(floor)};
#else
        (void)program, (void)arguments, (void)game, (void)pairs;
        return {-1, -1};
#endif
    };
    const QString console = QStringLiteral(TORVALEN_CONSOLE);
    const QString monitor = QStringLiteral(TORVALEN_MONITOR);
#ifdef TORVALEN_XCB_DAMAGE
    if (frames) {
        ProgramGame game(10);
        if (game.work.isEmpty())
            return false;
        // A first start of each warms the file cache, as the lesson's second start finds it.
        const QStringList withLabel{QStringLiteral("--label")};
        frames->Time(minimal, withLabel, game.environment);
        beside(console, {}, game, 1);
        // The console, the bare window and the labelled one in turn.
        std::vector<double> consoleStarts, bare, labelled;
        for (int i = 0; i < (consoleOnly ? 3 : 1) * kPairs; ++i) {
            bare.push_back(frames->Time(minimal, {}, game.environment));
            labelled.push_back(frames->Time(minimal, withLabel, game.environment));
            consoleStarts.push_back(frames->Time(console, {}, game.environment));
        }
        for (const auto* times : {&consoleStarts, &bare, &labelled})
            if (*std::min_element(times->begin(), times->end()) < 0) {
                std::fprintf(stderr, "a program showed no window within 20 s\n");
                return false;
            }
        const double consoleStart = Median(consoleStarts);
        const double floor1 = Median(bare);
        const double label = Median(labelled);
        Ratio("start to the first window: console / minimal Qt window", consoleStart, floor1, "at most 1.2", 1.2);
        met &= consoleStart / floor1 <= 1.2;
        Ratio("start to the first window: console / minimal window, 1 label", consoleStart, label, "none", 1e9);
        Ratio("  minimal window with 1 Cyrillic label / without", label, floor1, "none", 1e9);
        if (consoleOnly)
            return met;
        frames->Time(monitor, {}, game.environment);
        // The monitor's window is 1000 x 720: the floor of its size too.
        const QStringList itsSize{QStringLiteral("--label"), QStringLiteral("--size"), QStringLiteral("1000x720")};
        std::vector<double> monitorStarts, bare2, labelled2, sized2;
        for (int i = 0; i < kPairs; ++i) {
            bare2.push_back(frames->Time(minimal, {}, game.environment));
            labelled2.push_back(frames->Time(minimal, withLabel, game.environment));
            sized2.push_back(frames->Time(minimal, itsSize, game.environment));
            monitorStarts.push_back(frames->Time(monitor, {}, game.environment));
        }
        for (const auto* times : {&monitorStarts, &bare2, &labelled2, &sized2})
            if (*std::min_element(times->begin(), times->end()) < 0) {
                std::fprintf(stderr, "a program showed no window within 20 s\n");
                return false;
            }
        const double monitorStart = Median(monitorStarts);
        const double floor2 = Median(bare2);
        Ratio("start to the first window: monitor / minimal Qt window", monitorStart, floor2, "at most 1.4", 1.4);
        met &= monitorStart / floor2 <= 1.4;
        Ratio("start to the first window: monitor / minimal window, 1 label", monitorStart, Median(labelled2), "none",
              1e9);
        Ratio("  monitor / minimal window, 1 label, 1000 x 720", monitorStart, Median(sized2), "none", 1e9);
    }
#endif
    if (consoleOnly)
        return met;
    for (const int teams : {10, 1000, 10000, 100000}) {
        ProgramGame game(teams);
        if (game.work.isEmpty()) {
            std::fprintf(stderr, "cannot lay out a game with %d team files\n", teams);
            return false;
        }
        char label[96];
#ifdef TORVALEN_XCB_DAMAGE
        if (frames) {
            beside(monitor, {}, game, 1);
            const auto [start, floor] = beside(monitor, {}, game, teams >= 100000 ? 3 : 5);
            if (start < 0) {
                std::fprintf(stderr, "the monitor showed no window within 20 s with %d team files\n", teams);
                return false;
            }
            std::snprintf(label, sizeof label, "monitor start to its window, %d team files / minimal window", teams);
            if (teams == 10000) {
                Ratio(label, start, floor, "at most 1.5", 1.5);
                met &= start / floor <= 1.5;
            } else if (teams == 100000) {
                Ratio(label, start, floor, "within 3 s", 3.0 / floor);
                met &= start <= 3.0;
            } else
                Ratio(label, start, floor, "none", 1e9);
        }
#endif
        // The check beside one reading of every team file by cat.
        const QString folder = game.dir.path() + QStringLiteral("/z/resource/team");
        std::vector<double> checks, cats;
        for (int i = 0; i < 3; ++i) {
            cats.push_back(RunToEnd(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("find \"$0\" -type f -exec cat {} + >/dev/null"), folder},
                game.environment));
            QProcessEnvironment headless = game.environment;
            headless.remove(QStringLiteral("DISPLAY"));
            checks.push_back(
                RunToEnd(monitor, {QStringLiteral("--check"), QStringLiteral("--workdir"), game.work}, headless));
        }
        if (*std::min_element(checks.begin(), checks.end()) < 0 || *std::min_element(cats.begin(), cats.end()) < 0) {
            std::fprintf(stderr, "the check with %d team files did not end\n", teams);
            return false;
        }
        std::snprintf(label, sizeof label, "monitor --check, %d team files / cat of them", teams);
        const double check = Median(checks);
        if (teams == 100000) {
            Ratio(label, check, Median(cats), "within 2 s", 2.0 / Median(cats));
            met &= check <= 2.0;
        } else
            Ratio(label, check, Median(cats), "none", 1e9);
    }
    return met;
}
} // namespace

int main(int argc, char* argv[]) {
    // The class view as `torvalen-monitor --serve` runs it, without widgets.
    if (argc == 3 && qstrcmp(argv[1], kWeb) == 0) {
        QCoreApplication app(argc, argv);
        return ServeForBench(QString::fromLocal8Bit(argv[2]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kPlay) == 0)
        return Play(QString::fromLocal8Bit(argv[2]));
    // Only the monitor's figures: torvalen-bench --monitor-only
    if (argc == 2 && qstrcmp(argv[1], "--monitor-only") == 0) {
        const bool live = MonitorFigures();
        return IdleFigures() && live ? 0 : 1;
    }
    // Only the start figures: DISPLAY=:N torvalen-bench --start-only
    if (argc == 2 && qstrcmp(argv[1], "--start-only") == 0)
        return StartFigures() ? 0 : 1;
    // Only the console's start, beside both minimal windows, from more starts: DISPLAY=:N torvalen-bench
    // --console-start-only
    if (argc == 2 && qstrcmp(argv[1], "--console-start-only") == 0)
        return StartFigures(true) ? 0 : 1;
    // Only the web figures: torvalen-bench --web-only
    // Only the journal's figures: torvalen-bench --journal-only
    if (argc == 2 && qstrcmp(argv[1], "--journal-only") == 0) {
        const bool syncs = JournalSyncFigures();
        return JournalFigures() && syncs ? 0 : 1;
    }
    if (argc == 2 && qstrcmp(argv[1], "--web-reference-only") == 0)
        return WebReferenceFigures() ? 0 : 1;
    if (argc == 2 && qstrcmp(argv[1], "--web-only") == 0) {
        const bool reference = WebReferenceFigures();
        return WebFigures() && reference ? 0 : 1;
    }
    // Only the exchange's figures: torvalen-bench --exchange-only
    if (argc == 2 && qstrcmp(argv[1], "--exchange-only") == 0)
        return ExchangeFigures() ? 0 : 1;

    // A throw-away demo game with its own hook scripts, run from its working directory.
    QTemporaryDir dir;
    QDir::setCurrent(DemoGame::Create(dir.path()));
    const Drives drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));

    NoHooks noHooks;
    CountingRandom random;
    const auto console = MakeConsole(drives, noHooks, random);
    Form7& form = console->form7();

    bool met = true;

    const double cpuBefore = CpuSeconds();
    const auto wallBefore = Clock::now();
    form.Wait(2.0);
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = Seconds(Clock::now() - wallBefore);
    met &= Line("processor time per second of wall time in a 2 s wait", cpu / wall, "", 0.01);

    std::vector<double> overshoot;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        form.Wait(0.005);
        overshoot.push_back((Seconds(Clock::now() - start) - 0.005) * 1000.0);
    }
    std::sort(overshoot.begin(), overshoot.end());
    met &= Line("median overshoot of 200 waits of 5 ms", overshoot[100], "ms", 1.0);
    std::printf("%-62s %10.4f ms\n", "  worst overshoot of the 200", overshoot.back());

    const Runs bare = WholeRuns(form, random);
    std::printf("%-62s %10.0f\n", "draw attempts in a whole run at half-interval 0 (median of 5)",
                Median(bare.attempts));
    met &= Line("whole run, no hook scripts / (attempts x 5 ms), median of 5", Median(bare.ratios), "", 1.2);

    ProcessHookStarter hooks(drives);
    CountingHooks counted(hooks);
    CountingRandom hookRandom;
    const auto hookConsole = MakeConsole(drives, counted, hookRandom);
    const Runs real = WholeRuns(hookConsole->form7(), hookRandom);
    met &= Line("whole run, demo hook scripts / (attempts x 5 ms), median of 5", Median(real.ratios), "", 1.15);
    // Each demo script notes its start in the demo log: they all really ran.
    const QString log = dir.path() + QStringLiteral("/hooks.log");
    int logged = 0;
    for (int i = 0; i < 100 && logged < counted.started; ++i) {
        hookConsole->form7().Wait(0.05);
        QFile file(log);
        logged = file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
    }
    std::printf("%-62s %10d of %d started\n", "  demo hook scripts that noted their start", logged, counted.started);
    if (logged != counted.started)
        met = false;

    // One start of a script that does nothing, with a pause after it so that the starts do not pile up.
    const QString trivial = QStringLiteral("c:\\sobyt\\bench.bat");
    {
        QFile script(dir.path() + QStringLiteral("/c/sobyt/bench.bat"));
        if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nexit 0\n") < 0) {
            std::fprintf(stderr, "cannot write %s\n", script.fileName().toLocal8Bit().constData());
            return 1;
        }
    }
    std::vector<double> starts;
    try {
        for (int i = 0; i < kStarts; ++i) {
            const auto start = Clock::now();
            hooks.Start(trivial);
            starts.push_back(Seconds(Clock::now() - start) * 1000.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "%s\n", error.Report().toLocal8Bit().constData());
        return 1;
    }
    std::sort(starts.begin(), starts.end());
    met &= Line("median time of one hook start (300 starts)", starts[starts.size() / 2], "ms", 1.0);
    std::printf("%-62s %10.4f ms\n", "  slowest of the 300", starts.back());

    met &= JournalFigures();
    met &= JournalSyncFigures();
    met &= MonitorFigures();
    met &= IdleFigures();
    met &= StartFigures();
    met &= WebFigures();
    met &= WebReferenceFigures();
    met &= ExchangeFigures();

    if (failures > 0) {
        std::printf("%d failure(s) reported during the runs\n", failures);
        met = false;
    }
    return met ? 0 : 1;
}

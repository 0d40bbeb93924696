// SPDX-License-Identifier: GPL-3.0-or-later
#include "Stations.h"

#include "StationPage.h"
#include "StationState.h"

#include "files/ByteFile.h"
#include "files/GameFacts.h"
#include "files/ResourceKind.h"
#include "files/SlotFile.h"
#include "files/TeamFile.h"
#include "platform/Cp1251.h"
#include "platform/DriveLock.h"
#include "platform/PlatformError.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <future>

namespace {

// 16 random bytes, which travel as 32 hexadecimal digits.
constexpr int kTokenBytes = 16;

Web::Reply Json(unsigned status, const QJsonObject& object, int retryAfter = 0) {
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), retryAfter};
}

// `reason` is a short code for the program and `message` the Russian text for the pupil.
// `retryAfter` is given in seconds and is other than 0 just for the 429 replies.
Web::Reply Refused(unsigned status, const QString& reason, const QString& message, int retryAfter = 0) {
    return Json(status, {{QStringLiteral("reason"), reason}, {QStringLiteral("message"), message}}, retryAfter);
}

// The password record's text of a team file; empty when it holds none.
QByteArray PasswordRecord(const GamePath& path) {
    ByteFile file(path, ByteFile::Mode::ReadOnly);
    QByteArray text = TeamFile::ReadPassword(file).text;
    file.Close();
    return text;
}

// What binds a token to the password it was given for, keyed by the token itself, so that the ledger never holds
// anything a password could be guessed back from.
QByteArray Bound(const QByteArray& token, const QByteArray& record) {
    QByteArray bound(crypto_generichash_BYTES, '\0');
    // The token goes in as the hash's key. 16 bytes is the shortest key crypto_generichash
    // accepts, so kTokenBytes must not be made smaller.
    crypto_generichash(
        reinterpret_cast<unsigned char*>(bound.data()), static_cast<std::size_t>(bound.size()),
        reinterpret_cast<const unsigned char*>(record.constData()), static_cast<unsigned long long>(record.size()),
        reinterpret_cast<const unsigned char*>(token.constData()), static_cast<std::size_t>(token.size()));
    return bound;
}

// Bearer's failures all end in this reply, whether the token is absent, malformed, unknown or no
// longer bound to the team's password.
Web::Reply NoToken() {
    return Refused(401, QStringLiteral("token"), QStringLiteral("Войдите снова: вход команды не найден."));
}

// The ledger is handed this hash and not the token. It takes no key, so the same token always
// gives the same hash and can be looked up by it.
QByteArray Hash(const QByteArray& token) {
    QByteArray hash(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), static_cast<std::size_t>(hash.size()),
                       reinterpret_cast<const unsigned char*>(token.constData()),
                       static_cast<unsigned long long>(token.size()), nullptr, 0);
    return hash;
}

// A JSON number that is a whole number from `low` to `high`.
std::optional<int> Whole(const QJsonValue& value, int low, int high) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The comparison is written so that NaN fails it. The range is settled before the cast below,
    // since converting a double outside int's range is undefined. 3 passes, while 3.5 fails
    // because its floor is 3.
    if (!(number >= low && number <= high) || std::floor(number) != number)
        return std::nullopt;
    return static_cast<int>(number);
}

// A JSON number for a slot: a value JSON cannot hold (NaN, infinity) is null.
QJsonValue Number(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

std::optional<QJsonObject> Body(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An array at the top level is valid JSON but is refused like broken text; an empty body is a
    // parse error too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

Web::Reply Malformed() {
    return Refused(400, QStringLiteral("request"), QStringLiteral("Запрос не понят: ожидается объект JSON."));
}

} // namespace

// One thread that does its tasks one at a time, in the order they were posted. Stations keeps two,
// so that whatever must stay on one thread, such as a ledger's connection, is made, used and
// closed there without locks of its own.
class Stations::Worker {
public:
    Worker() : thread_([this] { Run(); }) {}
    ~Worker() { Stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Returns at once, so whatever the task refers to must still live when its turn comes. The
    // task must not let an exception out: Run does not catch, and an exception leaving a thread's
    // function ends the program.
    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        queued_.notify_one();
    }
    // Runs `task` on the thread and waits for it; what it throws is thrown here.
    void Call(std::function<void()> task) {
        // The packaged task keeps an exception for the future, so it never reaches Run. Capturing
        // `call` by reference is sound because get() does not return before the task has finished.
        // Calling this from the worker's own thread would wait for itself forever.
        std::packaged_task<void()> call(std::move(task));
        std::future<void> done = call.get_future();
        Post([&call] { call(); });
        done.get();
    }
    // Does what was handed over and ends the thread.
    void Stop() {
        // A second call does nothing, so the destructor may follow an explicit Stop.
        if (!thread_.joinable())
            return;
        {
            // Set under the mutex: otherwise the change could fall between the thread's check and
            // its going to sleep, the wake-up would be missed and join() would never return.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_one();
        thread_.join();
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                // Stopping does not end the loop by itself. While tasks remain they are taken as
                // usual, and the thread ends once the queue is empty.
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Run after the lock is released, so that Post never waits for a running task and a
            // task may itself post.
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_; // last: it starts once the rest is made
};

Stations::Stations(const Drives& drives, const QString& workFolder, Web::Limits limits)
    : drives_(drives), writer_(std::make_unique<Worker>()), reader_(std::make_unique<Worker>()),
      server_(StationPage::Assets(), limits),
      feed_(std::make_unique<StationFeed>(drives, workFolder, server_, [this] { return paused_.load(); })) {
    const QString ledgerPath = workFolder + QLatin1Char('/') + GameFacts::kExchangeLedgerFile;
    try {
        // The exchange and the ledger are made on the writer's thread, where they are later used
        // and closed. Call waits and passes on what was thrown, so a failure here fails the
        // constructor.
        writer_->Call([&] {
            exchange_ = std::make_unique<Exchange>(drives, workFolder);
            ledger_ = std::make_unique<TradeLedger>(ledgerPath);
            // libsodium must be initialised before the hashes and random bytes below are used. A
            // negative result alone is failure; 1 means it was initialised already.
            if (sodium_init() < 0)
                throw PlatformError(EIO, QStringLiteral("библиотека libsodium не запускается"));
            // Done before the first count and before the /api/ handler is set, so no request is
            // answered ahead of it.
            exchange_->Recover();
            Recount();
        });
        // A second connection to the same ledger, opened on the reader's thread for /api/me.
        reader_->Call([&] { looks_ = std::make_unique<TradeLedger>(ledgerPath); });
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the connections
        // are closed on their own threads here. Members not made yet are null, and resetting them
        // does nothing.
        Finish();
        throw;
    }
    // Set last, once both ledgers exist, because Answer uses them without testing for null.
    server_.Handle(
        "/api/", [this](const Web::Request& request, const Web::Respond& respond) { Answer(request, respond); },
        kBodyBytes);
}

Stations::~Stations() {
    // The server goes first, then the workers its requests are posted to.
    Stop();
    Finish();
}

bool Stations::Start(const Web::Endpoint& endpoint, QString* why) {
    // The feed publishes its first state before the server starts, so there is a state to give
    // from the beginning. If the server does not start, the feed is stopped again and `why` is
    // left to the caller.
    feed_->Start();
    if (server_.Start(endpoint, why))
        return true;
    feed_->Stop();
    return false;
}

void Stations::Stop() {
    server_.Stop();
    feed_->Stop();
}

// The lock is asked afresh at each call, while the teams and the trade count are copies kept under
// seenMutex_. No ledger connection is touched, so the caller need not be on a worker's thread.
Stations::Overview Stations::Look() const {
    Overview overview;
    overview.open = DriveLock::Holder(drives_.File(GameFacts::kGameLockFile), DriveLock::Range::Game).has_value();
    overview.paused = paused_.load();
    std::lock_guard lock(seenMutex_);
    overview.teams = seenTeams_;
    overview.trades = seenTrades_;
    return overview;
}

void Stations::Pause(bool paused) {
    // Stored before the poke, so that the look it causes already finds the new value.
    paused_.store(paused);
    feed_->Poke();
}

void Stations::Recount() {
    // Runs on the writer's thread, as ledger_ belongs to it. The ledger is read before the mutex
    // is taken, so Look never waits for a query. After this first count, Answer adds each trade
    // itself.
    const qint64 trades = ledger_->DoneCount();
    {
        std::lock_guard lock(seenMutex_);
        seenTrades_ = trades;
    }
    RecountTeams();
}

void Stations::RecountTeams() {
    QStringList teams = ledger_->TokenTeams();
    std::lock_guard lock(seenMutex_);
    seenTeams_ = std::move(teams);
}

void Stations::Finish() {
    // The reader first: it may hand the writer a token to drop.
    reader_->Post([this] { looks_.reset(); });
    // Stop does the queued tasks first, so the ledger is closed by the thread that opened it and
    // after the last look already waiting.
    reader_->Stop();
    writer_->Post([this] {
        exchange_.reset();
        ledger_.reset();
    });
    writer_->Stop();
}

void Stations::Answer(const Web::Request& request, const Web::Respond& respond) {
    // `ledger` marks the routes that need a ledger connection and so must run on a worker's
    // thread.
    struct Route {
        const char* path;
        const char* method;
        bool ledger;
    };
    static constexpr Route kRoutes[] = {
        {"/api/teams", "GET", false},  {"/api/login", "POST", true},  {"/api/me", "GET", true},
        {"/api/trade", "POST", true},  {"/api/market", "GET", false}, {"/api/ranking", "GET", false},
        {"/api/logout", "POST", true},
    };
    const auto route =
        std::find_if(std::begin(kRoutes), std::end(kRoutes), [&](const Route& r) { return request.path == r.path; });
    // An unknown path is 404 and a known one called with the wrong method is 405: GET /api/trade
    // gives 405.
    if (route == std::end(kRoutes))
        return respond(Refused(404, QStringLiteral("path"), QStringLiteral("Такого адреса у биржи нет.")));
    if (request.method != route->method)
        return respond(Refused(405, QStringLiteral("method"), QStringLiteral("Этот адрес так не вызывают.")));
    const std::string path = route->path;
    // The reads never wait behind a trade: the files alone at once, a team's own look on the reader's thread.
    if (!route->ledger)
        return respond(Routed(path, request, nullptr));
    // The request and the responder are captured by value, because Answer has returned by the time
    // the task runs.
    if (path == "/api/me")
        return reader_->Post([this, path, request, respond] { respond(Routed(path, request, looks_.get())); });
    // Logins, logouts and trades run here one after another. That order also guards the lists of
    // failed logins, which have no mutex and are used by Login alone.
    writer_->Post([this, path, request, respond] {
        Web::Reply reply = Routed(path, request, ledger_.get());
        // Worked out before the reply is moved into respond, since it is needed again after that.
        const bool traded = path == "/api/trade" && reply.status == 200;
        const bool loggedInOrOut = (path == "/api/login" || path == "/api/logout") && reply.status == 200;
        // The window's figures are right by the time the station has its answer.
        if (loggedInOrOut) {
            // The login or logout is already done, so a failed recount must neither change its
            // reply nor escape into the worker's loop.
            try {
                RecountTeams();
            } catch (const PlatformError&) {
                // The window's list waits for the next login that reads it.
            }
        }
        if (traded) {
            std::lock_guard lock(seenMutex_);
            ++seenTrades_;
        }
        respond(std::move(reply));
        // The other stations learn of the quantity it moved at once, not at the next look at the files' times.
        if (traded)
            feed_->Poke();
    });
}

// Turns a path into its reply. The three routes served from files return before `ledger` is
// dereferenced, so Answer may pass null for them. A PlatformError from any route becomes a 503
// here.
Web::Reply Stations::Routed(const std::string& path, const Web::Request& request, TradeLedger* ledger) {
    try {
        if (path == "/api/teams")
            return Teams();
        if (path == "/api/market")
            return Market();
        if (path == "/api/ranking")
            return Ranking();
        if (path == "/api/login")
            return Login(request);
        // From here on a token is required. Login returned earlier, as it is what gives one.
        QByteArray hash;
        const std::optional<QString> team = Bearer(request, *ledger, &hash);
        if (!team)
            return NoToken();
        if (path == "/api/me")
            return Me(*team, *ledger);
        if (path == "/api/trade")
            return Trade(*team, request);
        // What remains is logout. It comes on the writer's thread alone, so the writer's own
        // ledger is used.
        ledger_->DropToken(hash);
        return Json(200, {});
    } catch (const PlatformError& error) {
        return Refused(503, QStringLiteral("files"),
                       QStringLiteral("Биржа не может прочесть или записать данные: %1").arg(error.Report()));
    }
}

std::optional<QString> Stations::Bearer(const Web::Request& request, TradeLedger& ledger, QByteArray* hash) {
    static const std::string kScheme = "Bearer ";
    const std::string& header = request.authorization;
    // The length is fixed: 7 characters of scheme and 32 digits make 39. Anything else is refused
    // before a hash is computed or the ledger asked.
    if (header.size() != kScheme.size() + 2 * kTokenBytes || header.compare(0, kScheme.size(), kScheme) != 0)
        return std::nullopt;
    const std::string hex = header.substr(kScheme.size());
    // fromHex skips characters that are not digits instead of failing, so they must be refused
    // here. Lower case alone is accepted, which is what Login's toHex produces.
    if (!std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    const QByteArray token = QByteArray::fromHex(QByteArray::fromStdString(hex));
    const QByteArray kept = Hash(token);
    const std::optional<TradeLedger::Token> login = ledger.TokenOf(kept);
    if (!login)
        return std::nullopt;
    // A team whose file is gone (the console's reset), or registered again with another password, is logged out:
    // the token was given for the password its file held then.
    const GamePath path = drives_.File(GameFacts::kTeamFolder + QLatin1Char('\\') + login->team);
    // The order matters: the password is read only if the file exists, and the stored value's
    // length is checked before sodium_memcmp reads that many bytes from it.
    const bool same = QFileInfo(path.Full()).isFile() && login->bound.size() == crypto_generichash_BYTES &&
                      sodium_memcmp(Bound(token, PasswordRecord(path)).constData(), login->bound.constData(),
                                    crypto_generichash_BYTES) == 0;
    if (!same) {
        // Dropped at once on whichever connection found it, so that a look that follows never finds it again.
        ledger.DropToken(kept);
        // RecountTeams reads ledger_, which belongs to the writer's thread. Called with the
        // reader's connection, this must hand the recount over instead of doing it here.
        if (&ledger == ledger_.get())
            RecountTeams();
        else
            writer_->Post([this] {
                try {
                    RecountTeams();
                } catch (const PlatformError&) {
                    // The window's list waits for the next login that reads it.
                }
            });
        return std::nullopt;
    }
    // Filled in on success alone; logout needs it to name the token to drop.
    if (hash)
        *hash = kept;
    return login->team;
}

// Seconds until another try is allowed, or 0 when one is allowed now. The oldest failures stand in
// front, so dropping from there leaves those inside the window. `allowed` must be at least 1, or
// front() could be called on an empty list.
int Stations::Wait(std::deque<std::chrono::steady_clock::time_point>& failures, int allowed) {
    const auto at = now();
    while (!failures.empty() && at - failures.front() >= kWindow)
        failures.pop_front();
    if (static_cast<int>(failures.size()) < allowed)
        return 0;
    const auto left = kWindow - (at - failures.front());
    // Rounded up, so that the wait told is not too short: 14.2 seconds left are told as 15. It is
    // at least 1, because callers read 0 as no wait.
    return static_cast<int>(std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(left).count()));
}

Web::Reply Stations::Teams() {
    QJsonArray names;
    // Asked without a token, so the names alone are given and nothing of what the teams hold.
    for (const TeamFile::Entry& entry : TeamFile::List(drives_))
        names.append(entry.name);
    return Json(200, {{QStringLiteral("teams"), names}});
}

Web::Reply Stations::Login(const Web::Request& request) {
    const std::optional<QJsonObject> body = Body(request.body);
    // Reading a missing key gives an undefined value, which is not a string, so absent fields are
    // refused here too.
    if (!body || !(*body)[QStringLiteral("team")].isString() || !(*body)[QStringLiteral("password")].isString())
        return Refused(400, QStringLiteral("request"),
                       QStringLiteral("Запрос не понят: ожидается {\"team\": имя, \"password\": пароль}."));
    const QString team = (*body)[QStringLiteral("team")].toString();
    const QString password = (*body)[QStringLiteral("password")].toString();

    // One address past its failures is refused only what fails: the right password of a team still logs in, so that
    // one pupil's wrong tries never lock out a class behind the same address. Each team's own limit still holds.
    auto& fromAddress = addressFailures_[request.peer];
    // Measured before this try is counted. Were the limit 10, the tenth failure would still be
    // answered 401 and the eleventh 429.
    const int addressWait = Wait(fromAddress, kAddressFailures);
    const auto failed = [&](const QString& message) {
        fromAddress.push_back(now());
        if (addressWait == 0)
            return Refused(401, QStringLiteral("login"), message);
        return Refused(
            429, QStringLiteral("wait"),
            QStringLiteral("Слишком много неудачных входов с этого компьютера. Подождите %1 с.").arg(addressWait),
            addressWait);
    };
    // The name is checked before it makes a path: a name the rule refuses is no team at all.
    const bool named = TeamFile::NameAllowed(team);
    const GamePath path = named ? drives_.File(GameFacts::kTeamFolder + QLatin1Char('\\') + team) : GamePath();
    // An address past its limit also ends here or at the password check, through `failed`, so a
    // wrong team name counts against the address but against no team.
    if (!named || !QFileInfo(path.Full()).isFile())
        return failed(QStringLiteral("Нет команды «%1».").arg(team));
    // Taken only after the team's file is known to exist, so invented names add no entries to the
    // map.
    auto& forTeam = teamFailures_[team];
    // Refused before the password is read and without counting another failure. The list therefore
    // never grows past kTeamFailures, and the wait ends when its oldest failure leaves the window.
    if (const int wait = Wait(forTeam, kTeamFailures))
        return Refused(
            429, QStringLiteral("wait"),
            QStringLiteral("Слишком много неверных паролей команды «%1». Подождите %2 с.").arg(team).arg(wait), wait);

    const QByteArray record = PasswordRecord(path);
    if (record.isEmpty())
        return Refused(403, QStringLiteral("empty"),
                       QStringLiteral("У команды «%1» пустой пароль: с ним войти нельзя, за неё мог бы торговать "
                                      "любой. Попросите учителя зарегистрировать команду с паролем.")
                           .arg(team));
    // Both sides padded to the record's most, so that the comparison takes the same time whatever was typed.
    const std::optional<QByteArray> typed = Cp1251::Encode(password);
    // Both start as zeros, so the unused tail of each is equal and the whole length can be
    // compared.
    std::array<unsigned char, TeamFile::kMaxPasswordBytes> typedBytes{}, keptBytes{};
    const bool fits = typed && !typed->isEmpty() && typed->size() <= TeamFile::kMaxPasswordBytes &&
                      record.size() <= TeamFile::kMaxPasswordBytes;
    // A password that cannot be encoded or is too long is not copied, which would overrun the
    // array. The comparison still runs, on zeros, and `fits` refuses the login afterwards.
    if (fits)
        std::memcpy(typedBytes.data(), typed->constData(), static_cast<std::size_t>(typed->size()));
    std::memcpy(keptBytes.data(), record.constData(),
                static_cast<std::size_t>(std::min<qsizetype>(record.size(), TeamFile::kMaxPasswordBytes)));
    const bool same = sodium_memcmp(typedBytes.data(), keptBytes.data(), typedBytes.size()) == 0;
    // The lengths are compared as well, because zero padding makes a password and the same
    // password followed by a zero byte look alike. `fits` is tested first, since `typed` may hold
    // nothing.
    if (!fits || !same || typed->size() != record.size()) {
        // A wrong password counts twice: here for the team, and in `failed` for the address.
        forTeam.push_back(now());
        return failed(QStringLiteral("Неверный пароль команды «%1».").arg(team));
    }

    QByteArray token(kTokenBytes, '\0');
    randombytes_buf(token.data(), static_cast<std::size_t>(token.size()));
    // The ledger gets the token's hash and the bound value; the token itself goes to the station
    // alone. It is kept before the reply is made, so a failed write gives out no token.
    ledger_->KeepToken(Hash(token), team, Bound(token, record));
    return Json(200, {{QStringLiteral("token"), QString::fromLatin1(token.toHex())}});
}

namespace {

// Goes through the same Rank and Ordered as the stream, so both follow one rule, but reads the
// team files anew at each call.
std::vector<Ranking::Standing> Standings(const Drives& drives, const MarketTables& board) {
    return StationState::Ordered(StationState::Rank(TeamFile::List(drives), board.price));
}

// The same two words that Trade accepts as "side".
QString SideName(TradeRules::Side side) {
    return side == TradeRules::Side::Buy ? QStringLiteral("buy") : QStringLiteral("sell");
}

} // namespace

Web::Reply Stations::Me(const QString& team, TradeLedger& ledger) {
    const MarketTables board = ReadTradingTables(drives_);
    const TeamFile::Entry entry = TeamFile::Read(drives_, team);
    // Thrown rather than shown as empty holdings; Routed turns it into the 503 reply.
    if (!entry.problem.isEmpty())
        throw PlatformError(EIO, entry.problem);
    QJsonArray goods;
    // The array starts with good 1, so good g stands at index g - 1. Money is slot 0 and is sent
    // on its own.
    for (int g = Index(kFirstGood); g <= Index(kLastGood); ++g)
        goods.append(Number(entry.quantities[static_cast<std::size_t>(g)]));
    // What goes out if the ranking does not list the team: place 0, meaning none, and a worth of
    // null.
    int place = 0;
    double worth = std::nan("");
    for (const Ranking::Standing& standing : Standings(drives_, board))
        if (standing.team == team) {
            place = standing.place;
            worth = standing.worth;
        }
    QJsonArray trades;
    for (const TradeLedger::Entry& trade : ledger.Done(team))
        trades.append(QJsonObject{{QStringLiteral("good"), trade.good},
                                  {QStringLiteral("side"), SideName(trade.side)},
                                  {QStringLiteral("quantity"), trade.quantity},
                                  {QStringLiteral("price"), Number(trade.price)}});
    return Json(200, {{QStringLiteral("team"), team},
                      {QStringLiteral("money"), Number(entry.quantities[0])},
                      {QStringLiteral("goods"), goods},
                      {QStringLiteral("worth"), Number(worth)},
                      {QStringLiteral("place"), place},
                      {QStringLiteral("trades"), trades}});
}

Web::Reply Stations::Trade(const QString& team, const Web::Request& request) {
    const std::optional<QJsonObject> body = Body(request.body);
    if (!body)
        return Malformed();
    // A missing field, a string, 2.5 and 17 are all refused here.
    const std::optional<int> good = Whole((*body)[QStringLiteral("good")], 1, 16);
    if (!good)
        return Refused(400, TradeRules::kGood, QStringLiteral("Нет такого товара: номер товара — от 1 до 16."));
    const QJsonValue side = (*body)[QStringLiteral("side")];
    // Compared as JSON values, so a missing field or one of another type is refused together with
    // unknown words.
    if (side != QJsonValue(QStringLiteral("buy")) && side != QJsonValue(QStringLiteral("sell")))
        return Refused(400, QStringLiteral("side"), QStringLiteral("Сделка — покупка (buy) или продажа (sell)."));
    const QJsonValue quantity = (*body)[QStringLiteral("quantity")];
    // Only the type is checked here. The number goes on to the exchange as a double, so a fraction
    // or a huge value is neither rounded nor cast on the way.
    if (!quantity.isDouble())
        return Refused(400, TradeRules::kQuantity, QStringLiteral("Количество — целое число от 1 до 1 000 000."));

    // Looked at on the writer's thread just before the trade, so a request that was already queued
    // when the teacher paused is refused as well.
    if (paused_.load())
        return Refused(409, TradeRules::kClosed,
                       QStringLiteral("Торги приостановлены учителем. Дождитесь, когда их возобновят."));

    TradeRules::Ask ask;
    ask.good = *good;
    ask.side = side.toString() == QStringLiteral("buy") ? TradeRules::Side::Buy : TradeRules::Side::Sell;
    ask.quantity = quantity.toDouble();
    const TradeRules::Verdict verdict = exchange_->Trade(team, ask);
    // A refusal is an ordinary answer, 409 with the exchange's own reason and text. Answer counts
    // a trade and pokes the feed on status 200 alone, so it does neither for this.
    if (verdict.refusal)
        return Refused(409, verdict.refusal->reason, verdict.refusal->message);
    return Json(200, {{QStringLiteral("good"), ask.good},
                      {QStringLiteral("side"), SideName(ask.side)},
                      {QStringLiteral("quantity"), ask.quantity},
                      {QStringLiteral("price"), verdict.price},
                      {QStringLiteral("money"), Number(verdict.after.money)},
                      {QStringLiteral("holding"), Number(verdict.after.holding)},
                      {QStringLiteral("stock"), Number(verdict.after.stock)}});
}

Web::Reply Stations::Market() {
    const MarketTables board = ReadTradingTables(drives_);
    // Asked of the lock at each request, without a ledger, which lets Answer reply to this route
    // directly.
    const bool open = DriveLock::Holder(drives_.File(GameFacts::kGameLockFile), DriveLock::Range::Game).has_value();
    QJsonArray goods;
    for (int g = Index(kFirstGood); g <= Index(kLastGood); ++g)
        goods.append(QJsonObject{{QStringLiteral("good"), g},
                                 {QStringLiteral("name"), ResourceName(Resource(g))},
                                 {QStringLiteral("price"), Number(board.price[static_cast<std::size_t>(g)])},
                                 {QStringLiteral("quantity"), Number(board.quantity[static_cast<std::size_t>(g)])}});
    return Json(200, {{QStringLiteral("open"), open}, {QStringLiteral("goods"), goods}});
}

Web::Reply Stations::Ranking() {
    QJsonArray teams;
    // Prices and team files are read for this call rather than taken from the feed's last state,
    // so the order can be newer than the one last streamed.
    for (const Ranking::Standing& standing : Standings(drives_, ReadTradingTables(drives_)))
        teams.append(QJsonObject{{QStringLiteral("team"), standing.team},
                                 {QStringLiteral("worth"), Number(standing.worth)},
                                 {QStringLiteral("place"), standing.place}});
    return Json(200, {{QStringLiteral("teams"), teams}});
}

bool Stations::UseTls(Web::Tls tls, QString* why) {
    return server_.UseTls(std::move(tls), why);
}

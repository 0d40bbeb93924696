// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The teams' stations' JSON interface over the web server: the teams to log in with, the login, a team's own
// holdings, its trades through the exchange, the market and the ranking. A login gives a random token that the
// station sends as "Authorization: Bearer"; only its hash is kept, in the exchange's ledger, so that a station goes
// on after a restart. A token serves only its own team: no route takes a team's name but the login.
//
// The ledger's connections and every trade live on one thread of their own, as Qt's SQL allows a connection only on
// the thread that opened it; a request that needs them is handed to it and answered from it, so that the server's
// thread never waits for a trade. The teams, the market and the ranking read the game files alone, at once.

#include "exchange/Exchange.h"
#include "exchange/StationFeed.h"
#include "exchange/TradeLedger.h"
#include "platform/Drives.h"
#include "web/WebServer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class Stations {
public:
    static constexpr std::size_t kBodyBytes = 1024;
    static constexpr int kTeamFailures = 5;     // wrong passwords for one team within the window
    static constexpr int kAddressFailures = 30; // failed logins from one address within the window
    static constexpr std::chrono::seconds kWindow{60};

    // Opens the exchange (its ledger beside the journal in `workFolder`) and finishes or undoes what a kill left.
    // Throws PlatformError as Exchange does.
    Stations(const Drives& drives, const QString& workFolder, Web::Limits limits = {});
    ~Stations();
    Stations(const Stations&) = delete;
    Stations& operator=(const Stations&) = delete;

    bool Start(const Web::Endpoint& endpoint, QString* why);
    // Before Start: HTTPS with the school's certificate and key (WebServer::UseTls).
    bool UseTls(Web::Tls tls, QString* why);
    void Stop();
    quint16 Port() const { return server_.Port(); }
    QString Address() const { return server_.Address(); }

    // One request of the interface, answered through `respond`: at once when it reads the files alone, or from the
    // ledger's thread. Any thread.
    void Answer(const Web::Request& request, const Web::Respond& respond);

    // What the exchange's window shows. Any thread; never waits for a trade.
    struct Overview {
        bool open = false;   // a console plays a game on the drive
        bool paused = false; // the teacher paused trading
        QStringList teams;   // the teams logged in
        qint64 trades = 0;   // trades done since the ledger was made
    };
    Overview Look() const;
    // The teacher's pause: while paused every trade is refused as closed, and the stations are told at once. Any
    // thread.
    void Pause(bool paused);
    bool Paused() const { return paused_.load(); }

    // The clock the login limits count by; a test moves it.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };

private:
    Web::Reply Teams();
    Web::Reply Login(const Web::Request& request);
    Web::Reply Me(const QString& team, TradeLedger& ledger);
    Web::Reply Trade(const QString& team, const Web::Request& request);
    Web::Reply Market();
    Web::Reply Ranking();
    // The team the request's token serves, told by `ledger` (the writer's or the reader's); none when it has no
    // valid token.
    std::optional<QString> Bearer(const Web::Request& request, TradeLedger& ledger, QByteArray* hash = nullptr);
    // Seconds to wait before `failures` allow another try; 0 when they do.
    int Wait(std::deque<std::chrono::steady_clock::time_point>& failures, int allowed);
    // The answer of `route`, or 503 when the files fail it; `ledger` the thread's own, null for the files alone.
    Web::Reply Routed(const std::string& path, const Web::Request& request, TradeLedger* ledger);
    // Destroys the ledgers on their threads and ends them.
    void Finish();
    // Reads the logged-in teams and the trades' count from the ledger for Look(), at the start; then a trade counts
    // itself and a login or logout reads the teams again. On the ledger's thread.
    void Recount();
    void RecountTeams();

    Drives drives_;
    // A thread of its own and the tasks handed to it, done one at a time in order.
    class Worker;
    std::unique_ptr<Worker> writer_; // the trades, the logins and the logouts
    std::unique_ptr<Worker> reader_; // a team's own look, which never waits for a trade's sync
    // Made, used and destroyed on writer_ only.
    std::unique_ptr<Exchange> exchange_;
    std::unique_ptr<TradeLedger> ledger_; // the same file as the exchange's: the tokens
    // Made, used and destroyed on reader_ only: the ledger's write-ahead log lets it read while a trade writes.
    std::unique_ptr<TradeLedger> looks_;
    std::map<QString, std::deque<std::chrono::steady_clock::time_point>> teamFailures_;
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> addressFailures_;
    std::atomic<bool> paused_{false};
    mutable std::mutex seenMutex_;
    QStringList seenTeams_;
    qint64 seenTrades_ = 0;
    Web::WebServer server_;
    std::unique_ptr<StationFeed> feed_; // publishes to server_: made after it, gone before it
};

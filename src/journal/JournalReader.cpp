// SPDX-License-Identifier: GPL-3.0-or-later
#include "JournalReader.h"

#include "SqliteJournal.h"

#include <QFileInfo>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <cerrno>
#include <limits>
#ifndef _WIN32
#include <csignal>
#endif

namespace JournalRead {

namespace {

QDateTime Time(const QVariant& value) {
    return value.isNull() ? QDateTime() : QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

double Real(const QVariant& value) {
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

// One read-only connection, gone with the object.
class Connection {
public:
    explicit Connection(const QString& path) : name_(QStringLiteral("journal-read-") + QUuid::createUuid().toString()) {
        const QFileInfo wal(path + QStringLiteral("-wal"));
        const bool recent = HeldByLiveConsole(path) || (wal.exists() && wal.size() > 0);
        // A journal no console writes, whose last records are all in the main file, is read as immutable: no
        // lock and no side file, so an account that cannot write its folder reads it too.
        if (!recent && Open(path, true))
            return;
        if (Open(path, false))
            return;
        // The folder may not take SQLite's side files: the main file alone is still worth reading.
        Open(path, true);
    }
    ~Connection() {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    bool Ok() const { return db_.isOpen(); }
    QString Error() const { return error_; }

    QSqlQuery Query(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw query.lastError().text();
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec())
            throw query.lastError().text();
        return query;
    }

private:
    bool Open(const QString& path, bool immutable) {
        if (db_.isValid()) {
            db_.close();
            db_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
        }
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        if (immutable) {
            QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
            url.setQuery(QStringLiteral("immutable=1"));
            db_.setDatabaseName(url.toString(QUrl::FullyEncoded));
            db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        } else {
            db_.setDatabaseName(path);
            db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        }
        if (!db_.open()) {
            error_ = db_.lastError().text();
            return false;
        }
        try {
            QSqlQuery version = Query(QStringLiteral("PRAGMA user_version"));
            version_ = version.next() ? version.value(0).toInt() : 0;
        } catch (const QString& error) {
            error_ = error;
            db_.close();
            return false;
        }
        return true;
    }

public:
    int Version() const { return version_; }

private:
    QString name_;
    QSqlDatabase db_;
    QString error_;
    int version_ = 0;
};

std::optional<Game> Load(Connection& db, qint64 id, const QString& path) {
    Game game;
    game.id = id;
    QSqlQuery head =
        db.Query(QStringLiteral("SELECT started, final_hook_begun, completed FROM game WHERE id = ?"), {id});
    if (!head.next())
        return std::nullopt;
    game.started = Time(head.value(0));
    game.finalHookBegun = !head.value(1).isNull();
    game.completed = Time(head.value(2));

    QSqlQuery runs =
        db.Query(QStringLiteral("SELECT id, continues, started, ended, half_interval, outcome, continuable, "
                                "failure_number, failure_text FROM run WHERE game = ? ORDER BY id"),
                 {id});
    while (runs.next())
        game.runs.push_back({runs.value(0).toLongLong(), runs.value(1).toLongLong(), Time(runs.value(2)),
                             Time(runs.value(3)), runs.value(4).toInt(), runs.value(5).toString(),
                             runs.value(6).toInt() != 0, runs.value(7).toInt(), runs.value(8).toString()});
    if (game.runs.empty())
        return std::nullopt;

    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        const auto i = static_cast<std::size_t>(r);
        game.startMarket.quantity[i] = game.startMarket.price[i] = game.startMarket.elasticity[i] =
            std::numeric_limits<double>::quiet_NaN();
    }
    QSqlQuery market =
        db.Query(QStringLiteral("SELECT good, quantity, price, elasticity FROM run_market WHERE run = ?"),
                 {game.runs.front().id});
    while (market.next()) {
        const int good = market.value(0).toInt();
        if (good < Index(kFirstGood) || good > Index(kLastGood))
            continue;
        const auto i = static_cast<std::size_t>(good);
        game.startMarket.quantity[i] = Real(market.value(1));
        game.startMarket.price[i] = Real(market.value(2));
        game.startMarket.elasticity[i] = Real(market.value(3));
        game.startMarketKnown = true;
    }

    QSqlQuery draws = db.Query(QStringLiteral("SELECT number FROM draw WHERE game = ? ORDER BY slot"), {id});
    while (draws.next())
        game.drawn.push_back(draws.value(0).toInt());

    QSqlQuery events = db.Query(QStringLiteral("SELECT slot, number, place, headline, hook_begun, board_written, "
                                               "market_computed, market_done FROM event WHERE game = ? ORDER BY slot"),
                                {id});
    while (events.next()) {
        Event event;
        event.slot = events.value(0).toInt();
        event.number = events.value(1).toInt();
        event.place = events.value(2).toInt();
        event.headline = events.value(3).toString();
        event.hookBegun = Time(events.value(4));
        event.boardWritten = Time(events.value(5));
        event.marketComputed = Time(events.value(6));
        event.marketDone = Time(events.value(7));
        game.events.push_back(event);
    }
    QSqlQuery steps = db.Query(
        QStringLiteral("SELECT slot, good, quantity_after, price_after FROM market_step WHERE game = ? ORDER BY slot"),
        {id});
    while (steps.next()) {
        const int slot = steps.value(0).toInt();
        const int good = steps.value(1).toInt();
        if (good < Index(kFirstGood) || good > Index(kLastGood))
            continue;
        for (Event& event : game.events)
            if (event.slot == slot && !event.marketDone.isNull()) {
                event.hasMarket = true;
                event.after.quantity[static_cast<std::size_t>(good)] = Real(steps.value(2));
                event.after.price[static_cast<std::size_t>(good)] = Real(steps.value(3));
            }
    }

    const Run& last = game.runs.back();
    if (last.outcome == QStringLiteral("completed")) {
        game.status = Game::Status::Completed;
    } else if (last.outcome.isEmpty() && HeldByLiveConsole(path)) {
        game.status = Game::Status::Running;
    } else {
        game.status = Game::Status::Interrupted;
        game.continuable = last.continuable && last.outcome != QStringLiteral("abandoned") &&
                           last.outcome != QStringLiteral("continued");
    }
    return game;
}

} // namespace

int Game::Performed() const {
    int performed = 0;
    for (const Event& event : events)
        performed += event.boardWritten.isNull() ? 0 : 1;
    return performed;
}

bool HeldByLiveConsole(const QString& path) {
    // Only a plain file is read as a lock: a FIFO there would hold the reader for ever.
    const QFileInfo info(path + QStringLiteral(".lock"));
    if (info.isSymLink() || !info.isFile())
        return false;
    QLockFile lock(path + QStringLiteral(".lock"));
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return false;
    // A console on another computer cannot be asked; its lock counts as live.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
#ifndef _WIN32
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#else
    return pid > 0;
#endif
}

Journal ReadLast(const QString& path) {
    Journal journal;
    journal.present = QFileInfo::exists(path);
    if (!journal.present)
        return journal;
    Connection db(path);
    if (!db.Ok()) {
        journal.problem = db.Error();
        return journal;
    }
    if (db.Version() != SqliteJournal::kSchemaVersion) {
        journal.problem = db.Version() == 0
                              ? QStringLiteral("это не журнал игры")
                              : QStringLiteral("версия схемы %1 не знакома этой программе").arg(db.Version());
        return journal;
    }
    try {
        QSqlQuery games = db.Query(QStringLiteral("SELECT id FROM game ORDER BY id"));
        while (games.next())
            journal.games.push_back(games.value(0).toLongLong());
        if (!journal.games.empty())
            journal.last = Load(db, journal.games.back(), path);
    } catch (const QString& error) {
        journal.problem = error;
    }
    return journal;
}

std::optional<Game> ReadGame(const QString& path, qint64 game, QString* problem) {
    Connection db(path);
    try {
        if (!db.Ok())
            throw db.Error();
        if (db.Version() != SqliteJournal::kSchemaVersion)
            throw QStringLiteral("это не журнал игры этой версии");
        return Load(db, game, path);
    } catch (const QString& error) {
        if (problem)
            *problem = error;
        return std::nullopt;
    }
}

} // namespace JournalRead

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The exchange's write-ahead ledger (exchange.sqlite in the working folder, beside the console's journal and never
// inside it). A trade is committed here, with the slots' values before and after it, before any game file is
// written, and marked settled once the files are synced; so a trade a kill interrupted is found at the next start
// and finished or undone. Values are kept as the slots' own 8 bytes, so that a slot is compared with them exactly.

#include "exchange/TradeRules.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class QThread;

class TradeLedger {
public:
    static constexpr int kVersion = 1;
    // The newest logins kept for one team; an older one serves no more.
    static constexpr int kTokensPerTeam = 32;

    struct Entry {
        qint64 id = 0;
        QString team;
        int good = 0;
        TradeRules::Side side = TradeRules::Side::Buy;
        double quantity = 0;
        double price = 0;
        TradeRules::Slots before;
        TradeRules::Slots after;
    };
    enum class Settled { Done, Undone };

    // Opens `path`, making the ledger when there is none; a file that is a database but not a ledger, or a newer
    // one, is left as it is. Every failure throws PlatformError.
    explicit TradeLedger(QString path);
    ~TradeLedger();
    TradeLedger(const TradeLedger&) = delete;
    TradeLedger& operator=(const TradeLedger&) = delete;

    // Records a trade about to be written, committed and synced; returns its id.
    qint64 Begin(const Entry& entry);
    void Settle(qint64 id, Settled how);
    // The trades begun and never settled, oldest first.
    std::vector<Entry> Unsettled();

    // The trades of `team` that were done, oldest first.
    std::vector<Entry> Done(const QString& team);

    // The stations' logins: a token's hash and its team, so that a station stays logged in across a restart.
    // `bound` ties the token to the password its team's file held at the login.
    struct Token {
        QString team;
        QByteArray bound;
    };
    void KeepToken(const QByteArray& hash, const QString& team, const QByteArray& bound);
    std::optional<Token> TokenOf(const QByteArray& hash);
    void DropToken(const QByteArray& hash);
    // The teams that hold a token, by name; and how many trades were done.
    QStringList TokenTeams();
    qint64 DoneCount();

    const QString& Path() const { return path_; }

    // What a program that only looks (the check) finds in the ledger at `path`: nothing is created or written, and no
    // side file is made where SQLite has none. Never throws: what stops the reading is said in `problem`.
    struct Record {
        Entry entry;
        QDateTime recorded;             // when it was begun
        std::optional<Settled> outcome; // none: never settled
    };
    struct Look {
        bool present = false;       // a file stands at `path`
        QString problem;            // why it cannot be read as a ledger; empty when it was read
        std::vector<Record> trades; // every trade, oldest first
        std::vector<Entry> unsettled;
    };
    static Look LookAt(const QString& path);

private:
    std::vector<Entry> Select(const QString& where, const QVariant& value);
    [[noreturn]] void Fail(const QString& what, const QString& detail) const;
    // Qt's SQL allows a connection only on the thread that opened it.
    void OnItsThread() const;

    QString path_;
    QString name_;
    QSqlDatabase db_;
    QThread* thread_;
};

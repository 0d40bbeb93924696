// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "generator/Market.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Reads the run journal back for a program that only looks (the game monitor, the pre-game check, the debrief):
// the journal is opened read-only, nothing beside it is created, and no lock is taken. A finished game's journal
// can be read from an account that cannot write its folder.
namespace JournalRead {

struct Run {
    qint64 id = 0;
    qint64 continues = 0; // 0: a new game
    QDateTime started;
    QDateTime ended;
    int halfInterval = 0;
    QString outcome; // empty: no word of its end yet
    bool continuable = true;
    int failureNumber = 0;
    QString failureText;
};

struct Event {
    int slot = 0;
    int number = 0;
    int place = 0;
    QString headline;
    QDateTime hookBegun;
    QDateTime boardWritten;
    QDateTime marketComputed;
    QDateTime marketDone;
    bool hasMarket = false; // `after` holds what its market step wrote
    MarketTables after;     // quantity and price of goods 1 to 16 after the step; NaN where not a number
};

struct Game {
    enum class Status {
        Running,     // a live console is playing it
        Completed,   // the end-of-game window was reached
        Interrupted, // stopped before its end
    };

    qint64 id = 0;
    QDateTime started;
    QDateTime completed;
    bool finalHookBegun = false;
    std::vector<Run> runs;     // in order; the last one is the newest
    std::vector<int> drawn;    // the accepted numbers in draw order
    std::vector<Event> events; // in draw order
    MarketTables startMarket;  // what the market files held when the game began (NaN where unknown)
    bool startMarketKnown = false;
    Status status = Status::Interrupted;
    bool continuable = false; // interrupted, and the console can go on with it

    int Performed() const; // events whose headline reached the board
    const Run& Last() const { return runs.back(); }
};

struct Journal {
    bool present = false; // a journal file exists
    QString problem;      // why it could not be read; empty when it could
    std::vector<qint64> games;
    std::optional<Game> last; // the newest game
};

// The journal at `path` and its newest game.
Journal ReadLast(const QString& path);

// One game of the journal (all its runs), or nothing with the reason in `problem`.
std::optional<Game> ReadGame(const QString& path, qint64 game, QString* problem = nullptr);

// True while a live console on this computer holds the journal's lock (it is playing a run).
bool HeldByLiveConsole(const QString& path);

} // namespace JournalRead

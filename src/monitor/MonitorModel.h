// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the game monitor knows of a game at one moment, read from the game's own files and the console's journal
// without changing any of them: every file is opened read-only, a missing one is shown as missing, nothing is
// created and no lock is taken.

#include "exchange/Ranking.h"
#include "files/TeamFile.h"
#include "game/Market.h"
#include "journal/JournalReader.h"
#include "platform/Drives.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class EventCatalogue;

namespace Monitor {

struct Sources {
    Drives drives;
    QString workDir; // the console's working directory: rfefsf, pdadsdw and the journal
    QString JournalPath() const;
};

struct BoardRecord {
    QString text;        // decoded from Windows-1251, the fill of spaces cut off
    bool empty = true;   // 150 zero bytes: no headline yet
    bool newest = false; // the last record that holds a headline
};

struct Board {
    QString problem;      // why it could not be read; empty when it was, or when there is none yet
    bool missing = false; // no board yet: the console creates it with its first headline, so no news yet
    std::array<BoardRecord, 30> records;
};

struct Market {
    QString problem; // the files that could not be read
    MarketTables tables;
};

// How far the game got and how long it will take, from the half-interval and the draw pauses.
struct Progress {
    enum class Stage {
        None,      // no game in the journal
        Starting,  // an event's hook script started, its headline not yet out
        Published, // the headline is on the board, the market moves after a half-interval
        Moved,     // the market moved; a half-interval until the next draw
        Drawing,   // between events: numbers are drawn
        Finished,  // the end of the game
    };
    Stage stage = Stage::None;
    int performed = 0;   // events whose headline reached the board
    int eventsLeft = 0;  // expected events still to come (one number of the draw ends the game unperformed)
    int drawn = 0;       // numbers drawn of 29
    double fraction = 0; // of the whole game, 0 to 1
    std::optional<double> secondsToNextEvent;
    std::optional<double> secondsToEnd;
};

// The estimate for `game` at `now`. Each event takes two half-intervals; each draw attempt waits 5 ms and takes one
// of 30 values, so k numbers left take 30/k attempts on average until a new one comes up.
Progress Estimate(const JournalRead::Game& game, const QDateTime& now);

// A good's result under one event of the catalogue, on today's market.
struct Effect {
    ResourceKind good;
    double quantity;
    double price;
    bool alarming; // zero, negative or not a finite number
};
struct Forecast {
    int number;
    QString headline;
    std::vector<Effect> effects;
    QString failure; // the market step's own refusal (a value that is not finite), when it fails
};
// Each of the catalogue's events applied alone to `market` by the console's own market step, on a copy in memory.
std::vector<Forecast> ForecastCatalogue(const EventCatalogue& catalogue, const MarketTables& market);

struct Snapshot {
    QDateTime taken;
    JournalRead::Journal journal;
    Board board;
    Market market;
    QString teamsProblem;
    QList<TeamFile::Entry> teams;
};

// Whether a console plays on `drives` now: it holds the game's range of the drive's lock file.
bool ConsolePlays(const Drives& drives);
// A game the journal says runs and, when `plays` is given, a console plays (ConsolePlays looked at by the caller).
bool GameRunning(const Snapshot& snapshot, std::optional<bool> plays = std::nullopt);

// Each team's worth at the market's prices and its place, in the order of `teams`. A team whose file could not be
// read, or whose password record covers slots, has no worth and no place.
std::vector<Ranking::Standing> Standings(const QList<TeamFile::Entry>& teams, const MarketTables& market);

// Everything, read afresh.
Snapshot Read(const Sources& sources);
Board ReadBoard(const Drives& drives);
// What every view says while the board holds no headline, or is not there yet.
QString NoNewsText();
Market ReadMarketFiles(const Drives& drives);

// In words for the game master: "Игра идёт", "Игра окончена: проведено 26 событий", "Игра прервана; …". `running`:
// whether a console plays it (a game the journal says runs is interrupted when none does).
QString StatusText(const JournalRead::Journal& journal, bool running = true);
QString StageText(Progress::Stage stage);
// "1 событие", "3 события", "26 событий".
QString EventsText(int count);
QString Duration(double seconds); // "1 ч 05 мин", "4 мин 10 с", "12 с"

} // namespace Monitor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every team's station may see, as the JSON of the stations' stream: whether trading is open and why, the
// exchange's 16 goods with their changes, the news board and the ranking. It names no team's holdings: a browser's
// event stream carries no token, so whatever it carries any pupil can read. A team's own holdings come from
// /api/me alone.
//
// The changes come from the console's journal, read-only, as the monitor's class view has them: since the game
// began against the market the journal recorded at its start, at the last market step against the prices that
// step found.

#include "exchange/Ranking.h"
#include "files/MarketFiles.h"
#include "files/NewsBoard.h"
#include "files/TeamFile.h"
#include "journal/JournalReader.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace StationState {

enum class Trading { Open, Closed, Paused };

// `open`: a console holds the drive's game range; `paused`: the teacher paused trading. The reason is the pupil's,
// in Russian, told from the journal's newest game when trading is closed.
Trading TradingNow(bool open, bool paused);
QString TradingReason(Trading trading, const JournalRead::Journal& journal);

// The teams' places by the one ranking rule; a team whose file could not be read, or whose password record runs
// into its slots, has no worth and no place. In the order of `teams`.
std::vector<Ranking::Standing> Rank(const QList<TeamFile::Entry>& teams,
                                    const std::array<double, kResourceCount>& prices);
// The same, the richest first and the teams without a place last.
std::vector<Ranking::Standing> Ordered(std::vector<Ranking::Standing> standings);

// The per cent from `then` to `now`; nothing when either is not a finite number or `then` is 0.
std::optional<double> Change(double now, double then);

// A good with a price that is not a positive finite number cannot be traded.
bool Suspended(double price);

struct Sources {
    bool open = false;
    bool paused = false;
    MarketSnapshot market;
    NewsBoard::Contents board;
    QList<TeamFile::Entry> teams;
    QString teamsProblem; // the team folder could not be listed
    JournalRead::Journal journal;
};

// The whole state: {"trading", "market", "board", "ranking"}.
QJsonObject StateJson(const Sources& sources);
// The parts of `after` that differ from `before`, as they are now.
QJsonObject StateChange(const QJsonObject& before, const QJsonObject& after);

} // namespace StationState

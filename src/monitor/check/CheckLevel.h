// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PreGameCheck.h"

#include "files/MarketFiles.h"
#include "platform/Drives.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class EventCatalogue;

// The pre-game check is a list of levels (PreGameCheck.cpp), one per file of this folder, run in the order the
// administrator mends what they find. Each level adds its lines and says what it found, so that a later level
// looks only where there is something to look at: no team is read when the team folder is not there.

using Severity = CheckLine::Severity;

class Lines {
public:
    void Ok(const QString& text) { lines.push_back({Severity::Ok, text}); }
    void Warning(const QString& text) { lines.push_back({Severity::Warning, text}); }
    void Error(const QString& text) { lines.push_back({Severity::Error, text}); }
    std::vector<CheckLine> lines;
};

// What the levels found so far, for those after them.
struct CheckState {
    CheckState(const CheckInputs& inputs, const EventCatalogue& events) : in(inputs), catalogue(events) {}

    const CheckInputs& in;
    const EventCatalogue& catalogue;
    bool keysKnown = false;                   // the settings file was read, or there is none: an unset key is unset
    std::optional<QString> z;                 // the folder that stands for z:, when it is there to use
    std::optional<QString> c;                 // the same for c:
    Drives drives;                            // the two of them, an empty path for one that is not
    bool workDir = false;                     // the working folder is there
    bool resourceThere = false;               // z:\resource is a folder
    bool teamsThere = false;                  // and so is its team folder
    std::optional<MarketTables> market;       // the three market files, when every one of them can serve
    std::optional<QDateTime> lastGameStarted; // the journal's newest game, when the journal was read
    bool lastGameRunning = false;             // it is played now
    bool lastGameInterrupted = false;         // it stopped before its end
};

// The levels.
void CheckSettingsFile(CheckState& found, Lines& out); // keysKnown
void CheckDrives(CheckState& found, Lines& out);       // z, c, drives
void CheckAdminLogin(CheckState& found, Lines& out);
void CheckWorkDir(CheckState& found, Lines& out);     // workDir
void CheckGameFolders(CheckState& found, Lines& out); // resourceThere, teamsThere
void CheckWritable(CheckState& found, Lines& out);
void CheckPasswordStore(CheckState& found, Lines& out);
void CheckStartingQuantities(CheckState& found, Lines& out);
void CheckTeams(CheckState& found, Lines& out);
void CheckNewsBoard(CheckState& found, Lines& out);
void CheckMarket(CheckState& found, Lines& out); // market
void CheckHooks(CheckState& found, Lines& out);
void Rehearse(CheckState& found, Lines& out);
void CheckJournal(CheckState& found, Lines& out);
void CheckExchangeLedger(CheckState& found, Lines& out);
void CheckMarketAtStart(CheckState& found, Lines& out);
void CheckOldTeams(CheckState& found, Lines& out);
void CheckFreeSpaceOfWorkDir(CheckState& found, Lines& out);
void CheckFreeSpaceOfSharedDrive(CheckState& found, Lines& out);
void CheckLockReach(CheckState& found, Lines& out);
void CheckRunningGame(CheckState& found, Lines& out);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The classroom exchange's one writer: a team's trade against the exchange's quantities, done wholly or not at all.
// Each trade holds the drive's market range (platform/DriveLock.h), so that it never falls between a market step's
// read of rfefsfbir and its write, and is done only while a console holds the game range. It is recorded in the
// ledger first, then the team file's two slots (money and the good) are written and synced, then the good's slot
// of rfefsfbir; it is settled in the ledger last, and only then answered. Recover() finishes or undoes a trade a
// kill left half-written.

#include "exchange/TradeLedger.h"
#include "exchange/TradeRules.h"
#include "platform/DriveLock.h"
#include "platform/Drives.h"

#include <QString>

#include <functional>
#include <memory>

class Exchange {
public:
    // The moments of a trade after each of its writes, for a test that stops it there as a kill would.
    enum class Step { Recorded, MoneyWritten, HoldingWritten, TeamSynced, StockWritten, MarketSynced, Settled };

    // `workFolder`: the console's working folder, where the ledger lies beside the journal.
    Exchange(const Drives& drives, const QString& workFolder);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // One trade of team `team`. A refusal changes no byte of any game file. A file that cannot be read or written,
    // a team file whose password runs into its slots, or a market range that stays held throws PlatformError.
    TradeRules::Verdict Trade(const QString& team, const TradeRules::Ask& ask);

    // Finishes or undoes every trade the ledger holds unsettled, inside the market range; returns how many. A slot
    // that holds neither the trade's value before nor after it is never written.
    int Recover();

    // Called after each step of a trade; a test throws from it to stop the trade there.
    std::function<void(Step)> fault;

    // How long a trade waits for a market step that holds the market range.
    static constexpr int kMarketPatienceMs = 10000;

private:
    // Holds the market range for as long as the object lives.
    class MarketHold;
    // Recover's work, under a market range already held.
    int RecoverHeld();
    void Reached(Step step);
    GamePath TeamPath(const QString& team) const;
    // Whether the first market step since the kill read good `good`'s quantity as the trade left it (`after`)
    // rather than as it found it (`before`), told from the journal's steps that led to `now`.
    bool StepRead(int good, double before, double after, double now) const;

    Drives drives_;
    QString workFolder_;
    DriveLock lock_;
    std::unique_ptr<TradeLedger> ledger_;
    bool behind_ = false; // a trade failed half way or was left unsettled: recover before the next
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/MarketFiles.h"
#include "files/ResourceKind.h"
#include "platform/PlatformError.h"

#include <array>
#include <optional>
#include <span>

class Drives;

enum class Direction { Raise, Cut };
using enum Direction;

// One step of a world event: the good's exchange quantity moves by `rate` (0.2 for 20 per cent), its price the
// other way by the rate times the good's price elasticity.
struct Adjustment {
    ResourceKind good;
    double rate;
    Direction direction;
};

// The step's failure, which says which value of which good was not a finite number.
class MarketStepError : public PlatformError {
public:
    enum class Value { Quantity, Price };
    MarketStepError(int number, const QString& text, ResourceKind good, Value value)
        : PlatformError(number, text), good_(good), value_(value) {}
    ResourceKind Good() const { return good_; }
    Value Failed() const { return value_; }

private:
    ResourceKind good_;
    Value value_;
};

// One adjustment on the tables in memory. Every product is rounded before the sum or difference it feeds;
// -ffp-contract=off keeps the compiler from fusing them. Throws MarketStepError (EDOM or ERANGE) when the new
// quantity or price is not a finite number, leaving both as they were.
void Adjust(MarketTables& tables, const Adjustment& adjustment);

// Told what the market step does as it goes, for a run that records each part; with `sync`, each market file is on
// the disk itself before the step goes on.
class MarketStepObserver {
public:
    virtual ~MarketStepObserver() = default;
    virtual bool Sync() const { return false; }
    // The new values, before any file is written.
    virtual void Computed(const MarketTables& before, const MarketTables& after) = 0;
    // The quantity file holds them; the price file is next.
    virtual void QuantitiesStored() = 0;
};

// The market step of one event: reload the three tables from z:\resource\rfefsfbir, rfefsfcen and rfefsfel,
// apply `adjustments` in order, store quantities then prices. A failure of the arithmetic writes none of the files.
void ApplyAdjustments(const Drives& drives, MarketTables& tables, std::span<const Adjustment> adjustments,
                      MarketStepObserver* observer = nullptr);

// The step's store on its own: quantities, then prices. For a step whose values were computed before.
void StoreMarket(const Drives& drives, const MarketTables& tables, MarketStepObserver* observer = nullptr);

// The change from `then` to `now` in per cent of `then`: what the stations and the monitor show since the start and
// at the last step. Nothing when either is not a finite number or `then` is 0.
std::optional<double> PercentChange(double now, double then);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/GameFileRead.h"
#include "files/ResourceKind.h"

#include <array>

class Drives;

// Exchange quantity, price and elasticity of each good, index r = 1..16; index 0 (money) is never used.
struct MarketTables {
    std::array<double, kResourceCount> quantity{};
    std::array<double, kResourceCount> price{};
    std::array<double, kResourceCount> elasticity{};
};

// The three tables from z:\resource\rfefsfbir, rfefsfcen and rfefsfel, under the game files' rules (a missing
// file is created empty and reads as zeros).
void LoadMarket(const Drives& drives, MarketTables& tables);
// One table back into its file; with `sync`, the file is on the disk itself when it returns.
void StoreQuantities(const Drives& drives, const MarketTables& tables, bool sync = false);
void StorePrices(const Drives& drives, const MarketTables& tables, bool sync = false);

inline constexpr int kGoodCount = Index(kLastGood) - Index(kFirstGood) + 1;

// One market file as a read-only reading found it, with the values of goods 1 to 16: zero past the end of a
// short file, and all zero when it was not read.
struct MarketFileRead {
    QString path; // as the administrator reads it
    GameFileRead file;
    std::array<double, kGoodCount> values{};

    // Long enough to hold all 16 values; a shorter file read zeros for the last ones.
    bool Whole() const;
};

// What the three market files hold now, for a display, a record or the check: opened read-only, a missing file
// creates nothing, and each file says whether it was read and why not.
struct MarketSnapshot {
    MarketFileRead quantities;
    MarketFileRead prices;
    MarketFileRead elasticities;
    MarketTables tables;  // the values of the files read; zeros where a file was not
    bool complete = true; // all three were read
};
MarketSnapshot ReadMarket(const Drives& drives);
// The quantities and prices read as ReadMarket reads them, for a trade or a station's look: a quantity or price file
// that cannot be read throws PlatformError with its report.
MarketTables ReadTradingTables(const Drives& drives);

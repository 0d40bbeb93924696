// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The game's own numbers and the names of every file the console meets, as the stations and the hook scripts
// know them. Windows paths: Drives turns them into native ones. Everything that counts draws, events or news
// records, or names a game file, takes it from here.
namespace GameFacts {

// The draw: the numbers 1 to kNumbers in random order; 1 to kEvents name world events, the others none.
inline constexpr int kNumbers = 29;
inline constexpr int kEvents = 27;

// The news board: kNewsRecords records of kNewsRecordLength bytes, the first kNewsBytes bytes of its file.
inline constexpr int kNewsRecords = 30;
inline constexpr int kNewsRecordLength = 150;
inline constexpr int kNewsBytes = kNewsRecords * kNewsRecordLength;

// The shared drive. One game is played on it at a time.
inline const QString kSharedDrive = QStringLiteral("z:\\");
inline const QString kResourceFolder = QStringLiteral("z:\\resource");
// The console's own file on the drive, which no station reads: its lock ranges keep one game per drive
// (platform/DriveLock.h).
inline const QString kGameLockFile = QStringLiteral("z:\\resource\\torvalen.lock");
inline const QString kNewsBoardFile = QStringLiteral("z:\\resource\\news");
inline const QString kQuantityFile = QStringLiteral("z:\\resource\\rfefsfbir");
inline const QString kPriceFile = QStringLiteral("z:\\resource\\rfefsfcen");
inline const QString kElasticityFile = QStringLiteral("z:\\resource\\rfefsfel");
// One file per team, named after the team.
inline const QString kTeamFolder = QStringLiteral("z:\\resource\\team");

// The hook scripts: one per world event and one for the end of the game; started, never read.
inline const QString kHookFolder = QStringLiteral("c:\\sobyt");
inline QString EventHookName(int number) {
    return QStringLiteral("ccc%1.bat").arg(number);
}
inline const QString kFinalHookName = QStringLiteral("cccend.bat");
inline QString EventHook(int number) {
    return kHookFolder + QLatin1Char('\\') + EventHookName(number);
}
inline const QString kFinalHook = kHookFolder + QLatin1Char('\\') + kFinalHookName;

// The console's own files in its working directory.
inline const QString kStartingQuantitiesFile = QStringLiteral("rfefsf");
inline const QString kAdminStoreFile = QStringLiteral("pdadsdw");
// The market files' bytes as the game folder was made (or found), one file each by the market file's name, so that
// the next lesson starts from the same market.
inline const QString kStartMarketFolder = QStringLiteral("start-market");
// The classroom exchange's own ledger of trades, beside the journal and never in it (exchange/TradeLedger.h).
inline const QString kExchangeLedgerFile = QStringLiteral("exchange.sqlite");

// The last part of a Windows path: the file's name in its folder.
inline QString NameOf(const QString& windowsPath) {
    return windowsPath.mid(windowsPath.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace GameFacts

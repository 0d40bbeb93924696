// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

// A complete game folder for a classroom: the console's working folder with its starting quantities, a folder
// for the shared drive (resource/, resource/team/ and the three market files holding a starting market) and a
// folder for c: with sobyt/ and the 28 hook scripts. Nothing is ever written over: a file that exists already
// (the exchange's own market files on a mounted share) is left as it is.
namespace NewGame {

struct Good {
    double quantity;
    double price;
    double elasticity;
};

// Goods 1 to 16 in catalogue order: the starting market. Every event of the catalogue, in any order, leaves every
// quantity and price above zero (the pre-game check's rehearsal holds it to that).
extern const std::array<Good, 16> kMarket;
// rfefsf: money, then goods 1 to 16, what every team registered gets.
extern const std::array<double, 17> kStartingQuantities;

struct Options {
    QString folder;            // DIR: made when missing; it must be empty unless `intoExisting`
    QString driveZ;            // an existing folder (a mounted share) for the drive's part; empty: DIR/z
    QString hookLog;           // empty: the hooks do nothing; else each notes its start there (the demo game)
    bool intoExisting = false; // lay the game into a folder that holds something already (tests)
};

// The console's working folder of a game folder DIR, and where the kept starting market lies in it.
QString WorkOf(const QString& folder);

struct Made {
    QString work;         // the console's working folder, DIR/work
    QString driveZ;       // the folder that stands for z:
    QString driveC;       // the folder that stands for c:, DIR/c
    QStringList written;  // every file written, by its path
    QStringList kept;     // files that stood there already and were left as they were
    QStringList folders;  // every folder made, parents first
    QStringList uncopied; // why a market file found there has no kept copy (not a regular file, unreadable)
};

// Makes the game folder. Throws PlatformError with a Russian message: a refusal (DIR not empty, --drive-z not a
// folder), or a file or folder that could not be made, with what the system says; everything this call made is
// then removed again, so that the same command can be run once the fault is mended.
Made Make(const Options& options);

// The settings lines for the made game: DriveZ, DriveC, WorkDir and AdminLogin=admin, quoted where needed.
QByteArray SettingsText(const Made& made);

// Writes `text` as the user's settings file when there is none; false, writing nothing, when one exists. Throws
// PlatformError with a Russian message when it cannot be written; nothing half-written is left.
bool WriteSettingsIfNone(const QByteArray& text);

// What the next lesson did to a game folder.
struct Restored {
    QString driveZ;
    QStringList restored;    // the market files put back, by their paths
    QStringList longer;      // of them, the files longer than their copy: "path: N of M bytes"
    QString board;           // the news board emptied, or empty when there was none to empty
    QStringList ledgerMoved; // "from -> to" for the exchange's ledger and its side files
    int teams = 0;           // team files still in the team folder
};

// Puts the game folder `folder` (one Make made) back for the next class: the three market files to the kept
// starting market, slot by slot in place (a file is never shortened: bytes past the copy's stay), the news board's
// 30 records to zero bytes, and the exchange's ledger moved aside under the day's date. Refused while a console
// plays on the drive or an exchange runs there (the drive lock's game and exchange ranges), and when anything where
// a file should be is not a regular file or cannot be written: then every file is as it was. Throws PlatformError
// with a Russian message. `driveZ` overrides the drive the game folder was made with.
Restored NextLesson(const QString& folder, const QString& driveZ = {});

} // namespace NewGame

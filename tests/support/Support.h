// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/GameFacts.h"
#include "platform/Drives.h"
#include "platform/HookStarter.h"
#include "platform/PlatformError.h"
#include "platform/Random.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A throw-away game: a working directory (made current) and the folders that stand for z: and c:,
// with z:\resource\team\ and c:\sobyt\ in place.
class TempGame {
public:
    TempGame();
    ~TempGame();

    QString work;
    QString z;
    QString c;
    Drives drives;

    QString Resource(const QString& name) const { return z + QStringLiteral("/resource/") + name; }
    // A file the game names by its Windows path (GameFacts::kNewsBoardFile), where this game keeps it: below z or c,
    // or in the working directory for a relative path.
    QString File(const QString& windowsPath) const;
    // A team's file in z:\resource\team.
    QString Team(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

class RecordingHookStarter : public HookStarter {
public:
    void Start(const QString& windowsPath) override;

    QStringList started;
    std::function<void(const QString&)> onStart; // runs after the start is recorded
};

// Hands out the fractions it was given, in order; running out is a test failure.
class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(QList<double> fractions = {}) : fractions(std::move(fractions)) {}
    void Reseed() override { ++reseeds; }
    double Fraction() override;

    // The fraction that draws `number` (0 to 29).
    static double For(int number) { return (number + 0.5) / 30.0; }
    void Draw(std::initializer_list<int> numbers);
    void Draw(const QList<int>& numbers);

    QList<double> fractions;
    int reseeds = 0;
    int taken = 0;
};

// Every number once, in an order that draws 28 and 29 early and leaves event 13 last, drawn and never performed.
QList<int> GameOrder();
// Every number of the draw once, 1 to 29 in turn.
QList<int> InOrder();

// The bytes of a market file: goods 1 to 16 in their slots (from offset 9, one every 9 bytes) and `filler` in every
// other byte, `size` bytes in all. A filler, a tail or a short size is what another program may leave.
QByteArray MarketBytes(const std::vector<double>& goods, char filler = '\0', qsizetype size = 152);

// The three market files of `game`: quantities, prices and elasticities of goods 1 to 16, through the console's
// own slot writer.
void WriteMarket(const TempGame& game, const std::vector<double>& quantities, const std::vector<double>& prices,
                 const std::vector<double>& elasticities);
// The same files written whole as MarketBytes, each with its own filler (quantities, prices, elasticities).
void WriteMarket(const TempGame& game, const std::vector<double>& quantities, const std::vector<double>& prices,
                 const std::vector<double>& elasticities, std::array<char, 3> fillers, qsizetype size = 152);

// The three market files of `game` with distinct values per good: quantity 1000 + 37r, price 10 + r, elasticity
// 0.5 + 0.1r.
void SeedMarket(const TempGame& game);

// Goods 1 to 16 of the three market files.
struct MarketGoods {
    std::vector<double> quantities, prices, elasticities;
};
// A market of round values, for figures a test works by hand: quantity 64r; price 4 (r mod 5 + 2), that is 12, 16,
// 20, 24, 8, 12, ...; elasticity 1, 2, 0.5, 1, 2, 0.5, ... by r mod 3.
MarketGoods ExactMarket();
void WriteMarket(const TempGame& game, const MarketGoods& goods);

// Where a Windows path (z:\resource\news) lies below `folder`, the folder that stands for its drive, and the same
// path relative to that folder, as a GamePath below it names it (resource/news). Worked out here rather than by
// Drives, whose mapping the tests check.
QString OnDrive(const QString& folder, const QString& windowsPath);
QString BelowDrive(const QString& windowsPath);

// What may stand where a file should: each returns false when it could not be planted.
bool PlantLink(const QString& path, const QString& target); // a symbolic link, to whatever `target` names
bool PlantDanglingLink(const QString& path);                // a link to a file that does not exist
bool PlantFolder(const QString& path);
bool PlantFifo(const QString& path);
bool PlantSocket(const QString& path); // a Unix socket's file, nobody listening

// The process number the shared drive's game lock names while a console holds it (0: none), or nothing while no
// console holds it.
std::optional<qint64> GameLockHolder(const TempGame& game);
// Where that lock lives.
QString GameLockFile(const TempGame& game);

// A test of a file the console may not read runs as an account that the file's mode stops. When this process is
// root, RerunUnprivileged() runs the current test function (and data row) again in a copy of this program as
// `nobody`, through setpriv or runuser; `output` gets what that copy printed.
enum class Rerun { NotNeeded, Passed, Failed, Skipped, Unavailable };
Rerun RerunUnprivileged(QString* output);

// In a test function: as root, the rest of the function is run as `nobody` and its outcome is this test's.
#define TORVALEN_RUN_UNPRIVILEGED()                                                                                    \
    do {                                                                                                               \
        QString unprivilegedOutput;                                                                                    \
        switch (RerunUnprivileged(&unprivilegedOutput)) {                                                              \
        case Rerun::NotNeeded:                                                                                         \
            break;                                                                                                     \
        case Rerun::Passed:                                                                                            \
            return;                                                                                                    \
        case Rerun::Failed:                                                                                            \
            QFAIL(qPrintable(QStringLiteral("as nobody:\n") + unprivilegedOutput));                                    \
        case Rerun::Skipped:                                                                                           \
            QSKIP(qPrintable(QStringLiteral("skipped as nobody:\n") + unprivilegedOutput));                            \
        case Rerun::Unavailable:                                                                                       \
            QSKIP("root reads every file, and neither setpriv nor runuser could run this test as nobody");             \
        }                                                                                                              \
    } while (false)

// strace attached to this very process and all its threads: the calls on files made between Start() and Stop(),
// one line each, every descriptor named by its path (strace -y). Start() is false where strace is missing or may
// not attach (a container without ptrace).
class FileCallTrace {
public:
    FileCallTrace();
    ~FileCallTrace();
    FileCallTrace(const FileCallTrace&) = delete;
    FileCallTrace& operator=(const FileCallTrace&) = delete;

    bool Start(const QStringList& calls);
    // Each call as its name and the path of its first argument, in the order made.
    QList<std::pair<QString, QString>> Stop();

private:
    QTemporaryDir dir_;
    std::unique_ptr<class QProcess> strace_;
};

// A connection of the test's own to a journal file, as another program has one: plain SQL, read-only unless the
// test edits the journal by hand; gone with the object. A statement that fails is a warning with its error and gives
// no rows.
class ScratchJournal {
public:
    enum class Access { Read, Immutable, Write }; // Immutable: no lock and no side file, for a journal nobody writes
    explicit ScratchJournal(const QString& path, Access access = Access::Read);
    ~ScratchJournal();
    ScratchJournal(const ScratchJournal&) = delete;
    ScratchJournal& operator=(const ScratchJournal&) = delete;

    bool Exec(const QString& sql);
    QList<QVariantList> Rows(const QString& sql);
    QVariantList Row(const QString& sql);    // the first row, or none
    QVariantList Column(const QString& sql); // the first value of every row
    QVariant Value(const QString& sql);      // the first value of the first row, or none

private:
    QString name_;
};

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

// A program of the project run to its end without a display.
struct Program {
    int status = -1; // its exit status; -1 when it did not start or did not end normally
    QString out, err;
};
// `arguments` run with the settings in `config` and no display; `meanwhile` gets the first line it prints, after
// which it is ended by SIGTERM (sent to the tracer's child when `traced`), unless it ends by itself within `ms`.
// `child` is done in the program's process before it starts (its limits).
Program RunToFirstLine(const QStringList& arguments, const QString& config, int ms,
                       const std::function<void(const QString&)>& meanwhile = {}, bool traced = false,
                       const std::function<void()>& child = {});
QByteArray DoubleBytes(double value);
// Where the slots lie, worked from the layouts: a team file's resource r at byte 9 + 9r, rfefsfbir's good g at 9g.
inline int TeamOffset(int r) {
    return 9 + 9 * r;
}
inline int StockOffset(int g) {
    return 9 * g;
}
// `bytes` with the double at `offset` replaced by `value`.
QByteArray With(QByteArray bytes, int offset, double value);
bool Exists(const QString& path);

// A small tmpfs over `folder`, mounted in a mount namespace of this test process alone, so that it goes when the
// process ends whatever happens. Only root may mount: elsewhere it returns false and the test injects its faults
// or skips.
bool MountSmallFileSystem(const QString& folder, int kibibytes = 64);

// Fills the file system that holds `folder` until a write fails with ENOSPC; returns false if it never does.
bool FillFileSystem(const QString& folder);

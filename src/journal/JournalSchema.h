// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The run journal's one schema and one way in: the file's name, the schema's version and the statements that make
// and migrate it, the words for how a run ended, one connection to the file and its one error. The console's
// writer and every reader (the monitor, the check, the debrief) open the journal only through this.
//
// Version 2: the market step records the elasticity it read for each good, so that a recorded step can be
// computed again; a version-1 journal gains the column, and its games' steps are checked without it.
//
// The file is another program's to change: nothing in it but what the console makes is ever used. A journal whose
// schema holds anything else (a view, a trigger, a table or an index of another program's, a table of the console's
// changed) is refused as it stands, and every connection runs with triggers and views off, the schema untrusted,
// no extension, and every statement cut off after kStatementMs.

#include "platform/PlatformError.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>

namespace JournalSchema {

inline const QString kFileName = QStringLiteral("journal.sqlite");
inline constexpr int kVersion = 2;

// The side files SQLite and the console keep beside the journal: the WAL and its index, SQLite's rollback journal
// (looked for at every read outside WAL mode), the console's lock, and the file QLockFile makes while it removes a
// dead holder's lock.
inline const QString kWal = QStringLiteral("-wal");
inline const QString kShm = QStringLiteral("-shm");
inline const QString kRollback = QStringLiteral("-journal");
inline const QString kLock = QStringLiteral(".lock");
inline const QString kLockRemoval = QStringLiteral(".lock.rmlock");

// What one statement may take, from its start to its last row: a journal that would hold a reader longer is one no
// console wrote.
inline constexpr int kStatementMs = 1000;

// How a run ended, as the journal's `run.outcome` spells it. No word at all: a crash, a kill, or still playing.
enum class Outcome { Completed, ConsoleEnded, Failure, Continued, Abandoned };
QString Sql(Outcome outcome);
std::optional<Outcome> OutcomeOf(const QString& sql);

} // namespace JournalSchema

// Why the journal could not be used: its Russian meaning first (full disk, no permission, another program holds
// it, not a journal, ...), then SQLite's or the system's own text.
class JournalError : public PlatformError {
public:
    enum class Cause { Full, NoPermission, Busy, NotAJournal, Newer, OddFile, Damaged, Foreign, Other };
    JournalError(Cause cause, const QString& meaning, const QString& detail = {});

    Cause cause;
    QString meaning; // the cause in Russian, first
    QString detail;  // what SQLite or the system said, if anything
};

// The cause of a file that cannot be made in `folder` (a lock, a side file): the disk is full, the folder cannot
// be written, or the system's `error` text when neither is the case.
JournalError FileFault(const QString& folder, const QString& error);

// A journal file or side file the journal must not be opened through: a symbolic link, a hard link to another
// file, a folder, a FIFO, a device. Empty when `path` is a plain file of its own or missing.
QString OddFile(const QString& path);
// The same for the journal and each of its side files; the first found.
QString OddJournalFile(const QString& journal);

// One connection to a journal file. Every failure throws JournalError.
class JournalConnection {
public:
    enum class Mode {
        Write, // the console: creates and migrates the journal, WAL where it can
        Read,  // a program that only looks: nothing is created, no lock is taken
    };
    // Opens and checks the version and the schema; a Write connection makes or migrates the schema. A journal that
    // is not one, comes from a newer console or holds what the console does not make is left exactly as it is.
    JournalConnection(QString path, Mode mode);
    ~JournalConnection();
    JournalConnection(const JournalConnection&) = delete;
    JournalConnection& operator=(const JournalConnection&) = delete;

    const QString& Path() const { return path_; }
    int Version() const { return version_; }
    // Whether the file's schema or version changed since it was checked at the opening: it must be checked again.
    bool SchemaChanged();
    // Opened without locks or side files: such a connection does not see what a console writes later.
    bool Immutable() const { return immutable_; }

    // One statement, run at once.
    QSqlQuery Exec(const QString& sql, const QVariantList& values = {});
    // One statement prepared once per connection: a stage costs its sync, not its parsing.
    void Write(const QString& sql, const QVariantList& values);
    // A query prepared once per connection, for a reader that keeps its connection from one look to the next. No
    // two of one text may be read at once; Finish() ends them all, so that the connection holds no lock.
    QSqlQuery& Read(const QString& sql, const QVariantList& values = {});
    void Finish();

    void Begin();
    void Commit();
    // Outside a transaction: whether the next commits wait for the disk (the default), or only reach the system's
    // cache, to be made durable by the next commit that waits (the log is one file, written in order).
    void SetSynced(bool synced);
    void Rollback() noexcept;

    // How long a statement waits for another program's lock on the file before it fails.
    void SetPatience(int milliseconds);

    // The error of the last statement, as the journal says it.
    JournalError Said(const QSqlError& error) const;

private:
    void Open(bool immutable);
    void Close();
    void Shut();
    void Look() const;
    void Arm();
    void Migrate();

    QString path_;
    Mode mode_;
    QString name_;
    QSqlDatabase db_;
    int version_ = 0;
    qint64 schemaVersion_ = 0; // SQLite's count of the file's schema changes, as checked
    bool immutable_ = false;
    struct Deadline;
    std::unique_ptr<Deadline> deadline_; // the statement running must end by then
    QHash<QString, QSqlQuery> prepared_;
    std::map<QString, QSqlQuery> reads_; // a node each: a query read stays where it is while others are added
};

// What a writer waits at most for another program's lock, so that no journal call holds the console's windows.
inline constexpr int kWriterPatienceMs = 80;
// What a reader waits: a look is short and holds nothing between looks.
inline constexpr int kReaderPatienceMs = 80;

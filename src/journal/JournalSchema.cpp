// SPDX-License-Identifier: GPL-3.0-or-later
#include "JournalSchema.h"

#include "JournalReader.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace JournalSchema {

namespace {

// Version 1. Times are UTC, ISO 8601 with milliseconds; goods are 1 to 16.
const char* const kVersion1[] = {
    "CREATE TABLE game ("
    " id INTEGER PRIMARY KEY,"
    " started TEXT NOT NULL,"
    " final_hook_begun TEXT,"
    " completed TEXT)",
    "CREATE TABLE run ("
    " id INTEGER PRIMARY KEY,"
    " game INTEGER NOT NULL REFERENCES game(id),"
    " continues INTEGER REFERENCES run(id),"
    " started TEXT NOT NULL,"
    " half_interval INTEGER NOT NULL,"
    " ended TEXT,"
    " outcome TEXT CHECK (outcome IN ('completed', 'console ended', 'failure', 'continued', 'abandoned')),"
    " failure_number INTEGER,"
    " failure_text TEXT,"
    " continuable INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE run_market ("
    " run INTEGER NOT NULL REFERENCES run(id),"
    " good INTEGER NOT NULL,"
    " quantity REAL, price REAL, elasticity REAL,"
    " PRIMARY KEY (run, good))",
    "CREATE TABLE draw ("
    " game INTEGER NOT NULL REFERENCES game(id),"
    " slot INTEGER NOT NULL,"
    " number INTEGER NOT NULL,"
    " run INTEGER NOT NULL REFERENCES run(id),"
    " accepted TEXT NOT NULL,"
    " PRIMARY KEY (game, slot))",
    "CREATE TABLE event ("
    " game INTEGER NOT NULL REFERENCES game(id),"
    " slot INTEGER NOT NULL,"
    " number INTEGER NOT NULL,"
    " place INTEGER NOT NULL,"
    " headline TEXT NOT NULL,"
    " hook_begun TEXT,"
    " board_written TEXT,"
    " market_computed TEXT,"
    " quantities_written TEXT,"
    " market_done TEXT,"
    " PRIMARY KEY (game, slot))",
    "CREATE TABLE adjustment ("
    " game INTEGER NOT NULL, slot INTEGER NOT NULL, position INTEGER NOT NULL,"
    " good INTEGER NOT NULL, direction TEXT NOT NULL CHECK (direction IN ('raise', 'cut')), rate REAL NOT NULL,"
    " PRIMARY KEY (game, slot, position))",
    "CREATE TABLE market_step ("
    " game INTEGER NOT NULL, slot INTEGER NOT NULL, good INTEGER NOT NULL,"
    " quantity_before REAL, price_before REAL, quantity_after REAL, price_after REAL,"
    " PRIMARY KEY (game, slot, good))",
};

// Version 2: the elasticity each step read, the version a game was begun with (NULL: version 1), and why a run
// was given up.
const char* const kVersion2[] = {
    "ALTER TABLE market_step ADD COLUMN elasticity REAL",
    "ALTER TABLE game ADD COLUMN schema INTEGER",
    "ALTER TABLE run ADD COLUMN reason TEXT",
};

// One row of sqlite_master; `sql` is null for the index SQLite makes for a table's key.
struct SchemaEntry {
    QString type, name, table, sql;
    bool sqlNull = false;
    bool Same(const SchemaEntry& other) const {
        return type == other.type && name == other.name && table == other.table && sqlNull == other.sqlNull &&
               sql == other.sql;
    }
};
using Schema = std::vector<SchemaEntry>;

const QString kSchemaQuery = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");

SchemaEntry EntryOf(const QSqlQuery& row) {
    return {row.value(0).toString(), row.value(1).toString(), row.value(2).toString(), row.value(3).toString(),
            row.value(3).isNull()};
}

// The statements that make a journal of `version` from nothing, in the order the console runs them.
std::vector<const char*> Statements(int from, int to) {
    std::vector<const char*> statements;
    if (from < 1 && to >= 1)
        statements.insert(statements.end(), std::begin(kVersion1), std::end(kVersion1));
    if (from < 2 && to >= 2)
        statements.insert(statements.end(), std::begin(kVersion2), std::end(kVersion2));
    return statements;
}

// sqlite_master of a journal of `version` as the console makes it, made in memory by the same SQLite: after an
// ALTER the stored text is SQLite's own, not the statement's, and a table's key has an index SQLite names.
Schema MadeInMemory(int version) {
    Schema schema;
    const QString name = QStringLiteral("journal-schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            bool made = true;
            for (const char* statement : Statements(0, version)) {
                QSqlQuery query(db);
                made = made && query.exec(QString::fromLatin1(statement));
            }
            QSqlQuery rows(db);
            if (made && rows.exec(kSchemaQuery))
                while (rows.next())
                    schema.push_back(EntryOf(rows));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return schema;
}

const Schema& Made(int version) {
    static const Schema none;
    if (version < 1 || version > kVersion)
        return none;
    static const std::array<Schema, kVersion + 1> made = [] {
        std::array<Schema, kVersion + 1> all;
        for (int v = 1; v <= kVersion; ++v)
            all[static_cast<std::size_t>(v)] = MadeInMemory(v);
        return all;
    }();
    return made[static_cast<std::size_t>(version)];
}

QString KindWord(const QString& type) {
    if (type == QLatin1String("table"))
        return QStringLiteral("таблица");
    if (type == QLatin1String("index"))
        return QStringLiteral("индекс");
    if (type == QLatin1String("view"))
        return QStringLiteral("представление");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("триггер");
    return type;
}

// Why the journal's schema is not the console's, or empty when it is: what another program added comes first.
QString Foreign(const Schema& found, const Schema& made) {
    if (made.empty())
        return QStringLiteral("схему журнала не с чем сравнить: SQLite не создал её в памяти");
    const auto find = [](const Schema& schema, const SchemaEntry& entry) -> const SchemaEntry* {
        for (const SchemaEntry& e : schema)
            if (e.type == entry.type && e.name == entry.name)
                return &e;
        return nullptr;
    };
    // What would run is named first: a view or a trigger, then a table or an index.
    for (const bool code : {true, false})
        for (const SchemaEntry& entry : found)
            if ((entry.type == QLatin1String("view") || entry.type == QLatin1String("trigger")) == code &&
                !find(made, entry))
                return QStringLiteral("в журнале есть то, чего консоль не создаёт: %1 «%2» (журнал меняли вручную "
                                      "или другой программой)")
                    .arg(KindWord(entry.type), entry.name);
    for (const SchemaEntry& entry : made) {
        const SchemaEntry* there = find(found, entry);
        if (!there || !there->Same(entry))
            return QStringLiteral("в журнале изменена или удалена таблица «%1», которую записывает консоль (журнал "
                                  "меняли вручную или другой программой)")
                .arg(entry.table);
    }
    return QString();
}

} // namespace

// The words must match the CHECK on `run.outcome` letter for letter, or SQLite refuses the row. A
// new outcome therefore needs its word here, a place in the list in OutcomeOf and a schema step
// that widens the CHECK.
QString Sql(Outcome outcome) {
    switch (outcome) {
    case Outcome::Completed:
        return QStringLiteral("completed");
    case Outcome::ConsoleEnded:
        return QStringLiteral("console ended");
    case Outcome::Failure:
        return QStringLiteral("failure");
    case Outcome::Continued:
        return QStringLiteral("continued");
    case Outcome::Abandoned:
        return QStringLiteral("abandoned");
    }
    return QString();
}

// Inverts Sql() by trying each outcome, so the spelling lives in one place. The match is exact and
// case-sensitive; empty or unknown text gives nothing.
std::optional<Outcome> OutcomeOf(const QString& sql) {
    for (const Outcome outcome :
         {Outcome::Completed, Outcome::ConsoleEnded, Outcome::Failure, Outcome::Continued, Outcome::Abandoned})
        if (Sql(outcome) == sql)
            return outcome;
    return std::nullopt;
}

} // namespace JournalSchema

using namespace JournalSchema;

namespace {

// The system's number that stands nearest to each cause, for a report that shows "number: text".
int NumberOf(JournalError::Cause cause) {
    using Cause = JournalError::Cause;
    switch (cause) {
    case Cause::Full:
        return ENOSPC;
    case Cause::NoPermission:
        return EACCES;
    case Cause::Busy:
        return EBUSY;
    case Cause::NotAJournal:
    case Cause::OddFile:
    case Cause::Foreign:
        return EINVAL;
    case Cause::Newer:
        return EPROTO;
    case Cause::Damaged:
    case Cause::Other:
        break;
    }
    return EIO;
}

} // namespace

JournalError::JournalError(Cause cause, const QString& meaning, const QString& detail)
    : PlatformError(NumberOf(cause), detail.isEmpty() ? meaning : QStringLiteral("%1 (%2)").arg(meaning, detail)),
      cause(cause), meaning(meaning), detail(detail) {}

namespace {

bool DiskFull(const QString& folder) {
    return Fs::NoRoomLeft(folder).value_or(false);
}

bool CannotWrite(const QString& path) {
    return !Fs::May(path, Fs::kWrite) && errno != ENOENT;
}

QString FolderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

} // namespace

JournalError FileFault(const QString& folder, const QString& error) {
    // The first cause that fits wins: a full disk is named even when the folder is unwritable too.
    // The system's `error` text goes along as the detail in each case.
    if (DiskFull(folder))
        return {JournalError::Cause::Full, QStringLiteral("диск с папкой %1 заполнен").arg(folder), error};
    if (CannotWrite(folder))
        return {JournalError::Cause::NoPermission, QStringLiteral("нет права записи в папку %1").arg(folder), error};
    return {JournalError::Cause::Other, QStringLiteral("файл в папке %1 не создаётся").arg(folder), error};
}

QString OddFile(const QString& path) {
    const FileLook look = Fs::Look(path);
    if (look.kind == FileKind::Missing)
        return QString();
    if (look.kind == FileKind::Unreachable)
        return QStringLiteral("%1 не читается (%2)").arg(path, PlatformError::SystemText(look.error));
    if (look.kind != FileKind::Regular)
        return QStringLiteral("на месте %1 %2").arg(path, WordsFor(look.kind).name);
    // A second name of another file: SQLite would write through it into that file.
    if (look.links > 1)
        return QStringLiteral("%1 — жёсткая ссылка на другой файл (имён у файла: %2)").arg(path).arg(look.links);
    return QString();
}

QString OddJournalFile(const QString& journal) {
    for (const QString& suffix : {QString(), kWal, kShm, kRollback, kLock, kLockRemoval}) {
        const QString odd = OddFile(journal + suffix);
        if (!odd.isEmpty())
            return odd;
    }
    return QString();
}

// The end of the statement running; SQLite asks at every thousandth step of its program.
struct JournalConnection::Deadline {
    std::chrono::steady_clock::time_point at;
    static int Passed(void* self) {
        return std::chrono::steady_clock::now() > static_cast<Deadline*>(self)->at ? 1 : 0;
    }
};

JournalConnection::JournalConnection(QString path, Mode mode)
    : path_(std::move(path)), mode_(mode),
      name_(QStringLiteral("journal-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      deadline_(std::make_unique<Deadline>()) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw JournalError{JournalError::Cause::Other,
                           QStringLiteral("в этой установке нет драйвера SQLite для Qt (пакет libqt6sql6-sqlite)"),
                           {}};
    const QString odd = OddJournalFile(path_);
    if (!odd.isEmpty())
        throw JournalError{JournalError::Cause::OddFile, odd, {}};
    if (mode_ == Mode::Write) {
        Open(false);
        Migrate();
        return;
    }
    // A journal no console writes, whose last records are all in the main file, is read as immutable: no lock and
    // no side file, so an account that cannot write its folder reads it too. The folder may not take SQLite's side
    // files at all: the main file alone is still worth reading.
    const QFileInfo wal(path_ + kWal);
    const bool recent = JournalRead::HeldByLiveConsole(path_) || (wal.exists() && wal.size() > 0);
    try {
        Open(!recent);
    } catch (const JournalError& error) {
        // What the file holds is refused however it is opened, and no side file is made for it.
        if (error.cause == JournalError::Cause::Foreign || error.cause == JournalError::Cause::Newer)
            throw;
        Open(recent);
    }
}

JournalConnection::~JournalConnection() {
    prepared_.clear();
    reads_.clear();
    // SQLite's own checkpoint at close waits for no reader and gives up while one has the journal open (a monitor
    // keeps its connection while the console plays): the console's last records are put in the file first, so that
    // the file alone holds the game.
    if (mode_ == Mode::Write && db_.isOpen()) {
        Arm();
        QSqlQuery checkpoint(db_);
        checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    Close();
}

void JournalConnection::Close() {
    if (!db_.isValid())
        return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

// Before the connection's first statement: nothing planted in the file can run, however it came there. SQLite's
// schema is read at the first statement, so these hold for every one.
void JournalConnection::Shut() {
    const QVariant handle = db_.driver() ? db_.driver()->handle() : QVariant();
    sqlite3* db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3* const*>(handle.constData())
                      : nullptr;
    const auto set = [db](int option, int value) {
        int now = -1;
        return sqlite3_db_config(db, option, value, &now) == SQLITE_OK && now == value;
    };
    // PRAGMA trusted_schema=OFF alone still runs a planted trigger: each is turned off in SQLite itself.
    if (!db || !set(SQLITE_DBCONFIG_ENABLE_TRIGGER, 0) || !set(SQLITE_DBCONFIG_ENABLE_VIEW, 0) ||
        !set(SQLITE_DBCONFIG_DEFENSIVE, 1) || !set(SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0) ||
        !set(SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0) || sqlite3_enable_load_extension(db, 0) != SQLITE_OK) {
        Close();
        throw JournalError{JournalError::Cause::Other,
                           QStringLiteral("SQLite этой установки (%1) не даёт отключить в журнале триггеры и "
                                          "представления; нужен SQLite 3.31 или новее")
                               .arg(QString::fromLatin1(sqlite3_libversion())),
                           {}};
    }
    sqlite3_progress_handler(db, 1000, &Deadline::Passed, deadline_.get());
}

// Before every statement that may open a file: a FIFO put at a side file since the opening would hold SQLite at its
// next look for a hot rollback journal, in the console's window or a reader's look.
void JournalConnection::Look() const {
    if (const QString odd = OddJournalFile(path_); !odd.isEmpty())
        throw JournalError{JournalError::Cause::OddFile, odd, {}};
}

// Every statement of this connection starts its time here.
void JournalConnection::Arm() {
    deadline_->at = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStatementMs);
}

void JournalConnection::Open(bool immutable) {
    prepared_.clear();
    reads_.clear();
    Close();
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    immutable_ = immutable;
    const int patience = mode_ == Mode::Write ? kWriterPatienceMs : kReaderPatienceMs;
    if (immutable) {
        QUrl url = QUrl::fromLocalFile(QFileInfo(path_).absoluteFilePath());
        url.setQuery(QStringLiteral("immutable=1"));
        db_.setDatabaseName(url.toString(QUrl::FullyEncoded));
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        db_.setDatabaseName(path_);
        db_.setConnectOptions((mode_ == Mode::Read ? QStringLiteral("QSQLITE_OPEN_READONLY;") : QString()) +
                              QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(patience));
    }
    if (!db_.open())
        throw Said(db_.lastError());
    Shut();
    // Read before anything is written: a file that is no journal of ours, or one of a newer console, stays exactly
    // as it is.
    QSqlQuery version = Exec(QStringLiteral("PRAGMA user_version"));
    version_ = version.next() ? version.value(0).toInt() : 0;
    version.finish();
    if (version_ > kVersion)
        throw JournalError{JournalError::Cause::Newer,
                           QStringLiteral("журнал записан более новой версией консоли (версия схемы %1, эта "
                                          "программа знает версию %2)")
                               .arg(version_)
                               .arg(kVersion),
                           {}};
    QSqlQuery tables = Exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const int count = tables.next() ? tables.value(0).toInt() : 0;
    tables.finish(); // no statement may stay open while the journal mode changes
    if (version_ == 0 && count != 0)
        throw JournalError{
            JournalError::Cause::NotAJournal, QStringLiteral("файл — база данных, но не журнал игры"), {}};
    if (mode_ == Mode::Read && version_ == 0 && QFileInfo(path_).size() > 0)
        throw JournalError{JournalError::Cause::NotAJournal, QStringLiteral("это не журнал игры"), {}};
    QSqlQuery cookie = Exec(QStringLiteral("PRAGMA schema_version"));
    schemaVersion_ = cookie.next() ? cookie.value(0).toLongLong() : 0;
    cookie.finish();
    if (version_ < 1)
        return;
    Schema found;
    QSqlQuery rows = Exec(kSchemaQuery);
    while (rows.next())
        found.push_back(EntryOf(rows));
    rows.finish();
    if (const QString foreign = Foreign(found, Made(version_)); !foreign.isEmpty())
        throw JournalError{JournalError::Cause::Foreign, foreign, {}};
}

bool JournalConnection::SchemaChanged() {
    QSqlQuery version = Exec(QStringLiteral("PRAGMA user_version"));
    const int now = version.next() ? version.value(0).toInt() : 0;
    version.finish();
    QSqlQuery cookie = Exec(QStringLiteral("PRAGMA schema_version"));
    const qint64 schema = cookie.next() ? cookie.value(0).toLongLong() : 0;
    cookie.finish();
    return now != version_ || schema != schemaVersion_;
}

void JournalConnection::Migrate() {
    // WAL lets the monitor read while the console writes; where it cannot work (a network share), SQLite's rollback
    // journal stays. So it does for this session when another program is reading at this moment: a busy file is no
    // reason to play without the journal.
    try {
        Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    } catch (const JournalError& error) {
        if (error.cause != JournalError::Cause::Busy)
            throw;
    }
    Exec(QStringLiteral("PRAGMA synchronous=FULL"));
    if (version_ == kVersion)
        return;
    Begin();
    try {
        for (const char* statement : Statements(version_, kVersion))
            Exec(QString::fromLatin1(statement));
        Exec(QStringLiteral("PRAGMA user_version=%1").arg(kVersion));
        Commit();
    } catch (const JournalError&) {
        Rollback();
        throw;
    }
    version_ = kVersion;
    QSqlQuery cookie = Exec(QStringLiteral("PRAGMA schema_version"));
    schemaVersion_ = cookie.next() ? cookie.value(0).toLongLong() : 0;
}

QSqlQuery JournalConnection::Exec(const QString& sql, const QVariantList& values) {
    Look();
    Arm();
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw Said(query.lastError());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw Said(query.lastError());
    return query;
}

void JournalConnection::Write(const QString& sql, const QVariantList& values) {
    Look();
    Arm();
    auto statement = prepared_.find(sql);
    if (statement == prepared_.end()) {
        QSqlQuery query(db_);
        if (!query.prepare(sql))
            throw Said(query.lastError());
        statement = prepared_.insert(sql, query);
    }
    for (int i = 0; i < int(values.size()); ++i)
        statement->bindValue(i, values[i]);
    if (!statement->exec())
        throw Said(statement->lastError());
    statement->finish();
}

QSqlQuery& JournalConnection::Read(const QString& sql, const QVariantList& values) {
    Look();
    Arm();
    auto statement = reads_.find(sql);
    if (statement == reads_.end()) {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw Said(query.lastError());
        statement = reads_.emplace(sql, std::move(query)).first;
    }
    QSqlQuery& query = statement->second;
    query.finish();
    for (int i = 0; i < int(values.size()); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec())
        throw Said(query.lastError());
    return query;
}

void JournalConnection::Finish() {
    // The statements stay prepared for the next look; only their open rows, and the read lock
    // these hold, are given up.
    for (auto& [sql, query] : reads_)
        query.finish();
}

void JournalConnection::Begin() {
    Arm();
    if (!db_.transaction())
        throw Said(db_.lastError());
}

void JournalConnection::Commit() {
    Look();
    Arm();
    if (!db_.commit())
        throw Said(db_.lastError());
}

void JournalConnection::SetSynced(bool synced) {
    Exec(synced ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL"));
}

void JournalConnection::Rollback() noexcept {
    Arm();
    db_.rollback();
}

void JournalConnection::SetPatience(int milliseconds) {
    Arm();
    QSqlQuery query(db_);
    query.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(milliseconds));
}

JournalError JournalConnection::Said(const QSqlError& error) const {
    const int code = error.nativeErrorCode().toInt() & 0xff; // the primary result code
    const QString detail = error.text().trimmed();
    const QString folder = FolderOf(path_);
    using Cause = JournalError::Cause;
    switch (code) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return {Cause::Busy, QStringLiteral("журнал занят другой программой, она держит его запись"), detail};
    case 13: // SQLITE_FULL
        return {Cause::Full, QStringLiteral("диск с журналом заполнен"), detail};
    case 11: // SQLITE_CORRUPT
        return {Cause::Damaged, QStringLiteral("журнал повреждён"), detail};
    case 1: // SQLITE_ERROR: the console's own statements meet tables it did not make
        return {Cause::Other,
                QStringLiteral("в журнале нет таблиц или столбцов, которые записывает консоль (его меняли вручную или "
                               "другой программой)"),
                detail};
    case 9: // SQLITE_INTERRUPT: the statement outlived its time
        return {Cause::Other,
                QStringLiteral("запрос к журналу занял больше %1 мс и прерван: журнал слишком велик или его меняли "
                               "другой программой")
                    .arg(kStatementMs),
                detail};
    case 26: // SQLITE_NOTADB
        return {Cause::NotAJournal, QStringLiteral("это не журнал игры (файл не база данных SQLite)"), detail};
    default:
        break;
    }
    // SQLite says little of a file it cannot make or write: the system is asked.
    if (DiskFull(folder))
        return {Cause::Full, QStringLiteral("диск с журналом заполнен"), detail};
    if (code == 8 || code == 14 || code == 10 || code == 23) {
        if (CannotWrite(folder) || CannotWrite(path_))
            return {Cause::NoPermission, QStringLiteral("нет права записи в журнал или в его папку %1").arg(folder),
                    detail};
        if (code == 8)
            return {Cause::NoPermission, QStringLiteral("журнал доступен только для чтения"), detail};
        if (code == 14)
            return {Cause::Other, QStringLiteral("файл журнала не открывается"), detail};
        return {Cause::Other, QStringLiteral("ошибка ввода-вывода при записи журнала"), detail};
    }
    return {Cause::Other, QStringLiteral("журнал не записывается"), detail};
}

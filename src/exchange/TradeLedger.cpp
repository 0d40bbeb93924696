// SPDX-License-Identifier: GPL-3.0-or-later
#include "TradeLedger.h"

#include "files/SlotFile.h"
#include "journal/JournalSchema.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <cerrno>

namespace {

// Keeps a SQLite book of trades and login tokens. Begin commits a row whose outcome is NULL and
// Settle marks it done or undone, so a row still NULL belongs to a trade cut short, which
// Unsettled gives back. The rows become entries in EntryOf, shared by the ledger's own reads
// through Select and by LookAt. The constructor checks the file before it changes it, then makes
// or extends the tables, and its connection serves one thread. LookAt stands apart: it opens a
// read-only connection for the one call and reports a problem as text instead of throwing.
const char* const kSchema[] = {
    "CREATE TABLE trade ("
    " id INTEGER PRIMARY KEY,"
    " recorded TEXT NOT NULL,"
    " team TEXT NOT NULL,"
    " good INTEGER NOT NULL,"
    " side TEXT NOT NULL CHECK (side IN ('buy', 'sell')),"
    " quantity INTEGER NOT NULL,"
    " price BLOB NOT NULL,"
    " money_before BLOB NOT NULL, money_after BLOB NOT NULL,"
    " holding_before BLOB NOT NULL, holding_after BLOB NOT NULL,"
    " stock_before BLOB NOT NULL, stock_after BLOB NOT NULL,"
    " settled TEXT,"
    " outcome TEXT CHECK (outcome IN ('done', 'undone')))",
    "CREATE INDEX trade_unsettled ON trade (id) WHERE outcome IS NULL",
};

// UTC in a fixed-width ISO form, so that the text sorts as the time does; KeepToken's trim orders
// by it.
QString Now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Turns a slot's 8 stored bytes back into a number. A NULL or a blob of another size gives 0 and
// is not reported.
double Decoded(const QVariant& value) {
    const QByteArray bytes = value.toByteArray();
    return bytes.size() == 8 ? SlotFile::Decode(bytes) : 0;
}

// The columns EntryOf reads first, then when each trade was begun and how it was settled.
const QString kEveryTradeQuery = QStringLiteral(
    "SELECT id, team, good, side, quantity, price, money_before, money_after, holding_before, holding_after,"
    " stock_before, stock_after, recorded, outcome FROM trade ORDER BY id");

// Reads by position, so both queries that feed it must keep these twelve columns first and in this
// order. Each value's before and after stand side by side in the row: money is 6 and 7, holding 8
// and 9, stock 10 and 11, hence the steps of two below.
TradeLedger::Entry EntryOf(const QSqlQuery& query) {
    TradeLedger::Entry entry;
    entry.id = query.value(0).toLongLong();
    entry.team = query.value(1).toString();
    entry.good = query.value(2).toInt();
    entry.side = query.value(3).toString() == QStringLiteral("buy") ? TradeRules::Side::Buy : TradeRules::Side::Sell;
    entry.quantity = static_cast<double>(query.value(4).toLongLong());
    entry.price = Decoded(query.value(5));
    entry.before = {Decoded(query.value(6)), Decoded(query.value(8)), Decoded(query.value(10))};
    entry.after = {Decoded(query.value(7)), Decoded(query.value(9)), Decoded(query.value(11))};
    return entry;
}

} // namespace

// Qt keeps connections in one registry by name, and adding a name again replaces the one that had
// it. The random part lets several ledgers be open at once, even on the same file.
TradeLedger::TradeLedger(QString path)
    : path_(std::move(path)), name_(QStringLiteral("ledger-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      thread_(QThread::currentThread()) {
    // Asked before a connection is added, so that a missing driver is named as such and not as a
    // file that will not open.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        Fail(QStringLiteral("в этой установке нет драйвера SQLite для Qt (пакет libqt6sql6-sqlite)"), {});
    // A link or a second name would have SQLite write into another file; the check refuses them alike.
    if (const QString odd = OddJournalFile(path_); !odd.isEmpty())
        Fail(QStringLiteral("книгу сделок биржи не открыть"), odd);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path_);
    // A statement that meets another connection's lock waits up to 1000 ms for it before it fails.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db_.open())
        Fail(QStringLiteral("книгу сделок биржи не открыть"), db_.lastError().text());
    QSqlQuery query(db_);
    query.exec(QStringLiteral("PRAGMA user_version"));
    const int version = query.next() ? query.value(0).toInt() : 0;
    // Resets the statement, so that no read is left open on the file when the journal mode is
    // changed below.
    query.finish();
    if (version > kVersion)
        Fail(QStringLiteral("книга сделок записана более новой версией биржи"), {});
    query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const int tables = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    // A file just made has version 0 and no tables, and becomes a ledger below. Version 0 with,
    // say, 3 entries in sqlite_master is somebody else's database, and is refused before anything
    // is written to it.
    if (version == 0 && tables != 0)
        Fail(QStringLiteral("файл — база данных, но не книга сделок биржи"), {});
    // Every commit is on the disk before a trade's files are written or its answer goes.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !query.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        Fail(QStringLiteral("книгу сделок биржи не настроить"), query.lastError().text());
    query.finish();
    if (version == 0) {
        if (!db_.transaction())
            Fail(QStringLiteral("книгу сделок биржи не создать"), db_.lastError().text());
        for (const char* statement : kSchema)
            if (!query.exec(QString::fromLatin1(statement))) {
                const QString detail = query.lastError().text();
                // Takes back the tables already made, so that the next start finds an empty
                // database again and not a half-made one that the check above refuses.
                db_.rollback();
                Fail(QStringLiteral("книгу сделок биржи не создать"), detail);
            }
        // Set inside the transaction that makes the tables: a kill leaves either neither or both.
        // Tables committed with version 0 would be taken for a foreign database at the next start.
        query.exec(QStringLiteral("PRAGMA user_version=%1").arg(kVersion));
        if (!db_.commit())
            Fail(QStringLiteral("книгу сделок биржи не создать"), db_.lastError().text());
    }
    // Added beside the trades without a new version: a ledger made before the stations simply gains it.
    // A team's done trades are read at every look of its station: an index keeps that from growing with the ledger.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS token (hash BLOB PRIMARY KEY, team TEXT NOT NULL,"
                                   " issued TEXT NOT NULL)")) ||
        !query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS trade_done ON trade (team, id) WHERE outcome = 'done'")))
        Fail(QStringLiteral("книгу сделок биржи не создать"), query.lastError().text());
    // A login kept before tokens were bound to their password has none, and serves no more.
    bool bound = false;
    if (!query.exec(QStringLiteral("PRAGMA table_info(token)")))
        Fail(QStringLiteral("книгу сделок не прочесть"), query.lastError().text());
    // table_info gives one row for each column of the table, with the column's name at position 1.
    while (query.next())
        bound = bound || query.value(1).toString() == QLatin1String("bound");
    if (!bound && !query.exec(QStringLiteral("ALTER TABLE token ADD COLUMN bound BLOB")))
        Fail(QStringLiteral("книгу сделок биржи не создать"), query.lastError().text());
    // A ledger that opens but cannot be written would start the exchange only to refuse every trade.
    if (!query.exec(QStringLiteral("PRAGMA user_version=%1").arg(kVersion)))
        Fail(QStringLiteral("в книгу сделок биржи нельзя писать"), query.lastError().text());
}

// The order matters: Qt wants no handle to a connection left when it is removed by name, so db_ is
// closed and replaced by an empty handle first.
TradeLedger::~TradeLedger() {
    OnItsThread();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

// An assertion, which does nothing in a build without debug checks; there the callers alone keep
// the rule.
void TradeLedger::OnItsThread() const {
    Q_ASSERT_X(QThread::currentThread() == thread_, "TradeLedger", "used off the thread that opened it");
}

// Every failure carries the same code, EIO, whatever its cause; only the text tells them apart, as
// "what: path (detail)", or without the brackets when there is no detail.
void TradeLedger::Fail(const QString& what, const QString& detail) const {
    throw PlatformError(EIO, detail.isEmpty() ? what + QStringLiteral(": ") + path_
                                              : what + QStringLiteral(": ") + path_ + QStringLiteral(" (") + detail +
                                                    QLatin1Char(')'));
}

// Leaves settled and outcome NULL, which is what marks the trade as open. The entry's own id is
// not used: SQLite gives the row its id.
qint64 TradeLedger::Begin(const Entry& entry) {
    OnItsThread();
    QSqlQuery query(db_);
    query.prepare(QStringLiteral(
        "INSERT INTO trade (recorded, team, good, side, quantity, price, money_before, money_after, holding_before,"
        " holding_after, stock_before, stock_after) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Bound by position, so the order must be that of the columns above: before and after of one
    // value together, not all the befores first. The quantity is stored as an integer, so it has
    // to be a whole number; the cast drops a fraction.
    const QVariantList values = {Now(),
                                 entry.team,
                                 entry.good,
                                 entry.side == TradeRules::Side::Buy ? QStringLiteral("buy") : QStringLiteral("sell"),
                                 static_cast<qint64>(entry.quantity),
                                 SlotFile::Encode(entry.price),
                                 SlotFile::Encode(entry.before.money),
                                 SlotFile::Encode(entry.after.money),
                                 SlotFile::Encode(entry.before.holding),
                                 SlotFile::Encode(entry.after.holding),
                                 SlotFile::Encode(entry.before.stock),
                                 SlotFile::Encode(entry.after.stock)};
    for (const QVariant& value : values)
        query.addBindValue(value);
    // Outside a transaction the insert is its own, committed and synced when exec returns.
    if (!query.exec())
        Fail(QStringLiteral("сделку не записать в книгу сделок"), query.lastError().text());
    // The id column is an INTEGER PRIMARY KEY, which SQLite makes the rowid, so the last inserted
    // rowid is the trade's id.
    return query.lastInsertId().toLongLong();
}

void TradeLedger::Settle(qint64 id, Settled how) {
    OnItsThread();
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("UPDATE trade SET settled = ?, outcome = ? WHERE id = ?"));
    query.addBindValue(Now());
    query.addBindValue(how == Settled::Done ? QStringLiteral("done") : QStringLiteral("undone"));
    query.addBindValue(id);
    // An update that matches no row is no error to SQLite; the count turns an unknown id into a
    // failure.
    if (!query.exec() || query.numRowsAffected() != 1)
        Fail(QStringLiteral("сделку не отметить в книге сделок"), query.lastError().text());
}

// The condition is the same as that of the index trade_unsettled, so the open trades are found
// without going through the whole table.
std::vector<TradeLedger::Entry> TradeLedger::Unsettled() {
    return Select(QStringLiteral("outcome IS NULL"), {});
}

std::vector<TradeLedger::Entry> TradeLedger::Done(const QString& team) {
    // 'done' is written out and not bound, as SQLite uses the partial index trade_done only when
    // the query's text shows that its condition holds. The index is on team and id, so it gives
    // the order too.
    return Select(QStringLiteral("outcome = 'done' AND team = ?"), team);
}

// A hash already kept is replaced, with its team, time and bound value.
void TradeLedger::KeepToken(const QByteArray& hash, const QString& team, const QByteArray& bound) {
    OnItsThread();
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO token (hash, team, issued, bound) VALUES (?, ?, ?, ?)"));
    query.addBindValue(hash);
    query.addBindValue(team);
    query.addBindValue(Now());
    query.addBindValue(bound);
    if (!query.exec())
        Fail(QStringLiteral("вход команды не записать в книгу сделок"), query.lastError().text());
    // A team's stations are a few; a login storm must not grow the table without end.
    QSqlQuery trim(db_);
    // With 32 tokens kept for a team, its 33rd login deletes the one issued first. Logins of the
    // same millisecond are told apart by rowid, the later insert counting as newer. Other teams'
    // tokens are not touched.
    trim.prepare(QStringLiteral("DELETE FROM token WHERE team = ? AND hash NOT IN (SELECT hash FROM token WHERE team = ? "
                                "ORDER BY issued DESC, rowid DESC LIMIT %1)")
                     .arg(kTokensPerTeam));
    // Bound twice, once for each placeholder: the outer DELETE and the inner SELECT.
    trim.addBindValue(team);
    trim.addBindValue(team);
    if (!trim.exec())
        Fail(QStringLiteral("вход команды не записать в книгу сделок"), trim.lastError().text());
}

// An unknown, dropped or trimmed hash gives none; only a failing read throws.
std::optional<TradeLedger::Token> TradeLedger::TokenOf(const QByteArray& hash) {
    OnItsThread();
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT team, bound FROM token WHERE hash = ?"));
    query.addBindValue(hash);
    if (!query.exec())
        Fail(QStringLiteral("книгу сделок не прочесть"), query.lastError().text());
    if (!query.next())
        return std::nullopt;
    // A row from before the column was added has NULL here, which comes out as an empty array.
    return Token{query.value(0).toString(), query.value(1).toByteArray()};
}

// A hash that is not kept deletes nothing and is no failure, so a logout may be repeated.
void TradeLedger::DropToken(const QByteArray& hash) {
    OnItsThread();
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("DELETE FROM token WHERE hash = ?"));
    query.addBindValue(hash);
    if (!query.exec())
        Fail(QStringLiteral("выход команды не записать в книгу сделок"), query.lastError().text());
}

QStringList TradeLedger::TokenTeams() {
    OnItsThread();
    QSqlQuery query(db_);
    // DISTINCT, as a team with three stations logged in holds three tokens but is named once.
    if (!query.exec(QStringLiteral("SELECT DISTINCT team FROM token ORDER BY team")))
        Fail(QStringLiteral("книгу сделок не прочесть"), query.lastError().text());
    QStringList teams;
    while (query.next())
        teams << query.value(0).toString();
    return teams;
}

qint64 TradeLedger::DoneCount() {
    OnItsThread();
    QSqlQuery query(db_);
    // A count gives one row even for an empty table, so no row means the read failed.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM trade WHERE outcome = 'done'")) || !query.next())
        Fail(QStringLiteral("книгу сделок не прочесть"), query.lastError().text());
    return query.value(0).toLongLong();
}

// `where` is pasted into the SQL as it stands, so it must be fixed text from this file; anything
// from outside goes through `value` and its placeholder.
std::vector<TradeLedger::Entry> TradeLedger::Select(const QString& where, const QVariant& value) {
    OnItsThread();
    QSqlQuery query(db_);
    query.prepare(
        QStringLiteral(
            "SELECT id, team, good, side, quantity, price, money_before, money_after, holding_before, holding_after,"
            " stock_before, stock_after FROM trade WHERE %1 ORDER BY id")
            .arg(where));
    // An invalid variant, as Unsettled passes, means that the condition has no placeholder.
    if (value.isValid())
        query.addBindValue(value);
    if (!query.exec())
        Fail(QStringLiteral("книгу сделок не прочесть"), query.lastError().text());
    std::vector<Entry> entries;
    while (query.next())
        entries.push_back(EntryOf(query));
    return entries;
}

// Needs no ledger object and may run on any thread, as its connection is opened, used and removed
// within the call.
TradeLedger::Look TradeLedger::LookAt(const QString& path) {
    Look look;
    const FileLook found = Fs::Look(path);
    // No file is not a problem: `present` stays false and `problem` empty.
    if (found.kind == FileKind::Missing)
        return look;
    look.present = true;
    // A link, a FIFO or a second name of another file, at the ledger or a side file, is never handed to SQLite.
    if (const QString odd = OddJournalFile(path); !odd.isEmpty()) {
        look.problem = odd;
        return look;
    }
    if (QFileInfo(path).size() == 0)
        return look; // the exchange makes its tables in it at its start
    const QString name = QStringLiteral("ledger-look-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The handle and the query live in this block, so that both are gone when the connection
        // is removed after it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Trades not yet in the main file are read through SQLite's side files, as they stand; without them the
        // file is read as it is, with no lock and nothing made beside it.
        const QFileInfo wal(path + JournalSchema::kWal);
        // The immutable way below ignores the write-ahead log, so with a log that holds anything
        // it would miss trades already committed.
        if (wal.exists() && wal.size() > 0) {
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        } else {
            // Built as a URL so that a "?", "#" or "%" in the path is escaped and not read as part
            // of the URI.
            QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
            // Tells SQLite that the file will not change, so it takes no locks and makes no side
            // files.
            url.setQuery(QStringLiteral("immutable=1"));
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
            // Without QSQLITE_OPEN_URI the whole URL would be taken for a file name.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        }
        if (!db.open()) {
            look.problem = db.lastError().text();
        } else {
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA user_version"));
            // -1 stands for a query that failed, apart from the 0 of a database that never set a
            // version.
            const int version = query.next() ? query.value(0).toInt() : -1;
            // Copied now, as the next exec on this query replaces the error.
            const QString unread = query.lastError().text();
            query.finish();
            // Only the exchange's own table is read: never a view another program put in its place.
            query.exec(QStringLiteral("SELECT type FROM sqlite_master WHERE name = 'trade'"));
            const bool table = query.next() && query.value(0).toString() == QStringLiteral("table");
            query.finish();
            // From the least readable to the most, so that the first reason found is the one told:
            // with kVersion 1, a version 2 is a newer ledger, while 0, or 1 without the table, is
            // no ledger. The trades are read only when all of these pass.
            if (version < 0)
                look.problem = unread.isEmpty() ? QStringLiteral("файл не читается как база данных") : unread;
            else if (version > kVersion)
                look.problem = QStringLiteral("книга сделок записана более новой версией биржи");
            else if (version != kVersion || !table)
                look.problem = QStringLiteral("файл — не книга сделок биржи");
            else if (!query.exec(kEveryTradeQuery))
                look.problem = query.lastError().text();
            else
                while (query.next()) {
                    Record record{EntryOf(query), QDateTime::fromString(query.value(12).toString(), Qt::ISODateWithMs),
                                  std::nullopt};
                    const QString outcome = query.value(13).toString();
                    if (outcome == QStringLiteral("done"))
                        record.outcome = Settled::Done;
                    else if (outcome == QStringLiteral("undone"))
                        record.outcome = Settled::Undone;
                    else
                        look.unsettled.push_back(record.entry);
                    look.trades.push_back(record);
                }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return look;
}

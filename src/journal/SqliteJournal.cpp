// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqliteJournal.h"

#include "ContinueForm.h"
#include "files/GameFacts.h"
#include "generator/EventCatalogue.h"
#include "platform/PlatformError.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cmath>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Version 1 of the schema. Times are UTC, ISO 8601 with milliseconds; goods are 1 to 16.
const char* const kSchema[] = {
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

QString Now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QDateTime Time(const QVariant& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// SQLite keeps a NaN as NULL; the run then takes the value the file holds, which a step never changes for a good it
// could compute.
QVariant Real(double value) {
    return std::isnan(value) ? QVariant() : QVariant(value);
}

struct SqlFailure {
    QString text;
};

// SQLite's own words are English: the administrator reads what they mean, with SQLite's text after it.
QString Said(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt() & 0xff; // the primary result code
    QString meaning;
    switch (code) {
    case 8: // SQLITE_READONLY
        meaning = QStringLiteral("файл журнала доступен только для чтения");
        break;
    case 10: // SQLITE_IOERR
        meaning = QStringLiteral("ошибка ввода-вывода");
        break;
    case 11: // SQLITE_CORRUPT
        meaning = QStringLiteral("журнал повреждён");
        break;
    case 13: // SQLITE_FULL
        meaning = QStringLiteral("диск заполнен");
        break;
    case 14: // SQLITE_CANTOPEN
        meaning = QStringLiteral("файл журнала не открывается");
        break;
    case 26: // SQLITE_NOTADB
        meaning = QStringLiteral("это не база данных");
        break;
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        meaning = QStringLiteral("журнал занят другой программой");
        break;
    default:
        meaning = QStringLiteral("ошибка SQLite");
        break;
    }
    return QStringLiteral("%1 (%2)").arg(meaning, error.text().trimmed());
}

QSqlQuery Run(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw SqlFailure{Said(query.lastError())};
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw SqlFailure{Said(query.lastError())};
    return query;
}

QString OutcomeText(RunJournal::Outcome outcome) {
    switch (outcome) {
    case RunJournal::Outcome::Completed:
        return QStringLiteral("completed");
    case RunJournal::Outcome::ConsoleEnded:
        return QStringLiteral("console ended");
    case RunJournal::Outcome::Failed:
        return QStringLiteral("failure");
    }
    return QString();
}

// Where the journal or its side files are a link or not a regular file, nothing of them is opened.
bool PlainOrMissing(const QString& path) {
#ifndef _WIN32
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
#else
    return !QFileInfo(path).isSymLink();
#endif
}

} // namespace

SqliteJournal::SqliteJournal(QString path, std::function<void(const QString&)> warn)
    : path_(std::move(path)), warn_(std::move(warn)),
      connection_(QStringLiteral("journal-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

SqliteJournal::~SqliteJournal() {
    delete form_.data();
    statements_.clear();
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

void SqliteJournal::Unusable(const QString& message) {
    state_ = State::Unusable;
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::database(connection_, false).close();
    if (warn_)
        warn_(message + QStringLiteral(" Игра идёт без журнала: если консоль остановится, продолжить игру будет "
                                       "нельзя."));
}

bool SqliteJournal::Open() {
    if (state_ != State::Closed)
        return state_ == State::Ready;
    for (const QString& file :
         {path_, path_ + QStringLiteral("-wal"), path_ + QStringLiteral("-shm"), path_ + QStringLiteral(".lock")})
        if (!PlainOrMissing(file)) {
            Unusable(QStringLiteral("Журнал игры %1 не открыт: на его месте символическая ссылка, папка или другой "
                                    "не обычный файл.")
                         .arg(file));
            return false;
        }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        Unusable(QStringLiteral("Журнал игры не открыт: в этой установке нет драйвера SQLite для Qt "
                                "(пакет libqt6sql6-sqlite)."));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        Unusable(QStringLiteral("Журнал игры %1 не открывается: %2.").arg(path_, Said(db.lastError())));
        return false;
    }
    try {
        // Read before anything is written: a file that is no journal of ours, or one of a newer console, stays
        // exactly as it is.
        QSqlQuery versionQuery = Run(db, QStringLiteral("PRAGMA user_version"));
        const int version = versionQuery.next() ? versionQuery.value(0).toInt() : 0;
        versionQuery.finish();
        if (version > kSchemaVersion) {
            Unusable(QStringLiteral("Журнал игры %1 записан более новой версией консоли (версия схемы %2, эта консоль "
                                    "знает версию %3); файл не изменён.")
                         .arg(path_)
                         .arg(version)
                         .arg(kSchemaVersion));
            return false;
        }
        QSqlQuery tables = Run(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        tables.next();
        const int count = tables.value(0).toInt();
        tables.finish(); // no statement may stay open while the journal mode changes
        if (version == 0 && count != 0) {
            Unusable(QStringLiteral("Файл %1 — база данных, но не журнал игры; файл не изменён.").arg(path_));
            return false;
        }
        // WAL lets the monitor read while the console writes; where it cannot work (a network share), SQLite's
        // rollback journal stays.
        Run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        Run(db, QStringLiteral("PRAGMA synchronous=FULL"));
        if (version < kSchemaVersion) {
            if (!db.transaction())
                throw SqlFailure{Said(db.lastError())};
            // The migration path: version 0 is a new journal; later versions add their steps here in order.
            if (version < 1)
                for (const char* statement : kSchema)
                    Run(db, QString::fromLatin1(statement));
            Run(db, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
            if (!db.commit())
                throw SqlFailure{Said(db.lastError())};
        }
    } catch (const SqlFailure& failure) {
        db.rollback();
        Unusable(QStringLiteral("Журнал игры %1 нельзя использовать: %2.").arg(path_, failure.text));
        return false;
    }
    state_ = State::Ready;
    return true;
}

std::optional<RunJournal::Game> SqliteJournal::Interrupted() {
    if (!Open())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    try {
        QSqlQuery last =
            Run(db, QStringLiteral("SELECT id, game, outcome, continuable FROM run ORDER BY id DESC LIMIT 1"));
        if (!last.next())
            return std::nullopt;
        const QString outcome = last.value(2).toString();
        if (last.value(3).toInt() == 0 || outcome == QStringLiteral("completed") ||
            outcome == QStringLiteral("abandoned") || outcome == QStringLiteral("continued"))
            return std::nullopt;
        if (last.value(2).isNull() && !lock_) { // under our own lock, it is this console's to continue
            // No word of its end: a crash, a kill, or a console that is still playing it. A live console holds the
            // lock; the lock of a dead one is stale and taken over.
            if (!PlainOrMissing(path_ + QStringLiteral(".lock")))
                return std::nullopt;
            QLockFile probe(path_ + QStringLiteral(".lock"));
            probe.setStaleLockTime(0);
            if (!probe.tryLock(0))
                return std::nullopt;
            probe.unlock();
        }
        return LoadGame(last.value(0).toLongLong(), last.value(1).toLongLong());
    } catch (const SqlFailure&) {
        return std::nullopt;
    }
}

std::optional<RunJournal::Game> SqliteJournal::LoadGame(qint64 run, qint64 game) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    Game result;
    result.run = run;
    QSqlQuery head = Run(db, QStringLiteral("SELECT started, final_hook_begun FROM game WHERE id = ?"), {game});
    if (!head.next())
        return std::nullopt;
    result.started = Time(head.value(0));
    result.finalHookBegun = !head.value(1).isNull();
    result.lastRecord = result.started;
    const auto seen = [&](const QVariant& time) {
        if (!time.isNull() && Time(time) > result.lastRecord)
            result.lastRecord = Time(time);
    };
    seen(head.value(1));

    QSqlQuery runs = Run(db, QStringLiteral("SELECT started, ended FROM run WHERE game = ?"), {game});
    while (runs.next()) {
        seen(runs.value(0));
        seen(runs.value(1));
    }

    // The draw must be whole and plain: slots 1, 2, ... each with a number the draw can give, none twice.
    QSqlQuery draws =
        Run(db, QStringLiteral("SELECT slot, number, accepted FROM draw WHERE game = ? ORDER BY slot"), {game});
    std::array<bool, 30> taken{};
    while (draws.next()) {
        const int slot = draws.value(0).toInt();
        const int number = draws.value(1).toInt();
        if (slot != int(result.drawn.size()) + 1 || slot > GameFacts::kNumbers || number < 1 ||
            number > GameFacts::kNumbers || taken[static_cast<std::size_t>(number)])
            return std::nullopt;
        taken[static_cast<std::size_t>(number)] = true;
        result.drawn.push_back(static_cast<std::int16_t>(number));
        seen(draws.value(2));
    }

    QSqlQuery events = Run(db,
                           QStringLiteral("SELECT slot, number, place, headline, hook_begun, board_written, "
                                          "market_computed, quantities_written, market_done FROM event "
                                          "WHERE game = ? ORDER BY slot"),
                           {game});
    int expectedPlace = 1;
    while (events.next()) {
        Event event;
        event.slot = events.value(0).toInt();
        event.number = events.value(1).toInt();
        event.place = events.value(2).toInt();
        if (event.slot < 1 || event.slot > int(result.drawn.size()) ||
            result.drawn[static_cast<std::size_t>(event.slot - 1)] != event.number ||
            event.number > GameFacts::kEvents || event.place != expectedPlace++)
            return std::nullopt;
        const std::array<std::pair<int, Stage>, 5> stages = {{{4, Stage::HookBegun},
                                                              {5, Stage::BoardWritten},
                                                              {6, Stage::MarketComputed},
                                                              {7, Stage::QuantitiesWritten},
                                                              {8, Stage::MarketDone}}};
        for (const auto& [column, stage] : stages)
            if (!events.value(column).isNull()) {
                event.stage = stage;
                seen(events.value(column));
            }
        if (event.stage >= Stage::BoardWritten) {
            ++result.performed;
            result.lastHeadline = events.value(3).toString();
        }
        if (event.stage == Stage::MarketComputed || event.stage == Stage::QuantitiesWritten) {
            QSqlQuery values = Run(db,
                                   QStringLiteral("SELECT good, quantity_after, price_after FROM market_step "
                                                  "WHERE game = ? AND slot = ?"),
                                   {game, event.slot});
            while (values.next()) {
                const int good = values.value(0).toInt();
                if (good < Index(kFirstGood) || good > Index(kLastGood) || values.value(1).isNull() ||
                    values.value(2).isNull())
                    continue;
                // A value the market step could never have written (a journal edited by hand): nothing to go on
                // with.
                bool numeric = false;
                bool priced = false;
                const double quantity = values.value(1).toDouble(&numeric);
                const double price = values.value(2).toDouble(&priced);
                if (!numeric || !priced || !std::isfinite(quantity) || !std::isfinite(price))
                    return std::nullopt;
                const auto r = static_cast<std::size_t>(good);
                event.after.quantity[r] = quantity;
                event.after.price[r] = price;
                event.known[r] = true;
            }
        }
        result.events.push_back(event);
    }
    // Every event drawn before the last number has its record: a game with one missing cannot be told whole.
    for (std::size_t slot = 1; slot <= result.drawn.size() && slot < std::size_t(GameFacts::kNumbers); ++slot)
        if (result.drawn[slot - 1] <= GameFacts::kEvents &&
            std::none_of(result.events.begin(), result.events.end(),
                         [&](const Event& event) { return event.slot == int(slot); }))
            return std::nullopt;
    return result;
}

void SqliteJournal::Ask(const Game& game, std::function<void(bool goOn)> answer) {
    if (!form_)
        form_ = new ContinueForm();
    form_->Offer(game, std::move(answer));
}

bool SqliteJournal::TakeLock() {
    if (lock_)
        return true;
    // The lock is read by its holder's successors: a FIFO or a link there would hold or fool them.
    if (!PlainOrMissing(path_ + QStringLiteral(".lock"))) {
        Unusable(QStringLiteral("Журнал игры %1 не открыт: на месте его блокировки %2 символическая ссылка, папка или "
                                "другой не обычный файл.")
                     .arg(path_, path_ + QStringLiteral(".lock")));
        return false;
    }
    lock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    return true;
}

std::optional<RunJournal::Game> SqliteJournal::Claim(const Game& asked) {
    if (!Open() || !TakeLock())
        return std::nullopt;
    // Read afresh under the lock: the game asked about must still be the one left unfinished.
    const auto now = Interrupted();
    if (!now || now->run != asked.run) {
        lock_.reset();
        return std::nullopt;
    }
    return now;
}

void SqliteJournal::Abandon(const Game& game) {
    if (state_ != State::Ready || !lock_)
        return;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    try {
        // Only a run still left unfinished: a finished or continued one keeps its word.
        Run(db,
            QStringLiteral("UPDATE run SET outcome = 'abandoned', ended = coalesce(ended, ?) WHERE id = ? AND "
                           "(outcome IS NULL OR outcome IN ('console ended', 'failure'))"),
            {Now(), game.run});
    } catch (const SqlFailure& failure) {
        Failed(failure.text);
    }
}

void SqliteJournal::RunStarted(std::int16_t halfInterval, const MarketTables& market,
                               const std::optional<Game>& continues) {
    recording_ = false;
    markPending_ = false;
    run_ = 0;
    if (!Open())
        return;
    if (!TakeLock()) {
        if (state_ != State::Ready)
            return;
        if (warn_)
            warn_(QStringLiteral("Журнал игры %1 занят другой запущенной консолью. Эта игра идёт без журнала: если "
                                 "консоль остановится, продолжить игру будет нельзя.")
                      .arg(path_));
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    try {
        if (!db.transaction())
            throw SqlFailure{Said(db.lastError())};
        const QString now = Now();
        if (continues) {
            QSqlQuery old = Run(db, QStringLiteral("SELECT game FROM run WHERE id = ?"), {continues->run});
            if (!old.next())
                throw SqlFailure{QStringLiteral("прерванная игра не найдена")};
            game_ = old.value(0).toLongLong();
            Run(db, QStringLiteral("UPDATE run SET outcome = 'continued', ended = coalesce(ended, ?) WHERE id = ?"),
                {now, continues->run});
        } else {
            game_ = Run(db, QStringLiteral("INSERT INTO game (started) VALUES (?)"), {now}).lastInsertId().toLongLong();
        }
        run_ = Run(db, QStringLiteral("INSERT INTO run (game, continues, started, half_interval) VALUES (?, ?, ?, ?)"),
                   {game_, continues ? QVariant(continues->run) : QVariant(), now, int(halfInterval)})
                   .lastInsertId()
                   .toLongLong();
        for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
            const auto i = static_cast<std::size_t>(r);
            Run(db,
                QStringLiteral(
                    "INSERT INTO run_market (run, good, quantity, price, elasticity) VALUES (?, ?, ?, ?, ?)"),
                {run_, r, Real(market.quantity[i]), Real(market.price[i]), Real(market.elasticity[i])});
        }
        if (!db.commit())
            throw SqlFailure{Said(db.lastError())};
        recording_ = true;
    } catch (const SqlFailure& failure) {
        db.rollback();
        run_ = 0;
        Failed(failure.text);
    }
}

void SqliteJournal::Record(const std::function<void()>& statements, bool keepOpen) {
    if (!recording_) {
        if (markPending_)
            MarkNotContinuable();
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    try {
        if (!open_) {
            if (!db.transaction())
                throw SqlFailure{Said(db.lastError())};
            open_ = true;
        }
        statements();
        if (!keepOpen) {
            open_ = false;
            if (!db.commit())
                throw SqlFailure{Said(db.lastError())};
        }
    } catch (const SqlFailure& failure) {
        open_ = false;
        db.rollback();
        Failed(failure.text);
    }
}

void SqliteJournal::CommitOpen() {
    if (open_)
        Record([] {});
}

void SqliteJournal::Write(const QString& sql, const QVariantList& values) {
    // Each statement is prepared once per journal: a stage costs its sync, not its parsing.
    auto statement = statements_.find(sql);
    if (statement == statements_.end()) {
        QSqlQuery query(QSqlDatabase::database(connection_, false));
        if (!query.prepare(sql))
            throw SqlFailure{Said(query.lastError())};
        statement = statements_.insert(sql, query);
    }
    for (int i = 0; i < int(values.size()); ++i)
        statement->bindValue(i, values[i]);
    if (!statement->exec())
        throw SqlFailure{Said(statement->lastError())};
    statement->finish();
}

void SqliteJournal::Failed(const QString& reason) {
    recording_ = false;
    markPending_ = run_ != 0;
    if (!failureSaid_ && warn_)
        warn_(QStringLiteral("Запись в журнал игры %1 не удалась: %2. Игра продолжается, но если консоль "
                             "остановится, продолжить эту игру будет нельзя.")
                  .arg(path_, reason));
    failureSaid_ = true;
    MarkNotContinuable();
}

void SqliteJournal::MarkNotContinuable() {
    if (open_) {
        QSqlDatabase::database(connection_, false).rollback();
        open_ = false;
    }
    if (run_ == 0) {
        markPending_ = false;
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    try {
        Run(db, QStringLiteral("UPDATE run SET continuable = 0 WHERE id = ?"), {run_});
        markPending_ = false;
    } catch (const SqlFailure&) {
        markPending_ = true; // tried again at the next stage
    }
}

void SqliteJournal::StampEvent(int slot, const char* column) {
    Record([&] {
        Write(QStringLiteral("UPDATE event SET %1 = ? WHERE game = ? AND slot = ?").arg(QLatin1String(column)),
              {Now(), game_, slot});
    });
}

void SqliteJournal::NumberAccepted(int slot, int number, const WorldEvent* event, int place) {
    // An event's number is committed together with its hook's start, which the run records next, before it does
    // anything for the event: one sync fewer, and still nothing done that the journal does not know of.
    Record(
        [&] {
            const QString now = Now();
            Write(QStringLiteral("INSERT INTO draw (game, slot, number, run, accepted) VALUES (?, ?, ?, ?, ?)"),
                  {game_, slot, number, run_, now});
            if (!event)
                return;
            Write(QStringLiteral("INSERT INTO event (game, slot, number, place, headline) VALUES (?, ?, ?, ?, ?)"),
                  {game_, slot, number, place, event->headline});
            int position = 1;
            for (const Adjustment& adjustment : event->adjustments)
                Write(QStringLiteral("INSERT INTO adjustment (game, slot, position, good, direction, rate) "
                                     "VALUES (?, ?, ?, ?, ?, ?)"),
                      {game_, slot, position++, Index(adjustment.good),
                       adjustment.direction == Raise ? QStringLiteral("raise") : QStringLiteral("cut"),
                       adjustment.rate});
        },
        event != nullptr);
}

void SqliteJournal::HookBegun(int slot) {
    StampEvent(slot, "hook_begun");
}

void SqliteJournal::HookNotStarted(int slot) {
    Record([&] {
        Write(QStringLiteral("UPDATE event SET hook_begun = NULL WHERE game = ? AND slot = ?"), {game_, slot});
    });
}

void SqliteJournal::BoardWritten(int slot) {
    StampEvent(slot, "board_written");
}

void SqliteJournal::MarketComputed(int slot, const MarketTables& before, const MarketTables& after) {
    Record([&] {
        for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
            const auto i = static_cast<std::size_t>(r);
            Write(QStringLiteral("INSERT OR REPLACE INTO market_step (game, slot, good, quantity_before, price_before, "
                                 "quantity_after, price_after) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {game_, slot, r, Real(before.quantity[i]), Real(before.price[i]), Real(after.quantity[i]),
                   Real(after.price[i])});
        }
        Write(QStringLiteral("UPDATE event SET market_computed = ? WHERE game = ? AND slot = ?"), {Now(), game_, slot});
    });
}

void SqliteJournal::QuantitiesWritten(int slot) {
    // Kept for the record at MarketDone: a step recorded but not done writes both files again from its recorded
    // values anyway, so this moment needs no sync of its own.
    quantitiesWritten_ = {slot, Now()};
}

void SqliteJournal::MarketDone(int slot) {
    const QVariant quantities = quantitiesWritten_.first == slot ? QVariant(quantitiesWritten_.second) : QVariant();
    Record([&] {
        Write(QStringLiteral("UPDATE event SET quantities_written = coalesce(?, quantities_written), market_done = ? "
                             "WHERE game = ? AND slot = ?"),
              {quantities, Now(), game_, slot});
    });
}

void SqliteJournal::FinalHookBegun() {
    Record([&] { Write(QStringLiteral("UPDATE game SET final_hook_begun = ? WHERE id = ?"), {Now(), game_}); });
}

void SqliteJournal::FinalHookNotStarted() {
    Record([&] { Write(QStringLiteral("UPDATE game SET final_hook_begun = NULL WHERE id = ?"), {game_}); });
}

void SqliteJournal::RunEnded(Outcome outcome, const PlatformError* failure) {
    CommitOpen();
    if (run_ != 0 && (recording_ || markPending_)) {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        try {
            if (markPending_)
                MarkNotContinuable();
            if (!db.transaction())
                throw SqlFailure{Said(db.lastError())};
            const QString now = Now();
            Run(db,
                QStringLiteral(
                    "UPDATE run SET ended = ?, outcome = ?, failure_number = ?, failure_text = ? WHERE id = ?"),
                {now, OutcomeText(outcome), failure ? QVariant(failure->Number()) : QVariant(),
                 failure ? QVariant(failure->Text()) : QVariant(), run_});
            if (outcome == Outcome::Completed)
                Run(db, QStringLiteral("UPDATE game SET completed = ? WHERE id = ?"), {now, game_});
            if (!db.commit())
                throw SqlFailure{Said(db.lastError())};
        } catch (const SqlFailure& error) {
            db.rollback();
            Failed(error.text);
        }
    }
    recording_ = false;
    markPending_ = false;
    run_ = 0;
    lock_.reset();
}

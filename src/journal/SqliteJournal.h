// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The run journal: journal.sqlite in the console's working directory, an SQLite database (Qt SQL) that another
// program may read while the console writes (WAL). Every stage of a run is one committed transaction, written
// before the stage is taken or after it is done (see RunJournal), so that a game can go on exactly where any end
// of the console left it. Its schema is versioned (PRAGMA user_version) and documented in the README.
//
// A journal that cannot be opened, is not one, or comes from a newer console is never touched: the console says
// so once and plays on without it. A write that fails during a run is said once too; the run goes on, and the
// journal keeps trying to mark that run as one that can no longer be continued.

#include "ContinueForm.h"
#include "generator/RunJournal.h"

#include <QHash>
#include <QLockFile>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>

class EventCatalogue;

class SqliteJournal : public RunJournal {
public:
    static constexpr int kSchemaVersion = 1;
    static inline const QString kFileName = QStringLiteral("journal.sqlite");

    // `warn` shows a message without stopping anything; `catalogue` names the events of a game.
    SqliteJournal(QString path, std::function<void(const QString&)> warn);
    ~SqliteJournal() override;
    SqliteJournal(const SqliteJournal&) = delete;
    SqliteJournal& operator=(const SqliteJournal&) = delete;

    std::optional<Game> Interrupted() override;
    void Ask(const Game& game, std::function<void(bool goOn)> answer) override;
    std::optional<Game> Claim(const Game& asked) override;
    void Abandon(const Game& game) override;

    void RunStarted(std::int16_t halfInterval, const MarketTables& market,
                    const std::optional<Game>& continues) override;
    bool Recording() const override { return recording_; }

    void NumberAccepted(int slot, int number, const WorldEvent* event, int place) override;
    void HookBegun(int slot) override;
    void HookNotStarted(int slot) override;
    void BoardWritten(int slot) override;
    void MarketComputed(int slot, const MarketTables& before, const MarketTables& after) override;
    void QuantitiesWritten(int slot) override;
    void MarketDone(int slot) override;
    void FinalHookBegun() override;
    void FinalHookNotStarted() override;
    void RunEnded(Outcome outcome, const PlatformError* failure) override;

    // The question window while it exists, for a look at it.
    ContinueForm* Question() const { return form_; }

private:
    bool Open();
    // The journal's lock for this console; false when another live console holds it.
    bool TakeLock();
    void Unusable(const QString& message);
    // One stage in one transaction, committed unless `keepOpen` leaves it for the next stage to commit; a failure
    // makes the rest of the run unrecorded.
    void Record(const std::function<void()>& statements, bool keepOpen = false);
    void CommitOpen();
    // One statement of a stage, prepared once.
    void Write(const QString& sql, const QVariantList& values);
    void Failed(const QString& reason);
    void MarkNotContinuable();
    std::optional<Game> LoadGame(qint64 run, qint64 game);
    void StampEvent(int slot, const char* column);

    QString path_;
    std::function<void(const QString&)> warn_;
    QString connection_;
    enum class State { Closed, Ready, Unusable } state_ = State::Closed;
    std::unique_ptr<QLockFile> lock_;
    qint64 game_ = 0;
    qint64 run_ = 0;
    bool recording_ = false;
    bool markPending_ = false; // a write failed and the run is not yet marked as not to be continued
    bool failureSaid_ = false;
    QPointer<ContinueForm> form_;
    bool open_ = false; // a stage's transaction waits for the next stage's commit
    QHash<QString, QSqlQuery> statements_;
    std::pair<int, QString> quantitiesWritten_; // the slot and time the quantity file was last written
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console's writer of the run journal (journal.sqlite in its working directory, see JournalSchema). Every stage
// of a run is committed, written before the stage is taken or after it is done (see RunJournal), so that a game can
// go on exactly where any end of the console left it. An event waits for the disk three times, each where an end
// could otherwise make a continued game do a thing twice: its number with its hook's start (before the hook), the
// step's values (before a market file is written), the step's end (before the exchange may trade again). Its board's
// stage needs no wait of its own: lost, the same headline is written again. Whether a game can go on is the one
// reader's answer (JournalRead::Decide), the same the monitor and the check give.
//
// A journal that cannot be opened, is not one, or comes from a newer console is never touched: the console says so
// once and plays on without it. No call waits more than a moment for another program's lock on the file: a stage
// that cannot be recorded in time is a failing write, said once; the run goes on, and the journal keeps trying,
// without waiting, to mark that run as one that can no longer be continued, and to record how it ended. A game that
// reached its end whose end cannot be recorded is said too, and marked the same way: it is never offered as
// interrupted.

#include "JournalSchema.h"
#include "game/RunJournal.h"

#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

class SqliteJournal : public RunJournal {
public:
    static constexpr int kSchemaVersion = JournalSchema::kVersion;
    static inline const QString kFileName = JournalSchema::kFileName;

    // `warn` shows a message without stopping anything.
    SqliteJournal(QString path, std::function<void(const QString&)> warn);
    ~SqliteJournal() override;
    SqliteJournal(const SqliteJournal&) = delete;
    SqliteJournal& operator=(const SqliteJournal&) = delete;

    std::optional<Game> Interrupted(const Drives& drives, const EventCatalogue& catalogue) override;
    QString NotOffered() const override { return notOffered_.reason; }
    Claimed Claim(const Game& asked) override;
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

private:
    bool Open();
    // The journal's lock for this console.
    enum class Lock { Taken, HeldByOther, CannotMake };
    Lock TakeLock(QString* why = nullptr);
    void Unusable(const QString& message);
    std::optional<Game> Read(bool underOwnLock);
    // One stage in one transaction, committed unless `keepOpen` leaves it for the next stage to commit; a failure
    // makes the rest of the run unrecorded. A stage not `synced` is committed without waiting for the disk: seen by
    // the readers at once, and made durable by the next synced commit, for a stage a continued game may lose.
    enum class Sync { Wait, Later };
    void Record(const std::function<void()>& statements, bool keepOpen = false, Sync sync = Sync::Wait);
    void CommitOpen();
    void Failed(const JournalError& error);
    void MarkNotContinuable();
    // How the last run ended, written when the journal can be written again.
    void WriteEnd();
    void EndNotWritten(const JournalError& error);
    void StampEvent(int slot, const char* column, Sync sync = Sync::Wait);

    QString path_;
    std::function<void(const QString&)> warn_;
    enum class State { Closed, Ready, Unusable } state_ = State::Closed;
    std::unique_ptr<JournalConnection> db_;
    std::unique_ptr<QLockFile> lock_;
    bool busyAtOpen_ = false; // unusable only while another program held it: asked again at the next game
    const Drives* drives_ = nullptr;
    const EventCatalogue* catalogue_ = nullptr;
    qint64 game_ = 0;
    qint64 run_ = 0;
    bool recording_ = false;
    bool markPending_ = false; // a write failed and the run is not yet marked as not to be continued
    bool failureSaid_ = false;
    bool open_ = false;                         // a stage's transaction waits for the next stage's commit
    std::pair<int, QString> quantitiesWritten_; // the slot and time the quantity file was last written
    struct NotOffered {
        qint64 run = 0;
        QString reason;
    } notOffered_;
    struct End {
        qint64 run = 0;
        qint64 game = 0;
        QString outcome;
        QVariant failureNumber;
        QVariant failureText;
        QString time;
        bool said = false;   // its failed write was said
        bool marked = false; // the run is marked as one not to be continued
    };
    std::optional<End> endPending_;
};

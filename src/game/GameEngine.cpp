// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameEngine.h"

#include "EventCatalogue.h"
#include "Market.h"
#include "files/GameFacts.h"
#include "files/MarketFiles.h"
#include "files/NewsBoard.h"
#include "platform/DriveLock.h"
#include "platform/Drives.h"
#include "platform/HookStarter.h"
#include "platform/PlatformError.h"
#include "platform/Random.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace {

using GameFacts::kFinalHook;
using GameFacts::kNumbers;

constexpr double kDrawPause = 0.005;
// The market step polls a market range held by another program this often, and says so once it has waited this long.
constexpr int kMarketPollMs = 50;
constexpr int kMarketHeldToldMs = 2000;

// The journal hears of the step's values before any market file is written, and of each file as it is.
class Recorder : public MarketStepObserver {
public:
    Recorder(RunJournal& journal, int slot) : journal_(journal), slot_(slot) {}
    bool Sync() const override { return journal_.Recording(); }
    void Computed(const MarketTables& before, const MarketTables& after) override {
        journal_.MarketComputed(slot_, before, after);
    }
    void QuantitiesStored() override { journal_.QuantitiesWritten(slot_); }

private:
    RunJournal& journal_;
    int slot_;
};

// The event a continued game finishes first: its last number's, while numbers are left to draw.
const RunJournal::Event* InProgress(const RunJournal::Game& game) {
    const int last = static_cast<int>(game.drawn.size());
    if (last >= kNumbers)
        return nullptr;
    const RunJournal::Event* found = nullptr;
    for (const RunJournal::Event& event : game.events)
        if (event.slot == last)
            found = &event;
    return found;
}

// A market step begun and not done: it writes the values it recorded.
bool StepUnfinished(const RunJournal::Event* event) {
    return event && event->stage > RunJournal::Stage::BoardWritten && event->stage < RunJournal::Stage::MarketDone;
}

// Lets the drive's market range go once a step's write is over, however it ends.
struct MarketReleased {
    DriveLock& lock;
    ~MarketReleased() { lock.ReleaseRange(DriveLock::Range::Market); }
};

} // namespace

GameEngine::GameEngine(const Drives& drives, HookStarter& hooks, RandomSource& random, const EventCatalogue& catalogue,
                       RunJournal* journal, Waiter& waiter, GameObserver& observer)
    : drives_(drives), hooks_(hooks), random_(random), catalogue_(catalogue), journal_(journal ? *journal : none_),
      waiter_(waiter), observer_(observer) {}

void GameEngine::Play(std::int16_t halfInterval, const std::optional<RunJournal::Game>& continuing,
                      const std::optional<RunJournal::Game>& givenUp) {
    observer_.Begun();
    // One game per shared drive, whether or not the journal works: two draws on one board would mix for the teams.
    const QString drive = drives_.Native(GameFacts::kSharedDrive);
    DriveLock gameLock(drives_.File(GameFacts::kGameLockFile));
    lock_ = &gameLock;
    const auto forget = qScopeGuard([this] { lock_ = nullptr; });
    // An exchange trades only while a console holds the game range: taking the market range first keeps every trade
    // out from here to the unfinished step's write, whose recorded values would wipe out a trade made in between.
    if (continuing)
        TakeMarket();
    qint64 holder = 0;
    QString why;
    switch (gameLock.TakeRange(DriveLock::Range::Game, &holder, &why)) {
    case DriveLock::Result::Taken:
        break;
    case DriveLock::Result::Held:
        gameLock.ReleaseRange(DriveLock::Range::Market);
        observer_.DriveHeld(drive, holder);
        return;
    case DriveLock::Result::Refused:
        gameLock.ReleaseRange(DriveLock::Range::Market);
        observer_.DriveRefused(why);
        return;
    case DriveLock::Result::NoLock:
        observer_.DriveUnmarked(why);
        break;
    }
    if (continuing && !StepUnfinished(InProgress(*continuing)))
        gameLock.ReleaseRange(DriveLock::Range::Market);
    if (givenUp)
        journal_.Abandon(*givenUp);
    halfInterval_ = halfInterval;
    observer_.Started(halfInterval);

    journal_.RunStarted(halfInterval, ReadMarket(drives_).tables, continuing);
    try {
        Draw(continuing);
    } catch (const PlatformError& error) {
        journal_.RunEnded(RunJournal::Outcome::Failed, &error);
        throw;
    } catch (const std::exception& error) {
        const PlatformError failure(-1, QString::fromLocal8Bit(error.what()));
        journal_.RunEnded(RunJournal::Outcome::Failed, &failure);
        throw;
    } catch (const GameStopped&) {
        journal_.RunEnded(RunJournal::Outcome::ConsoleEnded);
        throw;
    }
    journal_.RunEnded(RunJournal::Outcome::Completed);
}

void GameEngine::Draw(const std::optional<RunJournal::Game>& continuing) {
    // The draw: slots 1 to 29 take the accepted numbers in the order drawn. Slot 30 is never filled and stays 0,
    // so 0 is always rejected along with every number accepted before.
    std::array<std::int16_t, kNumbers + 2> drawTable{};
    int nextSlot = 1;
    NewsBoard board;
    MarketTables tables;
    bool finalHookBegun = false;

    if (continuing) {
        // The game goes on where it stopped: the same draw, the same headline list, the event in progress finished
        // from the stage it reached, and nothing done twice.
        for (const std::int16_t number : continuing->drawn)
            drawTable[static_cast<std::size_t>(nextSlot++)] = number;
        for (const RunJournal::Event& event : continuing->events)
            if (event.stage >= RunJournal::Stage::BoardWritten)
                board.Place(catalogue_.Find(event.number)->headline);
        finalHookBegun = continuing->finalHookBegun;
        if (const RunJournal::Event* inProgress = InProgress(*continuing))
            Perform(*catalogue_.Find(inProgress->number), inProgress->slot, inProgress->stage, inProgress, board,
                    tables);
    }

    while (nextSlot <= kNumbers) {
        waiter_.Wait(kDrawPause);
        random_.Reseed();
        const double u = random_.Fraction();
        const auto drawn = static_cast<std::int16_t>(std::min(kNumbers, static_cast<int>(std::floor(u * 30.0))));
        if (std::find(drawTable.begin() + 1, drawTable.end(), drawn) != drawTable.end())
            continue;
        const int slot = nextSlot;
        drawTable[static_cast<std::size_t>(slot)] = drawn;
        ++nextSlot;
        if (nextSlot == kNumbers + 1) {
            journal_.NumberAccepted(slot, drawn, nullptr, 0);
            break; // the last number left ends the run unperformed
        }
        const WorldEvent* event = catalogue_.Find(drawn);
        journal_.NumberAccepted(slot, drawn, event, event ? board.NextPlace() : 0);
        if (event)
            Perform(*event, slot, RunJournal::Stage::Accepted, nullptr, board, tables);
    }

    observer_.DrawOver();
    if (!finalHookBegun) {
        journal_.FinalHookBegun();
        try {
            hooks_.Start(kFinalHook);
        } catch (const PlatformError&) {
            journal_.FinalHookNotStarted();
            throw;
        }
    }
    observer_.GameOver();
}

void GameEngine::Perform(const WorldEvent& event, int slot, RunJournal::Stage from, const RunJournal::Event* recorded,
                         NewsBoard& board, MarketTables& tables) {
    using Stage = RunJournal::Stage;
    const bool sync = journal_.Recording();
    if (from == Stage::Accepted) {
        journal_.HookBegun(slot); // before the start: a continued game never starts a hook twice
        try {
            hooks_.Start(event.hook);
        } catch (const PlatformError&) {
            journal_.HookNotStarted(slot); // nothing was started: once mended, the game goes on with it
            throw;
        }
    }
    if (from <= Stage::HookBegun) {
        board.Place(event.headline);
        board.Write(drives_.File(GameFacts::kNewsBoardFile), sync);
        journal_.BoardWritten(slot);
    }
    Recorder recorder(journal_, slot);
    if (from <= Stage::BoardWritten) {
        waiter_.Wait(halfInterval_);
        {
            // No trade between the step's read of the quantities and its write of the prices, or it would vanish.
            TakeMarket();
            const MarketReleased released{*lock_};
            ApplyAdjustments(drives_, tables, event.adjustments, &recorder);
            // Recorded before the range goes: a trade made after it could otherwise be wiped out by a continued
            // game that took the step for unfinished and wrote its recorded values again.
            journal_.MarketDone(slot);
        }
    } else if (from < Stage::MarketDone) {
        // A step begun and not done writes the values it recorded: the files may already hold some of them,
        // or other programs' changes since, so computing it again could apply the event twice.
        // Only the goods the event moves take their recorded values; the others keep what the files hold now,
        // the exchange's own changes since included. The market range is this console's since before its game
        // range (Play).
        {
            TakeMarket();
            const MarketReleased released{*lock_};
            LoadMarket(drives_, tables);
            for (const Adjustment& adjustment : event.adjustments) {
                const auto r = static_cast<std::size_t>(Index(adjustment.good));
                if (recorded->known[r]) {
                    tables.quantity[r] = recorded->after.quantity[r];
                    tables.price[r] = recorded->after.price[r];
                }
            }
            if (from == Stage::MarketComputed)
                StoreMarket(drives_, tables, &recorder);
            else
                StorePrices(drives_, tables, sync);
            journal_.MarketDone(slot);
        }
    }
    waiter_.Wait(halfInterval_);
}

void GameEngine::TakeMarket() {
    // Polled through the waiter, as every wait of the run is: the windows go on, an ending console stops the game
    // here, and the step is never given up. A range that cannot be had at all leaves the step as it always was.
    int waitedMs = 0;
    bool told = false;
    qint64 holder = 0;
    // While the step waits it says so, and the exchange starts no new trade: it lets go within one trade.
    const auto turnOver = qScopeGuard([this] { lock_->ReleaseRange(DriveLock::Range::StepWaits); });
    while (lock_->TakeRange(DriveLock::Range::Market, &holder) == DriveLock::Result::Held) {
        if (!lock_->Holds(DriveLock::Range::StepWaits))
            lock_->TakeRange(DriveLock::Range::StepWaits);
        if (!told && waitedMs >= kMarketHeldToldMs) {
            observer_.MarketHeld(holder);
            told = true;
        }
        waiter_.Wait(kMarketPollMs / 1000.0);
        waitedMs += kMarketPollMs;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exchange.h"

#include "files/ByteFile.h"
#include "files/GameFacts.h"
#include "files/SlotFile.h"
#include "files/TeamFile.h"
#include "journal/JournalSchema.h"
#include "platform/PlatformError.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

using TradeRules::Slots;

class Exchange::MarketHold {
public:
    MarketHold(DriveLock& lock, const GamePath& file) : lock_(lock) {
        const QDeadlineTimer deadline(kMarketPatienceMs);
        for (;;) {
            QString why;
            // A market step that waits has its turn first.
            const DriveLock::Result result = DriveLock::Holder(file, DriveLock::Range::StepWaits)
                                                 ? DriveLock::Result::Held
                                                 : lock_.TakeRange(DriveLock::Range::Market, nullptr, &why);
            switch (result) {
            case DriveLock::Result::Taken:
                return;
            case DriveLock::Result::Held:
                if (deadline.hasExpired())
                    throw PlatformError(
                        EBUSY,
                        QStringLiteral("шаг рынка не отпускает рынок дольше %1 с").arg(kMarketPatienceMs / 1000));
                QThread::msleep(2);
                break;
            case DriveLock::Result::Refused:
            case DriveLock::Result::NoLock:
                throw PlatformError(ENOLCK, why);
            }
        }
    }
    ~MarketHold() { lock_.ReleaseRange(DriveLock::Range::Market); }
    MarketHold(const MarketHold&) = delete;
    MarketHold& operator=(const MarketHold&) = delete;

private:
    DriveLock& lock_;
};

namespace {

const long long kMoneyOffset = SlotFile::Offset(SlotFile::kTeamBase, ResourceKind::Money);

long long HoldingOffset(int good) {
    return SlotFile::Offset(SlotFile::kTeamBase, Resource(good));
}

long long StockOffset(int good) {
    return SlotFile::Offset(SlotFile::kStartingBase, Resource(good));
}

// The team file's password record must end before the money's slot, or a trade would write over the password.
void CheckRecord(ByteFile& file) {
    const int recordBytes = TeamFile::ReadPassword(file).RecordBytes();
    if (TeamFile::SlotsUnderPassword(recordBytes) > 0)
        throw PlatformError(EINVAL, QStringLiteral("пароль в файле команды %1 заходит на её ячейки: торговать ей "
                                                   "нельзя, пока её не зарегистрируют заново")
                                        .arg(file.Path()));
}

} // namespace

Exchange::Exchange(const Drives& drives, const QString& workFolder)
    : drives_(drives), workFolder_(workFolder), lock_(drives.File(GameFacts::kGameLockFile)),
      ledger_(std::make_unique<TradeLedger>(workFolder + QLatin1Char('/') + GameFacts::kExchangeLedgerFile)) {
    // Two exchanges on one drive would each take the other's trades for a kill's leftovers.
    qint64 holder = 0;
    QString why;
    switch (lock_.TakeRange(DriveLock::Range::Exchange, &holder, &why)) {
    case DriveLock::Result::Taken:
        return;
    case DriveLock::Result::Held:
        throw StartupError(holder > 0 ? QStringLiteral("на диске игры уже работает биржа (процесс %1); вторая биржа "
                                                       "на том же диске не запускается")
                                            .arg(holder)
                                      : QStringLiteral("на диске игры уже работает биржа; вторая биржа на том же "
                                                       "диске не запускается"));
    case DriveLock::Result::Refused:
    case DriveLock::Result::NoLock:
        throw StartupError(why);
    }
}

Exchange::~Exchange() = default;

void Exchange::Reached(Step step) {
    if (fault)
        fault(step);
}

GamePath Exchange::TeamPath(const QString& team) const {
    if (!TeamFile::NameAllowed(team))
        throw PlatformError(EINVAL, QStringLiteral("нет команды с именем «%1»").arg(team));
    return drives_.File(GameFacts::kTeamFolder + QLatin1Char('\\') + team);
}

TradeRules::Verdict Exchange::Trade(const QString& team, const TradeRules::Ask& ask) {
    const GamePath teamPath = TeamPath(team);
    MarketHold hold(lock_, drives_.File(GameFacts::kGameLockFile));
    // A trade that failed half way is settled first: no trade stacks on one the ledger leaves open.
    if (behind_)
        RecoverHeld();
    const bool open = DriveLock::Holder(drives_.File(GameFacts::kGameLockFile), DriveLock::Range::Game).has_value();

    TradeRules::Team holdings;
    {
        ByteFile file(teamPath, ByteFile::Mode::ReadOnly); // a team whose file is gone has nothing to trade
        CheckRecord(file);
        const auto values = SlotFile::Read(file, SlotFile::kTeamBase, ResourceKind::Money, kLastGood);
        holdings.money = values[0];
        std::copy(values.begin() + 1, values.end(), holdings.goods.begin());
        file.Close();
    }
    const MarketTables market = ReadTradingTables(drives_);

    TradeRules::Verdict verdict = TradeRules::Judge(open, holdings, market.quantity, market.price, ask);
    if (verdict.refusal)
        return verdict;

    TradeLedger::Entry entry{0, team, ask.good, ask.side, ask.quantity, verdict.price, verdict.before, verdict.after};
    // Both files open before the trade is recorded, so that one that cannot be written is refused with nothing begun.
    ByteFile teamFile(teamPath, ByteFile::Mode::Existing);
    ByteFile stockFile(drives_.File(GameFacts::kQuantityFile), ByteFile::Mode::Existing);
    const qint64 id = ledger_->Begin(entry);
    Reached(Step::Recorded);
    try {
        teamFile.Write(kMoneyOffset, SlotFile::Encode(verdict.after.money));
        Reached(Step::MoneyWritten);
        teamFile.Write(HoldingOffset(ask.good), SlotFile::Encode(verdict.after.holding));
        Reached(Step::HoldingWritten);
        teamFile.Sync();
        teamFile.Close();
        Reached(Step::TeamSynced);
        // rfefsfbir last: once its slot holds the trade, the team file is known to hold it too.
        stockFile.Write(StockOffset(ask.good), SlotFile::Encode(verdict.after.stock));
        Reached(Step::StockWritten);
        stockFile.Sync();
        stockFile.Close();
        Reached(Step::MarketSynced);
    } catch (const PlatformError&) {
        // Half written: finished or undone now as after a kill, or before the next trade if that fails too.
        behind_ = true;
        try {
            RecoverHeld();
        } catch (const PlatformError&) {
            // The next trade tries again before it begins.
        }
        throw;
    }
    try {
        ledger_->Settle(id, TradeLedger::Settled::Done);
    } catch (const PlatformError&) {
        // The trade is on the disk: done, as recovery will find it. It is settled before the next trade begins.
        behind_ = true;
    }
    Reached(Step::Settled);
    return verdict;
}

bool Exchange::StepRead(int good, double before, double after, double now) const {
    const QString path = workFolder_ + QLatin1Char('/') + JournalSchema::kFileName;
    if (!QFileInfo::exists(path))
        return false;
    try {
        JournalConnection journal(path, JournalConnection::Mode::Read);
        // From the newest step back, while each step read what the one before it wrote: those are the steps since
        // the kill, as no trade ran between them. The earliest of them read the trade's stock or the one before it.
        // An older step that read the same number by chance, a game ago, says nothing of this trade.
        QSqlQuery query = journal.Exec(QStringLiteral("SELECT quantity_before, quantity_after FROM market_step WHERE "
                                                      "good = ? ORDER BY game DESC, slot DESC"),
                                       {good});
        double wrote = now;
        while (query.next()) {
            if (query.value(1).toDouble() != wrote)
                return false;
            const double read = query.value(0).toDouble();
            if (read == after)
                return true;
            if (read == before)
                return false;
            wrote = read;
        }
        return false;
    } catch (const JournalError&) {
        return false;
    }
}

int Exchange::Recover() {
    MarketHold hold(lock_, drives_.File(GameFacts::kGameLockFile));
    return RecoverHeld();
}

int Exchange::RecoverHeld() {
    const auto unsettled = ledger_->Unsettled();
    for (const TradeLedger::Entry& entry : unsettled) {
        const GamePath teamPath = TeamPath(entry.team);
        if (!QFileInfo::exists(teamPath.Full())) {
            // The console's reset took the team: nothing of it is left to finish or undo.
            ledger_->Settle(entry.id, TradeLedger::Settled::Undone);
            continue;
        }
        ByteFile team(teamPath, ByteFile::Mode::Existing);
        ByteFile market(drives_.File(GameFacts::kQuantityFile), ByteFile::Mode::Existing);
        struct Slot {
            ByteFile& file;
            long long offset;
            QByteArray before, after, now;
        };
        Slot moved[] = {
            {team, kMoneyOffset, SlotFile::Encode(entry.before.money), SlotFile::Encode(entry.after.money), {}},
            {team,
             HoldingOffset(entry.good),
             SlotFile::Encode(entry.before.holding),
             SlotFile::Encode(entry.after.holding),
             {}},
            {market,
             StockOffset(entry.good),
             SlotFile::Encode(entry.before.stock),
             SlotFile::Encode(entry.after.stock),
             {}},
        };
        for (Slot& slot : moved)
            slot.now = slot.file.Read(slot.offset, 8);
        Slot& stock = moved[2];
        bool finish = false;
        if (stock.now == stock.after) {
            finish = true;
        } else if (stock.now != stock.before) {
            // A market step ran since the kill. The stock's slot is written after the team file is synced, so it
            // can have held the trade only if both team slots do; then the journal's step says whether it read it.
            const bool teamAfter = moved[0].now == moved[0].after && moved[1].now == moved[1].after;
            finish =
                teamAfter && StepRead(entry.good, entry.before.stock, entry.after.stock, SlotFile::Decode(stock.now));
        }
        for (Slot& slot : moved) {
            const QByteArray& from = finish ? slot.before : slot.after;
            const QByteArray& to = finish ? slot.after : slot.before;
            if (slot.now == from && from != to)
                slot.file.Write(slot.offset, to);
        }
        team.Sync();
        market.Sync();
        team.Close();
        market.Close();
        ledger_->Settle(entry.id, finish ? TradeLedger::Settled::Done : TradeLedger::Settled::Undone);
    }
    behind_ = false;
    return static_cast<int>(unsettled.size());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationState.h"

#include "files/GameFacts.h"
#include "files/ResourceKind.h"
#include "game/Market.h"
#include "platform/Cp1251.h"

#include <QJsonArray>

#include <algorithm>
#include <climits>
#include <cmath>

namespace StationState {

namespace {

// JSON has no NaN or infinity, so such a figure goes out as null. MarketJson relies on this when a
// file could not be read.
QJsonValue Number(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// Thousandths of a per cent are finer than the page shows: a finer figure would only send more.
QJsonValue Percent(const std::optional<double>& percent) {
    // 12.34567 becomes 12345.67, is rounded to 12346 and goes out as 12.346. No percentage at all
    // becomes null, which is not the same as 0.
    return percent ? QJsonValue(std::round(*percent * 1000) / 1000) : QJsonValue(QJsonValue::Null);
}

// Closed leaves the switch and shares the last return, so a value outside the enum would also read
// as closed.
QString TradingWord(Trading trading) {
    switch (trading) {
    case Trading::Open:
        return QStringLiteral("open");
    case Trading::Paused:
        return QStringLiteral("paused");
    case Trading::Closed:
        break;
    }
    return QStringLiteral("closed");
}

// The prices the newest recorded market step found, good by good; nothing where the journal holds none.
std::array<std::optional<double>, kResourceCount> BeforeLastStep(const JournalRead::Journal& journal) {
    // Indexed by the good's own number. A good that gets no numeric price below stays empty, and
    // its "step" then goes out as null.
    std::array<std::optional<double>, kResourceCount> before{};
    if (!journal.last)
        return before;
    // Goes from the newest event backwards and stops at the first that has steps. Prices of two
    // events are never mixed: a good absent from that event stays empty even when an older one
    // names it.
    for (auto event = journal.last->events.rbegin(); event != journal.last->events.rend(); ++event) {
        if (event->steps.empty())
            continue;
        // The range check comes before the number is used as an index, so a journal row with an
        // odd good number cannot write outside the array.
        for (const JournalRead::StepValue& step : event->steps)
            if (step.good >= Index(kFirstGood) && step.good <= Index(kLastGood) && step.numeric)
                before[static_cast<std::size_t>(step.good)] = step.priceBefore;
        break;
    }
    return before;
}

QJsonObject MarketJson(const Sources& sources) {
    const MarketTables& tables = sources.market.tables;
    const bool pricesRead = sources.market.prices.file.Read();
    const bool quantitiesRead = sources.market.quantities.file.Read();
    // Without a recorded start market the "start" change of all goods is null, while the "step"
    // change may still be known.
    const bool started = sources.journal.last && sources.journal.last->startMarketKnown;
    const auto before = BeforeLastStep(sources.journal);
    QJsonArray goods;
    for (int g = Index(kFirstGood); g <= Index(kLastGood); ++g) {
        const auto i = static_cast<std::size_t>(g);
        // A file that could not be read shows no number at all rather than zeros.
        const double price = pricesRead ? tables.price[i] : std::nan("");
        const double quantity = quantitiesRead ? tables.quantity[i] : std::nan("");
        // With the price file unread the price is NaN, so the good goes out with a null price and
        // as suspended; it still keeps its place and its name in the list.
        goods.append(QJsonObject{
            {QStringLiteral("good"), g},
            {QStringLiteral("name"), ResourceName(Resource(g))},
            {QStringLiteral("price"), Number(price)},
            {QStringLiteral("quantity"), Number(quantity)},
            {QStringLiteral("suspended"), Suspended(price)},
            {QStringLiteral("step"), Percent(before[i] ? PercentChange(price, *before[i]) : std::nullopt)},
            {QStringLiteral("start"),
             Percent(started ? PercentChange(price, sources.journal.last->startMarket.price[i]) : std::nullopt)},
        });
    }
    // One unread file of the two is enough for the message. The goods go out beside it, with
    // whatever numbers the other file gave.
    const bool read = pricesRead && quantitiesRead;
    return {{QStringLiteral("goods"), goods},
            {QStringLiteral("problem"), read ? QString() : QStringLiteral("Файлы рынка сейчас не читаются.")}};
}

// Newest first, as the class view shows them; a board not there yet holds no news.
QJsonObject BoardJson(const NewsBoard::Contents& board) {
    QJsonArray headlines;
    if (board.file.Read()) {
        QList<QString> texts;
        // Records are cut by position. On a board shorter than expected, mid() returns a short or
        // an empty slice rather than failing.
        for (int i = 0; i < GameFacts::kNewsRecords; ++i) {
            const QByteArray record = board.bytes.mid(GameFacts::kNewsRecordLength * i, GameFacts::kNewsRecordLength);
            // A record of zeros alone is an unused place. An empty slice is skipped by the same
            // test, as 0 equals 0.
            if (record.count('\0') == record.size())
                continue;
            QByteArray text = record;
            // The padding is taken off as bytes, before decoding, because trimmed() removes white
            // space but not zero characters.
            while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\0'))
                text.chop(1);
            texts.append(Cp1251::Decode(text).trimmed());
        }
        // The texts stand in the file's order, so they are walked backwards: of three, the indices
        // go 2, 1, 0, and index 2 alone is marked newest.
        for (qsizetype i = texts.size() - 1; i >= 0; --i)
            headlines.append(
                QJsonObject{{QStringLiteral("text"), texts[i]}, {QStringLiteral("newest"), i == texts.size() - 1}});
    }
    // A missing board is an ordinary state and gives an empty list without a message; a board that
    // is there but does not read is a problem.
    const bool problem = !board.file.Read() && board.file.state != GameFileRead::State::Missing;
    return {{QStringLiteral("headlines"), headlines},
            {QStringLiteral("problem"), problem ? QStringLiteral("Доска новостей сейчас не читается.") : QString()}};
}

QJsonObject RankingJson(const Sources& sources) {
    QJsonArray teams;
    for (const Ranking::Standing& standing : Ordered(Rank(sources.teams, sources.market.tables.price)))
        teams.append(QJsonObject{{QStringLiteral("team"), standing.team},
                                 {QStringLiteral("worth"), Number(standing.worth)},
                                 {QStringLiteral("place"), standing.place}});
    // The places depend on both the team files and the prices, so trouble with either sets the
    // message. The list is sent along with it.
    const bool read = sources.teamsProblem.isEmpty() && sources.market.prices.file.Read();
    return {{QStringLiteral("teams"), teams},
            {QStringLiteral("problem"),
             read ? QString() : QStringLiteral("Места команд сейчас не считаются: файлы игры не читаются.")}};
}

} // namespace

// The pause outranks the console's lock: paused is the answer whether or not a console holds the
// game range.
Trading TradingNow(bool open, bool paused) {
    if (paused)
        return Trading::Paused;
    return open ? Trading::Open : Trading::Closed;
}

QString TradingReason(Trading trading, const JournalRead::Journal& journal) {
    if (trading == Trading::Paused)
        return QStringLiteral("Торги приостановлены учителем. Дождитесь, когда их возобновят.");
    if (trading == Trading::Open)
        return QStringLiteral("Торги открыты: идёт игра.");
    // No journal, a journal with a problem and a journal without a game share one answer. This
    // test must stay ahead of the switch, which dereferences journal.last.
    if (!journal.present || !journal.problem.isEmpty() || !journal.last)
        return QStringLiteral("Торги закрыты: игра ещё не началась. Они откроются, когда консоль начнёт игру.");
    // Reached with trading closed, so a game the journal still calls running has no console
    // holding the drive now. That case takes the last text.
    switch (journal.last->status) {
    case JournalRead::Game::Status::Completed:
        return QStringLiteral("Торги закрыты: игра окончена.");
    case JournalRead::Game::Status::Interrupted:
        return QStringLiteral("Торги закрыты: игра прервана. Они откроются, когда консоль продолжит игру.");
    case JournalRead::Game::Status::Running:
        break;
    }
    return QStringLiteral("Торги закрыты: консоль сейчас не ведёт игру на этом диске.");
}

std::vector<Ranking::Standing> Rank(const QList<TeamFile::Entry>& teams,
                                    const std::array<double, kResourceCount>& prices) {
    std::vector<Ranking::Holdings> holdings;
    holdings.reserve(static_cast<std::size_t>(teams.size()));
    for (const TeamFile::Entry& team : teams) {
        Ranking::Holdings held{team.name, {}};
        held.holds.money = team.quantities[0];
        // The team's slots keep money at 0 and good g at g, while the ranking's goods start at 0:
        // good 1 goes to index 0 and good 16 to index 15.
        for (int g = Index(kFirstGood); g <= Index(kLastGood); ++g)
            held.holds.goods[static_cast<std::size_t>(g - 1)] = team.quantities[static_cast<std::size_t>(g)];
        // Bytes that are not numbers are worth nothing known.
        if (!team.problem.isEmpty() || TeamFile::SlotsUnderPassword(team.recordBytes) > 0)
            held.holds.money = std::nan("");
        holdings.push_back(held);
    }
    return Ranking::Rank(holdings, prices);
}

std::vector<Ranking::Standing> Ordered(std::vector<Ranking::Standing> standings) {
    // Place 0 means no place, so it is compared as the largest int and sinks to the end: places 2,
    // 0, 1 come out as 1, 2, 0. The sort is stable, so teams sharing a place keep the order they
    // came in.
    std::stable_sort(standings.begin(), standings.end(), [](const Ranking::Standing& a, const Ranking::Standing& b) {
        return (a.place == 0 ? INT_MAX : a.place) < (b.place == 0 ? INT_MAX : b.place);
    });
    return standings;
}

bool Suspended(double price) {
    // Zero, negative numbers, infinities and NaN all count as suspended.
    return !(std::isfinite(price) && price > 0);
}

QJsonObject StateJson(const Sources& sources) {
    const Trading trading = TradingNow(sources.open, sources.paused);
    return {
        {QStringLiteral("trading"), QJsonObject{{QStringLiteral("state"), TradingWord(trading)},
                                                {QStringLiteral("reason"), TradingReason(trading, sources.journal)}}},
        {QStringLiteral("market"), MarketJson(sources)},
        {QStringLiteral("board"), BoardJson(sources.board)},
        {QStringLiteral("ranking"), RankingJson(sources)}};
}

// The parts are compared whole, so one changed price sends the entire "market" part. Keys found in
// `before` alone are not reported; StateJson writes the same four keys each time, so its states
// lose nothing by that.
QJsonObject StateChange(const QJsonObject& before, const QJsonObject& after) {
    QJsonObject change;
    // A key that `before` lacks gives an undefined value, which differs from anything stored.
    // Against an empty object the change is therefore the whole state.
    for (auto part = after.begin(); part != after.end(); ++part)
        if (before.value(part.key()) != part.value())
            change.insert(part.key(), part.value());
    return change;
}

} // namespace StationState

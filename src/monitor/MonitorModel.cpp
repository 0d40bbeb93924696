// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorModel.h"

#include "files/GameFacts.h"
#include "files/NewsBoard.h"
#include "game/EventCatalogue.h"
#include "journal/JournalSchema.h"
#include "monitor/check/CheckWords.h"
#include "platform/Cp1251.h"
#include "platform/DriveLock.h"
#include "platform/PlatformError.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace Monitor {

namespace {

using GameFacts::kEvents;
using GameFacts::kNumbers;
// In seconds, so that it adds up directly with Since and with the half-intervals.
constexpr double kDrawPause = 0.005;

// Expected draw attempts until one of `left` numbers not yet drawn comes up, each attempt taking one of 30 values.
double AttemptsForOne(int left) {
    // Fewer numbers left means a longer wait: 29 left take about 1.03 attempts, 1 left takes 30.
    // With none left the answer is 0, not a division by zero.
    return left > 0 ? 30.0 / left : 0.0;
}

// Expected attempts to draw all of `left` numbers.
double AttemptsForAll(int left) {
    // The sum runs over the shrinking count of numbers left. For 3 left it is 10 + 15 + 30 = 55
    // attempts, at 5 ms each 0.275 s.
    double attempts = 0;
    for (int k = 1; k <= left; ++k)
        attempts += 30.0 / k;
    return attempts;
}

// Seconds passed, never negative: if the clock was set back, or a time is not valid, nothing
// counts as passed and a step shows its full length still to go.
double Since(const QDateTime& from, const QDateTime& now) {
    return std::max(0.0, static_cast<double>(from.msecsTo(now)) / 1000.0);
}

QString ReadProblem(const GameFileRead& read) {
    return read.state == GameFileRead::State::Missing ? QStringLiteral("файла нет") : read.Report();
}

} // namespace

QString Sources::JournalPath() const {
    return QDir(workDir).filePath(JournalSchema::kFileName);
}

// The stage and the seconds left in the current event are settled first; the expected events and
// draws still to come are then added on top. `now` is a parameter, so the same game can be
// estimated again as the clock moves, without another read of the journal.
Progress Estimate(const JournalRead::Game& game, const QDateTime& now) {
    Progress progress;
    progress.drawn = static_cast<int>(game.drawn.size());
    progress.performed = game.Performed();
    // Either sign is enough. Returning here also means at least one number is left in everything
    // below. A finished game gets no secondsToNextEvent.
    if (game.status == JournalRead::Game::Status::Completed || progress.drawn >= kNumbers) {
        progress.stage = Progress::Stage::Finished;
        progress.fraction = 1;
        progress.secondsToEnd = 0;
        return progress;
    }
    // Last is asked for only when there is a run. A half-interval below zero counts as zero, which
    // leaves just the draw pauses in the estimate.
    const double half = game.runs.empty() ? 0.0 : std::max(0, game.Last().halfInterval);
    const int numbersLeft = kNumbers - progress.drawn;
    // Numbers above kEvents use up a draw without bringing an event, so only those up to kEvents
    // are taken off.
    int eventsUndrawn = kEvents;
    for (const int number : game.drawn)
        eventsUndrawn -= number <= kEvents ? 1 : 0;
    // The last number left ends the game unperformed: it is an event with the chance eventsUndrawn / numbersLeft.
    const double expectedEvents =
        numbersLeft > 0 ? eventsUndrawn * (numbersLeft - 1) / static_cast<double>(numbersLeft) : 0.0;

    // What remains of the event in progress: the one whose number was drawn last.
    double inEvent = 0;
    double doneOfEvent = 0; // of the event in progress, 0 to 1
    progress.stage = Progress::Stage::Drawing;
    // An event is in progress only while its slot equals the count of numbers drawn. With 7 drawn
    // and the last event in slot 7 it is; once an eighth number is drawn and no event has
    // followed, 8 differs from 7 and the stage stays Drawing.
    if (!game.events.empty() && game.events.back().slot == progress.drawn) {
        const JournalRead::Event& event = game.events.back();
        if (event.boardWritten.isNull()) {
            progress.stage = Progress::Stage::Starting;
            inEvent = std::max(0.0, 2 * half - Since(event.hookBegun, now));
        } else if (event.marketDone.isNull()) {
            // The full event is counted from the headline, not from the hook. With a half-interval
            // of 60 s and a headline 45 s old, 120 - 45 = 75 s are left.
            progress.stage = Progress::Stage::Published;
            inEvent = std::max(0.0, 2 * half - Since(event.boardWritten, now));
        } else {
            progress.stage = Progress::Stage::Moved;
            inEvent = std::max(0.0, half - Since(event.marketDone, now));
        }
    }
    // A game that is not running does not move: its times are what it would still take.
    if (game.status != JournalRead::Game::Status::Running) {
        // The clock runs on while the game stands, so the time passed is dropped and the step
        // counts at full length again. Otherwise the time left would melt to zero with nobody
        // playing.
        if (progress.stage == Progress::Stage::Published || progress.stage == Progress::Stage::Starting)
            inEvent = 2 * half;
        else if (progress.stage == Progress::Stage::Moved)
            inEvent = half;
    }

    // With 75 s left of 120 the event is 0.375 done. A zero half-interval cannot be divided by, so
    // then a starting event counts as not begun and a later stage as complete.
    if (progress.stage != Progress::Stage::Drawing)
        doneOfEvent = half > 0 ? 1.0 - inEvent / (2 * half) : (progress.stage == Progress::Stage::Starting ? 0.0 : 1.0);
    // Rounded for this field only; the times and the fraction below use the unrounded expectation.
    progress.eventsLeft = static_cast<int>(std::lround(expectedEvents));
    // Left unset when no further event can come: all events are drawn, or the one number left just
    // ends the game.
    if (eventsUndrawn > 0 && numbersLeft > 1)
        progress.secondsToNextEvent = inEvent + AttemptsForOne(eventsUndrawn) * kDrawPause;
    // With 75 s in the event and 3 events among 4 numbers left, 3 * 3 / 4 = 2.25 events are
    // expected: 75 + 2.25 * 120 + 62.5 * 0.005, about 345.3 s.
    progress.secondsToEnd = inEvent + expectedEvents * 2 * half + AttemptsForAll(numbersLeft) * kDrawPause;

    // Whole events done, the part of the one in progress, and what is still expected.
    const bool current = progress.stage != Progress::Stage::Drawing;
    // `performed` already includes an event whose headline is out, but not one that is only
    // starting. The counted one is taken out again and comes back as its done part, so it is not
    // counted twice.
    const bool currentCounted = current && progress.stage != Progress::Stage::Starting;
    const double whole = progress.performed - (currentCounted ? 1 : 0);
    const double total = whole + (current ? 1 : 0) + expectedEvents;
    // With 5 performed, the last of them 0.375 done, and 2.25 expected: 4.375 / 7.25, about 0.60.
    progress.fraction = total > 0 ? std::clamp((whole + (current ? doneOfEvent : 0)) / total, 0.0, 1.0) : 0.0;
    return progress;
}

std::vector<Forecast> ForecastCatalogue(const EventCatalogue& catalogue, const MarketTables& market) {
    std::vector<Forecast> forecasts;
    for (const WorldEvent& event : catalogue.Rows()) {
        Forecast forecast{event.number, event.headline, {}, QString()};
        // A fresh copy for each event, so that one event's changes do not carry over into the next
        // forecast.
        MarketTables copy = market;
        try {
            for (const Adjustment& adjustment : event.adjustments)
                Adjust(copy, adjustment);
        } catch (const PlatformError& error) {
            // A refusal ends this event's adjustments but not the catalogue: the effects are still
            // listed from the copy as it stood, beside the reason.
            forecast.failure = error.Report();
        }
        // A second pass, after all adjustments, so that a good adjusted more than once shows its
        // final values.
        for (const Adjustment& adjustment : event.adjustments) {
            const auto r = static_cast<std::size_t>(Index(adjustment.good));
            const double quantity = copy.quantity[r];
            const double price = copy.price[r];
            // The finite test is needed beside the comparisons, because NaN <= 0 is false.
            const bool alarming = !std::isfinite(quantity) || !std::isfinite(price) || quantity <= 0 || price <= 0;
            forecast.effects.push_back({adjustment.good, quantity, price, alarming});
        }
        forecasts.push_back(std::move(forecast));
    }
    return forecasts;
}

std::vector<Ranking::Standing> Standings(const QList<TeamFile::Entry>& teams, const MarketTables& market) {
    std::vector<Ranking::Holdings> holdings;
    for (const TeamFile::Entry& team : teams) {
        Ranking::Holdings held{team.name, {}};
        // Slot 0 of a team file is money and goods start at slot 1, while the holdings count goods
        // from 0; hence the shift by one below.
        held.holds.money = team.quantities[0];
        for (int g = 1; g <= kGoodCount; ++g)
            held.holds.goods[static_cast<std::size_t>(g - 1)] = team.quantities[static_cast<std::size_t>(g)];
        // Bytes that are not numbers are worth nothing known.
        if (!team.problem.isEmpty() || TeamFile::SlotsUnderPassword(team.recordBytes) > 0)
            held.holds.money = std::nan("");
        holdings.push_back(held);
    }
    return Ranking::Rank(holdings, market.price);
}

Board ReadBoard(const Drives& drives) {
    Board board;
    const NewsBoard::Contents read = NewsBoard::Read(drives.File(GameFacts::kNewsBoardFile));
    // Not there is no fault: a fresh game folder has no board until the first headline. Anything else (a folder,
    // a FIFO, no right to read) is.
    if (read.file.state == GameFileRead::State::Missing) {
        board.missing = true;
        return board;
    }
    if (!read.file.Read()) {
        board.problem = ReadProblem(read.file);
        return board;
    }
    const QByteArray& bytes = read.bytes;
    // Stays -1 when no record holds a headline, and then none is marked newest.
    int newest = -1;
    for (int i = 0; i < GameFacts::kNewsRecords; ++i) {
        // Past the end of a short file `mid` gives an empty array, whose zero count equals its
        // size of 0, so the record counts as empty.
        const QByteArray record = bytes.mid(GameFacts::kNewsRecordLength * i, GameFacts::kNewsRecordLength);
        BoardRecord& shown = board.records[static_cast<std::size_t>(i)];
        shown.empty = record.count('\0') == record.size();
        if (shown.empty)
            continue;
        QByteArray text = record;
        // Only the tail is cut; spaces inside the headline stay.
        while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\0'))
            text.chop(1);
        shown.text = Cp1251::Decode(text);
        // The newest is the last filled record by position, so each filled one replaces the one
        // before.
        newest = i;
    }
    if (newest >= 0)
        board.records[static_cast<std::size_t>(newest)].newest = true;
    return board;
}

QString NoNewsText() {
    return QStringLiteral("Новостей пока нет");
}

Market ReadMarketFiles(const Drives& drives) {
    const MarketSnapshot read = ReadMarket(drives);
    Market market;
    market.tables = read.tables;
    QStringList problems;
    // A file that could not be read shows no number at all rather than zeros.
    const auto unread = [&](const QString& path, const MarketFileRead& file,
                            std::array<double, kResourceCount>& table) {
        if (file.file.Read())
            return;
        // Only the goods are blanked; other entries of the table stay as read. NaN also carries on
        // into whatever is computed from them.
        for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r)
            table[static_cast<std::size_t>(r)] = std::nan("");
        problems << QStringLiteral("%1 — %2").arg(GameFacts::NameOf(path), ReadProblem(file.file));
    };
    unread(GameFacts::kQuantityFile, read.quantities, market.tables.quantity);
    unread(GameFacts::kPriceFile, read.prices, market.tables.price);
    unread(GameFacts::kElasticityFile, read.elasticities, market.tables.elasticity);
    market.problem = problems.join(QStringLiteral("; "));
    return market;
}

Snapshot Read(const Sources& sources) {
    Snapshot snapshot;
    // Taken before the reads, which follow one another: a file may change between them, so the
    // parts can be of slightly different moments.
    snapshot.taken = QDateTime::currentDateTimeUtc();
    // Whether the game can go on is the journal module's one answer, against the board the teams read.
    const JournalRead::Against against = JournalRead::Against::Board(sources.drives);
    snapshot.journal = JournalRead::ReadLast(sources.JournalPath(), against);
    snapshot.board = ReadBoard(sources.drives);
    snapshot.market = ReadMarketFiles(sources.drives);
    // A failed team list becomes a text, and the journal, board and market already read are still
    // returned.
    try {
        snapshot.teams = TeamFile::List(sources.drives);
    } catch (const PlatformError& error) {
        snapshot.teamsProblem = error.Report();
    }
    return snapshot;
}

bool ConsolePlays(const Drives& drives) {
    return DriveLock::Holder(drives.File(GameFacts::kGameLockFile), DriveLock::Range::Game).has_value();
}

bool GameRunning(const Snapshot& snapshot, std::optional<bool> plays) {
    // The journal alone decides when the caller did not look for a console: an absent `plays`
    // counts as yes.
    return snapshot.journal.last && snapshot.journal.last->status == JournalRead::Game::Status::Running &&
           plays.value_or(true);
}

QString StatusText(const JournalRead::Journal& journal, bool running) {
    // A read problem comes first, so that an unreadable journal is not reported as no game yet.
    if (!journal.problem.isEmpty())
        return QStringLiteral("Журнал игры не читается: %1").arg(journal.problem);
    if (!journal.present || !journal.last)
        return QStringLiteral("Игры ещё не было");
    const int performed = journal.last->Performed();
    switch (journal.last->status) {
    case JournalRead::Game::Status::Running:
        // `running` matters for this status alone; the other two are told from the journal
        // whatever it says.
        if (running)
            return QStringLiteral("Игра идёт");
        return QStringLiteral("Игра прервана: консоль больше не ведёт игру (проведено %1 из %2); консоль может её "
                              "продолжить")
            .arg(EventsText(performed))
            .arg(GameFacts::kEvents);
    case JournalRead::Game::Status::Completed:
        return QStringLiteral("Игра окончена: проведено %1").arg(EventsText(performed));
    case JournalRead::Game::Status::Interrupted:
        return journal.last->continuable
                   ? QStringLiteral("Игра прервана; консоль может её продолжить (проведено %1 из %2)")
                         .arg(EventsText(performed))
                         .arg(GameFacts::kEvents)
                   : QStringLiteral("Игра прервана; продолжить её нельзя: %1").arg(journal.last->reason);
    }
    return QString();
}

QString EventsText(int count) {
    return CheckWords::Count(count, "событие", "события", "событий");
}

QString StageText(Progress::Stage stage) {
    switch (stage) {
    case Progress::Stage::None:
        return QStringLiteral("—");
    case Progress::Stage::Starting:
        return QStringLiteral("событие начинается");
    case Progress::Stage::Published:
        return QStringLiteral("новость опубликована, рынок ещё не изменён");
    case Progress::Stage::Moved:
        return QStringLiteral("рынок изменён, пауза до следующего события");
    case Progress::Stage::Drawing:
        return QStringLiteral("выбирается следующее событие");
    case Progress::Stage::Finished:
        return QStringLiteral("игра окончена");
    }
    return QString();
}

QString Duration(double seconds) {
    // Rounded before it is split, so 59.6 s becomes "1 мин 00 с" and not "60 с". Negative times
    // show as "0 с".
    const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    const long long hours = total / 3600;
    const long long minutes = total % 3600 / 60;
    const long long rest = total % 60;
    // From an hour on the seconds are dropped, not rounded: 3959 s shows as "1 ч 05 мин".
    if (hours > 0)
        return QStringLiteral("%1 ч %2 мин").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
    if (minutes > 0)
        return QStringLiteral("%1 мин %2 с").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 с").arg(rest);
}

} // namespace Monitor

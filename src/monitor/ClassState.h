// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the class sees of a game, as plain data: the progress line, the newest headlines, the 16 goods with their
// change since the game began, the price chart's series as steps, in prices or in per cent since the start, and the
// teams' places by their worth (never a team's own goods or money). The class view draws it; the web class view
// serves the same. Nothing here draws or reads a file.

#include "MonitorModel.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointF>
#include <QRgb>
#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace Monitor {

// Every number the monitor shows goes through this one Russian locale, whatever the system's: a decimal comma,
// a space between digit groups.
const QLocale& RussianLocale();

// A quantity or a price as a person reads it: two decimals, more where the value is below 1 (three significant
// digits), "—" for a value that is not a finite number. Digit groups only where `grouping` asks for them.
QString Amount(double value, bool grouping);
// Per cent with one decimal and its sign: "+12,5 %", "−3,0 %", "0,0 %"; "—" when not a finite number.
QString Percent(double percent);

enum class ChartMode {
    ChangeSinceStart, // every good on one scale: per cent since the game began
    Prices,
};
QString ModeName(ChartMode mode); // as the game master's switch reads

// An event on the time axis: its headline reached the board at `time`.
struct EventMark {
    QDateTime time;
    int number = 0;
    QString headline;
};

// The goods' prices over one game: the market as the game found it and each event's market step as the journal
// holds it, with the samples of the price file taken while the monitor watches (the exchange's own programs move
// prices too). Points are (milliseconds since the epoch, price) in time order; a value that is not a finite
// number is left out, and a sample that repeats the point before it says nothing. The journal's points are all
// kept; the samples of a good are thinned as they grow past kSamplesKept, to the newest of each of equal spans of
// time (the spans doubled as often as needed), so that a game of hours costs what a game of minutes does.
class PriceHistory {
public:
    static constexpr std::size_t kGoods = static_cast<std::size_t>(Index(kLastGood) - Index(kFirstGood) + 1);
    static constexpr std::size_t kSamplesKept = 128;

    // The game's journal values replace the previous ones; samples are kept while it is the same game.
    void SetGame(const JournalRead::Game& game);
    // The price file as read at `time`; true when it changed the points (one added, or the newest of its span
    // taking the place of the one before).
    bool AddSample(const QDateTime& time, const MarketTables& prices);

    const std::vector<QPointF>& Points(ResourceKind good) const { return points_[Slot(good)]; }
    const QList<EventMark>& Marks() const { return marks_; }
    // The price the game began with; nothing when the journal does not know it.
    std::optional<double> StartPrice(ResourceKind good) const;
    QDateTime Started() const { return started_; }
    bool Running() const { return running_; }
    // The latest moment anything of the game is known at (a point or a mark); invalid when there is none.
    double LastKnown() const;

    static std::size_t Slot(ResourceKind good) { return static_cast<std::size_t>(Index(good) - Index(kFirstGood)); }

private:
    void Merge(std::size_t good);
    void Thin(std::size_t good);
    double SpanOf(double msecs, std::size_t good) const;

    qint64 game_ = -1;
    QDateTime started_;
    bool running_ = false;
    std::array<std::optional<double>, kGoods> start_{};
    std::array<std::vector<QPointF>, kGoods> journal_;
    std::array<std::vector<QPointF>, kGoods> samples_;
    std::array<double, kGoods> spans_{}; // the span (ms) the samples are thinned to; 0 while all are kept
    std::array<std::vector<QPointF>, kGoods> points_;
    QList<EventMark> marks_;
};

// A price holds until it changes: a corner at every change, the last value held to `until` (when later).
QList<QPointF> Steps(const std::vector<QPointF>& points, double until);

// The colour of a good's line, told apart on a projector as well as on a screen: each at least 3:1 against white,
// and every two of them far apart in CIELAB.
QRgb GoodColour(ResourceKind good);

// The goods whose prices moved most since the game began (by the size of the change in per cent, the catalogue's
// order between equals), `count` of them: what the class's chart shows until the game master chooses.
QList<ResourceKind> MostMoved(const PriceHistory& history, int count);

struct ChartSeries {
    ResourceKind good = kFirstGood;
    QString name;
    QRgb colour = 0;
    QList<QPointF> steps; // (milliseconds since the epoch, price or per cent)
    bool unknown = false; // per cent asked for, and the starting price is 0 or unknown: shown as "—"
};

struct ChartState {
    ChartMode mode = ChartMode::ChangeSinceStart;
    QString title;      // "Цены товаров" or "Изменение цен, %"
    QString valueTitle; // the value axis: "Цена, деньги за единицу" (the game's money) or "%"
    std::vector<ChartSeries> series; // the chosen goods, in catalogue order
    QList<EventMark> marks;
    // The range that holds every point and mark with a little room, before the axis rounds it.
    double left = 0, right = 0, bottom = 0, top = 1;
};

// The chart of `history` for the chosen goods. A running game's steps reach `now`.
ChartState MakeChart(const PriceHistory& history, const QList<ResourceKind>& goods, ChartMode mode,
                     const QDateTime& now);

struct ClassGood {
    ResourceKind good = kFirstGood;
    QString name;
    double quantity = 0;
    double price = 0;
    std::optional<double> change;                // of the price since the game began, per cent
    QString quantityText, priceText, changeText; // as shown, without digit groups
    // What the newest event's market step did to the price, per cent; held until the next headline comes out.
    std::optional<double> lastChange;
    int lastDirection = 0;  // +1 up, −1 down, 0 unchanged or not known
    QString lastChangeText; // the arrow a word of its own: "▲ +3,2 %", "▼ -1,5 %", "0,0 %", "—"
};

struct ClassHeadline {
    QString text;
    bool newest = false;
};

// One team's line of the class's ranking.
struct ClassStanding {
    int place = 0; // 0: its worth is not known (its file does not read as numbers)
    QString team;
    double worth = 0;
    QString placeText, worthText; // as shown: "—" for a team of no known worth
};

struct ClassRanking {
    static constexpr std::size_t kShown = 5; // the most lines the class is shown; the rest are counted

    // Every team by place, teams of equal worth in the order of the team list; teams of no known worth last.
    std::vector<ClassStanding> rows;
    QString problem; // the team folder could not be read: said without its path

    // Nothing to show: no team, and no trouble reading them.
    bool Empty() const { return rows.empty() && problem.isEmpty(); }
    // The lines shown and what is said of the rest ("и ещё 3 команды"; empty when none is left out).
    std::size_t ShownCount() const { return std::min(rows.size(), kShown); }
    QString MoreText() const;
};

// "и ещё 1 команда", "и ещё 3 команды", "и ещё 11 команд".
QString MoreTeamsText(std::size_t count);

// The class's ranking of the teams at the market's prices, by Standings' rule.
ClassRanking MakeClassRanking(const Snapshot& snapshot);

struct ClassState {
    QString title;        // the game's name
    QString events;       // "Событий: 5 из 27", or that the game has not begun
    QString timeLeft;     // "до конца игры около 1 ч 05 мин", "игра окончена" or empty
    QString progressLine; // the two together, on one line
    double fraction = 0;  // of the whole game, 0 to 1
    bool running = false; // a console plays it now
    // What the class view says in its largest type: the progress line while the game runs, else its state
    // ("Игра прервана: проведено 22 события из 27", "Игра окончена: проведено 26 событий"), without a clock; and
    // under it what comes next for a game that does not run (that the game master can continue it).
    QString stateLine, notice;
    QString shortLine; // the state line for a narrow view: "Событий: 5 из 27 — ещё около 48 мин" while it runs
    std::vector<ClassHeadline> headlines; // the board's, newest first
    QString boardProblem;                 // why the board could not be read; empty when it was
    std::array<ClassGood, PriceHistory::kGoods> goods;
    QString marketProblem; // the market files that could not be read
    ChartState chart;
    ClassRanking ranking;
};

// The progress part alone (title, events, time left, progress line, fraction, state), for what moves with the
// clock. `plays`: whether a console holds the drive's game lock now (the journal's word alone when not given).
ClassState MakeClassProgress(const Snapshot& snapshot, const QDateTime& now, std::optional<bool> plays = std::nullopt);

// What the class view shows of `snapshot` at `now`.
ClassState MakeClassState(const Snapshot& snapshot, const PriceHistory& history, const QList<ResourceKind>& goods,
                          ChartMode mode, const QDateTime& now, std::optional<bool> plays = std::nullopt);

} // namespace Monitor

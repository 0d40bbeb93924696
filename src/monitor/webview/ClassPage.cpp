// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassPage.h"

#include "files/ResourceKind.h"
#include "game/Market.h"
#include "monitor/ClassState.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

// Outside any namespace, as Qt's resource initialiser must be.
static void LoadPageResources() {
    Q_INIT_RESOURCE(web);
}

namespace Web {

namespace {

// Thousandths are as fine as a bar or an axis shows; a finer step would only send more.
double Rounded(double value) {
    return std::round(value * 1000) / 1000;
}

// The journal is the console's computer's: without it, there is no progress to tell.
bool ProgressKnown(const Monitor::Snapshot& snapshot) {
    return snapshot.journal.present && snapshot.journal.problem.isEmpty();
}

bool Ended(const Monitor::Snapshot& snapshot, const QDateTime& now) {
    return snapshot.journal.last &&
           Monitor::Estimate(*snapshot.journal.last, now).stage == Monitor::Progress::Stage::Finished;
}

QJsonObject Clock(const Monitor::Snapshot& snapshot, const Monitor::ClassState& progress, const QDateTime& now) {
    const bool known = ProgressKnown(snapshot);
    const bool ended = Ended(snapshot, now);
    // A game that does not run says so in words the back row reads: "Событий: 22 из 27" alone looks like a game
    // that goes on, and "26 из 27 — игра окончена" as if an event were missing.
    QString words, detail;
    if (known && snapshot.journal.last) {
        const JournalRead::Game& game = *snapshot.journal.last;
        if (ended) {
            words = QStringLiteral("Игра окончена: проведено %1").arg(Monitor::EventsText(game.Performed()));
        } else if (game.status != JournalRead::Game::Status::Running) {
            words = QStringLiteral("Игра прервана");
            if (game.continuable)
                detail = QStringLiteral("Ведущий может её продолжить.");
        }
    }
    return QJsonObject{{QStringLiteral("known"), known},
                       {QStringLiteral("counts"), known ? progress.progressLine : QString()},
                       {QStringLiteral("fraction"), known ? QJsonValue(Rounded(progress.fraction)) : QJsonValue()},
                       {QStringLiteral("ended"), ended},
                       {QStringLiteral("words"), words},
                       {QStringLiteral("detail"), detail}};
}

int Trend(const std::optional<double>& change) {
    // A change too small for one decimal is shown as none, and marked as none.
    return !change || std::fabs(*change) < 0.05 ? 0 : *change > 0 ? 1 : -1;
}

// What the newest headline's market step did to each good, in per cent: held until the next headline, and after
// the end. `number` is 0 before the first headline; `done` is false while its market has not moved yet.
struct LastMove {
    int number = 0;
    bool done = false;
    std::array<std::optional<double>, Monitor::PriceHistory::kGoods> change{};
};

LastMove LastEventMove(const Monitor::Snapshot& snapshot) {
    LastMove move;
    if (!ProgressKnown(snapshot) || !snapshot.journal.last)
        return move;
    const JournalRead::Game& game = *snapshot.journal.last;
    const JournalRead::Event* newest = nullptr;
    std::optional<MarketTables> before;
    if (game.startMarketKnown)
        before = game.startMarket;
    std::optional<MarketTables> beforeNewest;
    for (const JournalRead::Event& event : game.events) {
        if (event.boardWritten.isNull())
            continue;
        newest = &event;
        beforeNewest = before;
        if (event.hasMarket)
            before = event.after;
    }
    if (!newest)
        return move;
    move.number = newest->number;
    move.done = newest->hasMarket && !newest->marketDone.isNull();
    if (!move.done)
        return move;
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        const auto i = static_cast<std::size_t>(r);
        // The step's own prices where it recorded them: the exchange may have moved a price since the step before.
        std::optional<double> from = beforeNewest ? std::optional<double>(beforeNewest->price[i]) : std::nullopt;
        std::optional<double> to = newest->after.price[i];
        for (const JournalRead::StepValue& step : newest->steps)
            if (step.good == r && step.priceBefore && step.priceAfter) {
                from = step.priceBefore;
                to = step.priceAfter;
            }
        move.change[Monitor::PriceHistory::Slot(Resource(r))] = from && to ? PercentChange(*to, *from) : std::nullopt;
    }
    return move;
}

QString MoveText(const LastMove& move, std::size_t slot) {
    if (move.number == 0)
        return QStringLiteral("—");
    if (!move.done)
        return QStringLiteral("…"); // the headline is out, its market moves after a half-interval
    const std::optional<double>& change = move.change[slot];
    if (!change)
        return QStringLiteral("—");
    // The arrow a word of its own: up and down told apart without their colour.
    const int trend = Trend(change);
    const QString arrow = trend > 0 ? QStringLiteral("▲ ") : trend < 0 ? QStringLiteral("▼ ") : QString();
    return arrow + Monitor::Percent(*change);
}

// How far a line went from where it began: per cent since the start as it is, prices against their first.
double Movement(const Monitor::ChartSeries& series, Monitor::ChartMode mode) {
    if (series.unknown || series.steps.isEmpty())
        return -1;
    const double first = series.steps.first().y();
    double most = 0;
    for (const QPointF& point : series.steps) {
        const double away = mode == Monitor::ChartMode::ChangeSinceStart ? std::fabs(point.y())
                            : first != 0 ? std::fabs(point.y() - first) / std::fabs(first)
                                         : std::fabs(point.y() - first);
        most = std::max(most, away);
    }
    return most;
}

// With no window there is no game master's choice: the page shows every good.
QList<ResourceKind> AllGoods() {
    QList<ResourceKind> goods;
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r)
        goods.append(Resource(r));
    return goods;
}

} // namespace

QJsonObject ClockJson(const Monitor::Snapshot& snapshot, const QDateTime& now) {
    return Clock(snapshot, Monitor::MakeClassProgress(snapshot, now), now);
}

QJsonObject StateJson(const Monitor::Snapshot& snapshot, const Monitor::PriceHistory& history, const QDateTime& now) {
    // The class view's own content, computed where the window computes it; here only put into JSON.
    const Monitor::ClassState view =
        Monitor::MakeClassState(snapshot, history, AllGoods(), Monitor::ChartMode::ChangeSinceStart, now);
    QJsonObject state;
    state[QStringLiteral("title")] = view.title;
    QString notice;
    if (!snapshot.journal.present)
        notice = QStringLiteral("Журнала консоли здесь нет: игра ещё не начиналась, или монитор запущен не на "
                                "компьютере консоли. Ход игры и время до конца видны только на компьютере консоли; "
                                "доска новостей и рынок показаны как есть.");
    else if (!snapshot.journal.problem.isEmpty())
        notice = QStringLiteral("Журнал консоли сейчас не читается: ход игры и время до конца не показываются.");
    state[QStringLiteral("notice")] = notice;
    state[QStringLiteral("clock")] = Clock(snapshot, view, now);

    // The problems are said without their paths: the class is not shown where the game's files lie.
    QJsonArray board;
    for (const Monitor::ClassHeadline& headline : view.headlines)
        board.append(QJsonObject{{QStringLiteral("text"), headline.text}, {QStringLiteral("newest"), headline.newest}});
    state[QStringLiteral("board")] = board;
    state[QStringLiteral("boardProblem")] =
        view.boardProblem.isEmpty() ? QString() : QStringLiteral("Доска новостей сейчас не читается.");

    // The quantities stay in the game master's window: the back row reads the price and what moved it.
    const LastMove move = LastEventMove(snapshot);
    QJsonArray rows;
    for (const Monitor::ClassGood& good : view.goods) {
        const std::size_t slot = Monitor::PriceHistory::Slot(good.good);
        rows.append(QJsonObject{
            {QStringLiteral("good"), Index(good.good)},
            {QStringLiteral("name"), good.name},
            {QStringLiteral("cells"), QJsonArray{good.name, good.priceText, MoveText(move, slot), good.changeText}},
            {QStringLiteral("trend"), Trend(good.change)},
            {QStringLiteral("moved"), move.done ? Trend(move.change[slot]) : 0},
        });
    }
    const QString moveColumn =
        move.number > 0 ? QStringLiteral("Событие %1").arg(move.number) : QStringLiteral("Событие");
    state[QStringLiteral("market")] =
        QJsonObject{{QStringLiteral("columns"), QJsonArray{QStringLiteral("Товар"), QStringLiteral("Цена"), moveColumn,
                                                           QStringLiteral("С начала игры")}},
                    {QStringLiteral("rows"), rows},
                    {QStringLiteral("problem"),
                     view.marketProblem.isEmpty() ? QString() : QStringLiteral("Файлы рынка сейчас не читаются.")}};

    // The first teams by place, as the class view shows them; the rest only counted.
    const Monitor::ClassRanking& ranking = view.ranking;
    QJsonArray standings;
    for (std::size_t i = 0; i < ranking.ShownCount(); ++i)
        standings.append(QJsonObject{{QStringLiteral("place"), ranking.rows[i].placeText},
                                     {QStringLiteral("team"), ranking.rows[i].team},
                                     {QStringLiteral("worth"), ranking.rows[i].worthText}});
    state[QStringLiteral("ranking")] =
        QJsonObject{{QStringLiteral("columns"),
                     QJsonArray{QStringLiteral("Место"), QStringLiteral("Команда"), QStringLiteral("Стоимость")}},
                    {QStringLiteral("rows"), standings},
                    {QStringLiteral("more"), ranking.MoreText()},
                    {QStringLiteral("problem"), ranking.problem}};

    // Time on the chart in seconds from the game's start (or the chart's left end before there is one).
    const Monitor::ChartState& chart = view.chart;
    // Before a game, the first price sampled: a moment that stays, as the clock's labels must.
    double origin = std::numeric_limits<double>::infinity();
    if (history.Started().isValid())
        origin = static_cast<double>(history.Started().toMSecsSinceEpoch());
    else
        for (const Monitor::ChartSeries& good : chart.series)
            if (!good.steps.isEmpty())
                origin = std::min(origin, good.steps.first().x());
    // Nothing charted yet: the chart's left end moves with the clock, its time of day only by whole minutes, so
    // that an empty chart does not send a change at every look.
    const bool charted = std::isfinite(origin);
    if (!charted)
        origin = chart.left;
    const auto at = [origin](double msecs) { return Rounded((msecs - origin) / 1000.0); };
    QJsonArray series;
    std::vector<std::pair<double, int>> movements;
    for (const Monitor::ChartSeries& good : chart.series) {
        QJsonArray points;
        for (const QPointF& point : good.steps)
            points.append(QJsonArray{at(point.x()), Rounded(point.y())});
        movements.emplace_back(Movement(good, chart.mode), static_cast<int>(series.size()));
        series.append(QJsonObject{{QStringLiteral("name"), good.name},
                                  {QStringLiteral("good"), Index(good.good)},
                                  {QStringLiteral("points"), points},
                                  {QStringLiteral("unknown"), good.unknown}});
    }
    // The lines the page draws first: the goods that moved most so far, the catalogue's order between equals.
    std::stable_sort(movements.begin(), movements.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QJsonArray moved;
    for (const auto& [movement, index] : movements)
        if (movement >= 0)
            moved.append(index);
    // The time axis reads the clock, as the class view's does: the monitor's local time of day at second 0.
    const double dayFrom = charted ? origin : std::floor(origin / 60000) * 60000;
    const double dayAt0 = Rounded(
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(dayFrom)).toLocalTime().time().msecsSinceStartOfDay() /
        1000.0);
    QJsonArray marks;
    for (const Monitor::EventMark& mark : chart.marks)
        marks.append(QJsonObject{{QStringLiteral("at"), at(static_cast<double>(mark.time.toMSecsSinceEpoch()))},
                                 {QStringLiteral("headline"), mark.headline}});
    // The value axis names its unit, as the class view's window does.
    const QString valueTitle = chart.valueTitle;
    state[QStringLiteral("chart")] = QJsonObject{{QStringLiteral("title"), chart.title},
                                                 {QStringLiteral("valueTitle"), valueTitle},
                                                 {QStringLiteral("series"), series},
                                                 {QStringLiteral("moved"), moved},
                                                 {QStringLiteral("clockAt0"), dayAt0},
                                                 {QStringLiteral("marks"), marks},
                                                 {QStringLiteral("left"), at(chart.left)},
                                                 {QStringLiteral("right"), at(chart.right)},
                                                 {QStringLiteral("bottom"), Rounded(chart.bottom)},
                                                 {QStringLiteral("top"), Rounded(chart.top)}};
    return state;
}

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject StateChange(const QJsonObject& before, const QJsonObject& after) {
    QJsonObject change;
    for (auto part = after.begin(); part != after.end(); ++part)
        if (part.key() != QLatin1String("chart") && before.value(part.key()) != part.value())
            change.insert(part.key(), part.value());
    const QJsonObject was = before.value(QLatin1String("chart")).toObject();
    const QJsonObject chart = after.value(QLatin1String("chart")).toObject();
    if (was == chart)
        return change;
    QJsonObject moved;
    for (auto part = chart.begin(); part != chart.end(); ++part)
        if (part.key() != QLatin1String("series") && was.value(part.key()) != part.value())
            moved.insert(part.key(), part.value());
    const QJsonArray wasSeries = was.value(QLatin1String("series")).toArray();
    const QJsonArray series = chart.value(QLatin1String("series")).toArray();
    // A series is its name, good and whether it is known, and its points: only the points may go by their tail.
    const auto sameLine = [](const QJsonObject& a, const QJsonObject& b) {
        for (const char* key : {"name", "good", "unknown"})
            if (a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
                return false;
        return true;
    };
    bool tails = wasSeries.size() == series.size();
    for (qsizetype i = 0; tails && i < series.size(); ++i)
        tails = sameLine(wasSeries[i].toObject(), series[i].toObject());
    if (!tails) {
        moved.insert(QStringLiteral("series"), series);
    } else {
        QJsonArray changed;
        for (qsizetype i = 0; i < series.size(); ++i) {
            const QJsonArray old = wasSeries[i].toObject().value(QLatin1String("points")).toArray();
            const QJsonArray points = series[i].toObject().value(QLatin1String("points")).toArray();
            if (old == points)
                continue;
            qsizetype kept = 0;
            while (kept < old.size() && kept < points.size() && old[kept] == points[kept])
                ++kept;
            QJsonArray tail;
            for (qsizetype j = kept; j < points.size(); ++j)
                tail.append(points[j]);
            changed.append(QJsonObject{
                {QStringLiteral("series"), i}, {QStringLiteral("keep"), kept}, {QStringLiteral("points"), tail}});
        }
        if (!changed.isEmpty())
            moved.insert(QStringLiteral("tails"), changed);
    }
    change.insert(QStringLiteral("chart"), moved);
    return change;
}

std::vector<Asset> PageAssets(QString* why, const QString& chartLibrary) {
    LoadPageResources();
    const auto compiled = [](const char* name) {
        QFile file(QStringLiteral(":/web/") + QLatin1String(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    std::vector<Asset> assets{
        {"/", "text/html; charset=utf-8", compiled("index.html")},
        {"/class.css", "text/css; charset=utf-8", compiled("class.css")},
        {"/class.js", "text/javascript; charset=utf-8", compiled("class.js")},
        {"/icon.png", "image/png", compiled("icon.png")},
    };
    QFile chart(chartLibrary);
    if (chart.open(QIODevice::ReadOnly))
        assets.push_back({"/chart.js", "text/javascript; charset=utf-8", chart.readAll()});
    else if (why)
        *why = QStringLiteral("Нет библиотеки графиков %1 (пакет libjs-chart.js): страница покажется без "
                              "графика.")
                   .arg(chartLibrary);
    return assets;
}

ClassPage::ClassPage(MonitorFeed& feed, WebServer& server) : feed_(feed), server_(server) {
    connect(&feed_, &MonitorFeed::Changed, this, &ClassPage::Changed);
    connect(&feed_, &MonitorFeed::Ticked, this, &ClassPage::Ticked);
    Changed(); // a page opened now finds the game at once
}

void ClassPage::Changed() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QJsonObject state = StateJson(feed_.Last(), feed_.History(), now);
    const QByteArray text = Compact(state);
    // A change the class does not see (a team's password, the journal's side files) sends nothing to the pages.
    if (text == state_)
        return;
    // What changed goes to the pages that follow, where it is smaller than the whole state; a page that comes now
    // is sent the whole.
    QByteArray change = last_.isEmpty() ? QByteArray() : Compact(StateChange(last_, state));
    if (change.size() >= text.size())
        change.clear();
    last_ = state;
    state_ = text;
    clock_ = Compact(state[QStringLiteral("clock")].toObject());
    emit Published(server_.Publish(state_, clock_, change));
}

void ClassPage::Ticked() {
    // Only when the counts line or the bar moved: at a classroom's pace that is once a second at most.
    const QByteArray clock = Compact(ClockJson(feed_.Last(), QDateTime::currentDateTimeUtc()));
    if (clock == clock_)
        return;
    clock_ = clock;
    server_.PublishClock(clock);
}

} // namespace Web

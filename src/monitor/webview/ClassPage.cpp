// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassPage.h"

#include "files/ResourceKind.h"
#include "monitor/ClassState.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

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
    return QJsonObject{{QStringLiteral("known"), known},
                       {QStringLiteral("counts"), known ? progress.progressLine : QString()},
                       {QStringLiteral("fraction"), known ? QJsonValue(Rounded(progress.fraction)) : QJsonValue()},
                       {QStringLiteral("ended"), Ended(snapshot, now)}};
}

QString Colour(QRgb rgb) {
    return QColor(rgb).name();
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

    QJsonArray rows;
    for (const Monitor::ClassGood& good : view.goods)
        rows.append(QJsonObject{
            {QStringLiteral("name"), good.name},
            {QStringLiteral("colour"), Colour(Monitor::GoodColour(good.good))},
            {QStringLiteral("cells"), QJsonArray{good.name, good.quantityText, good.priceText, good.changeText}},
            {QStringLiteral("trend"), !good.change || std::fabs(*good.change) < 0.05 ? 0
                                      : *good.change > 0                             ? 1
                                                                                     : -1},
        });
    state[QStringLiteral("market")] =
        QJsonObject{{QStringLiteral("columns"), QJsonArray{QStringLiteral("Товар"), QStringLiteral("Количество"),
                                                           QStringLiteral("Цена"), QStringLiteral("Изменение")}},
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
    const double origin =
        history.Started().isValid() ? static_cast<double>(history.Started().toMSecsSinceEpoch()) : chart.left;
    const auto at = [origin](double msecs) { return Rounded((msecs - origin) / 1000.0); };
    QJsonArray series;
    for (const Monitor::ChartSeries& good : chart.series) {
        QJsonArray points;
        for (const QPointF& point : good.steps)
            points.append(QJsonArray{at(point.x()), Rounded(point.y())});
        series.append(QJsonObject{{QStringLiteral("name"), good.name},
                                  {QStringLiteral("colour"), Colour(good.colour)},
                                  {QStringLiteral("points"), points},
                                  {QStringLiteral("unknown"), good.unknown}});
    }
    QJsonArray marks;
    for (const Monitor::EventMark& mark : chart.marks)
        marks.append(QJsonObject{{QStringLiteral("at"), at(static_cast<double>(mark.time.toMSecsSinceEpoch()))},
                                 {QStringLiteral("headline"), mark.headline}});
    state[QStringLiteral("chart")] = QJsonObject{{QStringLiteral("title"), chart.title},
                                                 {QStringLiteral("valueTitle"), chart.valueTitle},
                                                 {QStringLiteral("series"), series},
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
    // A series is its name, colour and whether it is known, and its points: only the points may go by their tail.
    const auto sameLine = [](const QJsonObject& a, const QJsonObject& b) {
        for (const char* key : {"name", "colour", "unknown"})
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

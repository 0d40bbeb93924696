// SPDX-License-Identifier: GPL-3.0-or-later
#include "PriceChart.h"

#include "console/FormKit.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QEvent>
#include <QHBoxLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QLocale>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Sixteen colours told apart on a projector as well as on a screen.
const std::array<QRgb, 16> kColors = {
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f,
    0xbcbd22, 0x17becf, 0x393b79, 0xad494a, 0x637939, 0x843c39, 0x7b4173, 0x3182bd,
};
const QColor kMarkColor(0x80, 0x00, 0x00);
constexpr double kMarkSize = 11.0;

// Shown until the user chooses others: fuel, food and energy.
const QList<ResourceKind> kShownAtFirst = {ResourceKind::Petrol, ResourceKind::Grain, ResourceKind::Coal};

double Msecs(const QDateTime& time) {
    return static_cast<double>(time.toMSecsSinceEpoch());
}

// Exactly the same points (QPointF's own comparison is fuzzy).
bool Same(const QList<QPointF>& a, const QList<QPointF>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QPointF& p, const QPointF& q) { return p.x() == q.x() && p.y() == q.y(); });
}

// The monitor gives the game anew every second; a series redrawn only when it changed keeps it idle.
void Replace(QXYSeries* series, const QList<QPointF>& points) {
    if (!Same(series->points(), points))
        series->replace(points);
}

QString MarkText(const PriceChart::Mark& mark) {
    return QStringLiteral("%1\nСобытие %2, %3")
        .arg(mark.headline.trimmed())
        .arg(mark.number)
        .arg(mark.time.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
}

} // namespace

PriceChart::PriceChart(QWidget* parent)
    : QWidget(parent), chart_(new QChart), view_(new QChartView(chart_, this)), goods_(new QListWidget(this)),
      time_(new QDateTimeAxis), value_(new QValueAxis), markers_(new QScatterSeries) {
    setObjectName(QStringLiteral("PriceChart"));
    const QFont font = FormKit::DialogFont();
    setFont(font);

    chart_->setTitle(QStringLiteral("Цены товаров"));
    chart_->setTitleFont(FormKit::Font(QStringLiteral("MS Sans Serif"), 9.75, true));
    chart_->setLocalizeNumbers(true);
    chart_->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->legend()->setFont(font);

    time_->setTitleText(QStringLiteral("Время"));
    time_->setFormat(QStringLiteral("HH:mm"));
    time_->setTickCount(7);
    value_->setTitleText(QStringLiteral("Цена"));
    value_->setLabelFormat(QStringLiteral("%.2f"));
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(time_), static_cast<QAbstractAxis*>(value_)}) {
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
    }
    chart_->addAxis(time_, Qt::AlignBottom);
    chart_->addAxis(value_, Qt::AlignLeft);

    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        const std::size_t i = Slot(Resource(r));
        auto* series = new QLineSeries;
        series->setName(ResourceName(Resource(r)));
        QPen pen(QColor::fromRgb(kColors[i]));
        pen.setWidthF(2.0);
        series->setPen(pen);
        series->setPointsVisible(true);
        series->setVisible(false);
        chart_->addSeries(series);
        series->attachAxis(time_);
        series->attachAxis(value_);
        series_[i] = series;
    }

    markers_->setName(QStringLiteral("События"));
    markers_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    markers_->setMarkerSize(kMarkSize);
    markers_->setColor(kMarkColor);
    markers_->setBorderColor(kMarkColor);
    chart_->addSeries(markers_);
    markers_->attachAxis(time_);
    markers_->attachAxis(value_);
    connect(markers_, &QScatterSeries::hovered, this, &PriceChart::MarkHovered);

    view_->setObjectName(QStringLiteral("chartView"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(480, 320);
    view_->viewport()->installEventFilter(this);

    goods_->setObjectName(QStringLiteral("goods"));
    goods_->setToolTip(QStringLiteral("Отметьте товары, цены которых показать на графике"));
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        auto* item = new QListWidgetItem(ResourceName(Resource(r)), goods_);
        item->setData(Qt::UserRole, r);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    goods_->setFixedWidth(goods_->sizeHintForColumn(0) + 2 * goods_->frameWidth() + 24);
    connect(goods_, &QListWidget::itemChanged, this, &PriceChart::GoodChecked);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    layout->addWidget(goods_);

    SetShownGoods(kShownAtFirst);
}

PriceChart::~PriceChart() {
    // A mark that loses the pointer as the view goes must not call back into a widget half taken down.
    disconnect(markers_, nullptr, this, nullptr);
}

void PriceChart::SetGame(const JournalRead::Game& game) {
    const bool another = game.id != game_ || game.started != started_;
    game_ = game.id;
    started_ = game.started;
    for (auto& points : journal_)
        points.clear();
    if (another)
        for (auto& points : samples_)
            points.clear();

    const auto add = [this](const QDateTime& time, const MarketTables& tables) {
        if (!time.isValid())
            return;
        for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
            const double price = tables.price[static_cast<std::size_t>(r)];
            if (std::isfinite(price))
                journal_[Slot(Resource(r))].emplace_back(Msecs(time), price);
        }
    };
    if (game.startMarketKnown)
        add(game.started, game.startMarket);
    marks_.clear();
    for (const JournalRead::Event& event : game.events) {
        if (event.hasMarket)
            add(event.marketDone, event.after);
        if (event.boardWritten.isValid())
            marks_.append({event.boardWritten, event.number, event.headline});
    }
    std::stable_sort(marks_.begin(), marks_.end(), [](const Mark& a, const Mark& b) { return a.time < b.time; });

    for (std::size_t i = 0; i < kGoods; ++i)
        Rebuild(i);
    Arrange();
}

void PriceChart::AddSample(const QDateTime& time, const MarketTables& prices) {
    if (!time.isValid())
        return;
    bool added = false;
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        const std::size_t i = Slot(Resource(r));
        const double price = prices.price[static_cast<std::size_t>(r)];
        if (!std::isfinite(price))
            continue;
        const QList<QPointF> points = series_[i]->points();
        if (!points.isEmpty() && points.last().y() == price)
            continue;
        samples_[i].emplace_back(Msecs(time), price);
        Rebuild(i);
        added = true;
    }
    if (added)
        Arrange();
}

void PriceChart::Rebuild(std::size_t good) {
    // The journal's points and the samples in time order; a sample that repeats the point before it says nothing.
    struct Point {
        QPointF at;
        bool sample;
    };
    std::vector<Point> all;
    for (const QPointF& point : journal_[good])
        all.push_back({point, false});
    const double from = started_.isValid() ? Msecs(started_) : -std::numeric_limits<double>::infinity();
    for (const QPointF& point : samples_[good])
        if (point.x() >= from)
            all.push_back({point, true});
    std::stable_sort(all.begin(), all.end(), [](const Point& a, const Point& b) { return a.at.x() < b.at.x(); });
    QList<QPointF> points;
    for (const Point& point : all)
        if (!point.sample || points.isEmpty() || points.last().y() != point.at.y())
            points.append(point.at);
    Replace(series_[good], points);
}

void PriceChart::Arrange() {
    double first = std::numeric_limits<double>::infinity();
    double last = -first;
    double low = first;
    double high = -first;
    for (QLineSeries* series : series_) {
        if (!series->isVisible())
            continue;
        for (const QPointF& point : series->points()) {
            first = std::min(first, point.x());
            last = std::max(last, point.x());
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
    }
    for (const Mark& mark : marks_) {
        first = std::min(first, Msecs(mark.time));
        last = std::max(last, Msecs(mark.time));
    }
    if (!std::isfinite(first)) {
        const QDateTime start = started_.isValid() ? started_ : QDateTime::currentDateTime();
        first = last = Msecs(start);
    }
    // A little room at both ends; a game of one moment yet gets ten minutes around it.
    constexpr double kMinute = 60 * 1000.0;
    const double margin = last > first ? (last - first) * 0.03 : 5 * kMinute;
    const double left = std::floor(first - margin);
    const double right = std::ceil(last + margin);
    time_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(left)),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(right)));
    // Minutes while they tell the ticks apart, seconds when the game is younger than that.
    time_->setFormat(right - left >= 10 * kMinute ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));

    if (!std::isfinite(low)) {
        low = 0.0;
        high = 1.0;
    }
    const double height = high - low;
    const double pad = height > 0 ? height * 0.08 : std::max(std::abs(high) * 0.1, 1.0);
    double bottom = low - pad;
    if (low >= 0 && bottom < 0)
        bottom = 0; // prices are not negative; neither is the axis under them
    value_->setRange(bottom, high + pad);
    value_->setTickCount(6); // a start for the nice numbers, which set their own count
    value_->applyNiceNumbers();

    // The marks sit just above the time axis.
    const double y = value_->min() + (value_->max() - value_->min()) * 0.03;
    QList<QPointF> points;
    for (const Mark& mark : marks_)
        points.append(QPointF(Msecs(mark.time), y));
    Replace(markers_, points);
}

void PriceChart::SetShownGoods(const QList<ResourceKind>& goods) {
    updating_ = true;
    for (int row = 0; row < goods_->count(); ++row) {
        QListWidgetItem* item = goods_->item(row);
        const ResourceKind good = Resource(item->data(Qt::UserRole).toInt());
        const bool shown = goods.contains(good);
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
        series_[Slot(good)]->setVisible(shown);
        for (QLegendMarker* marker : chart_->legend()->markers(series_[Slot(good)]))
            marker->setVisible(shown);
    }
    updating_ = false;
    Arrange();
}

QList<ResourceKind> PriceChart::ShownGoods() const {
    QList<ResourceKind> shown;
    for (int row = 0; row < goods_->count(); ++row)
        if (goods_->item(row)->checkState() == Qt::Checked)
            shown.append(Resource(goods_->item(row)->data(Qt::UserRole).toInt()));
    return shown;
}

void PriceChart::GoodChecked(QListWidgetItem*) {
    if (!updating_)
        SetShownGoods(ShownGoods());
}

QList<QPointF> PriceChart::Points(ResourceKind good) const {
    if (Index(good) < Index(kFirstGood) || Index(good) > Index(kLastGood))
        return {};
    return series_[Slot(good)]->points();
}

QLineSeries* PriceChart::Series(ResourceKind good) const {
    if (Index(good) < Index(kFirstGood) || Index(good) > Index(kLastGood))
        return nullptr;
    return series_[Slot(good)];
}

QList<PriceChart::Mark> PriceChart::Marks() const {
    return marks_;
}

QPoint PriceChart::MarkPosition(int index) const {
    const QList<QPointF> points = markers_->points();
    if (index < 0 || index >= points.size())
        return {};
    const QPointF inChart = chart_->mapToPosition(points[index], markers_);
    return view_->mapFromScene(chart_->mapToScene(inChart));
}

void PriceChart::MarkHovered(const QPointF& point, bool state) {
    if (!state) {
        hovered_.clear();
        QToolTip::hideText();
        return;
    }
    // Marks drawn over one another all answer: the headlines of every mark under the pointer.
    const QList<QPointF> points = markers_->points();
    const double x = chart_->mapToPosition(point, markers_).x();
    QStringList texts;
    int nearest = -1;
    for (int i = 0; i < points.size() && i < marks_.size(); ++i) {
        const double distance = std::abs(chart_->mapToPosition(points[i], markers_).x() - x);
        if (distance < kMarkSize) {
            texts << MarkText(marks_[i]);
            if (nearest < 0 || std::abs(points[i].x() - point.x()) < std::abs(points[nearest].x() - point.x()))
                nearest = i;
        }
    }
    hovered_.clear();
    if (texts.isEmpty())
        return;
    hovered_ = texts.join(QStringLiteral("\n\n"));
    hoveredAt_ = view_->viewport()->mapToGlobal(MarkPosition(nearest));
    QToolTip::showText(hoveredAt_, hovered_, view_);
}

bool PriceChart::eventFilter(QObject* watched, QEvent* event) {
    // The scene answers the pointer's rest with the tool tip of an item, and the marks have none: it would take the
    // headline away while the pointer is still on its mark.
    if (watched == view_->viewport() && event->type() == QEvent::ToolTip && !hovered_.isEmpty()) {
        QToolTip::showText(hoveredAt_, hovered_, view_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

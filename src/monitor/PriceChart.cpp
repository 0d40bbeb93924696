// SPDX-License-Identifier: GPL-3.0-or-later
#include "PriceChart.h"

#include "ui/FormKit.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QScatterSeries>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Draws a game's price history as stepped lines, one per good, with a triangle for each event. The
// setters change the history, the goods, the mode or the type and then call Redraw, which either
// remembers that a drawing is due or calls Arrange. Arrange builds a ChartState from the history
// and touches only the series, axes and texts that differ from it. The last axis ranges in range_
// and the last measured width in tickWidth_ decide what is set again, so clearing them forces a
// new layout. Hovering works on the marks as last drawn.
const QColor kMarkColor(0x80, 0x00, 0x00);
constexpr double kMarkSize = 11.0;
constexpr double kMinute = 60 * 1000.0;

// Shown until the user chooses others: fuel, food and energy.
const QList<ResourceKind> kShownAtFirst = {ResourceKind::Petrol, ResourceKind::Grain, ResourceKind::Coal};

// Qt Charts takes coordinates as doubles; milliseconds since 1970 are far below 2^53, so the
// conversion is exact.
double Msecs(const QDateTime& time) {
    return static_cast<double>(time.toMSecsSinceEpoch());
}

// Exactly the same points (QPointF's own comparison is fuzzy).
bool Same(const QList<QPointF>& a, const QList<QPointF>& b) {
    // The four-iterator form also compares the lengths, so an added or removed point counts as a
    // difference.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QPointF& p, const QPointF& q) { return p.x() == q.x() && p.y() == q.y(); });
}

// A series drawn again only when it changed keeps the chart idle.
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

// A font sized in points reports a pixelSize of -1; QFontInfo then gives the size it resolves to
// on the screen.
int PixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

PriceChart::PriceChart(QWidget* parent, bool withControls)
    : QWidget(parent), chart_(new QChart), view_(new QChartView(chart_, this)), time_(new QDateTimeAxis),
      value_(new QValueAxis), markers_(new QScatterSeries) {
    setObjectName(QStringLiteral("PriceChart"));
    const QFont font = FormKit::DialogFont();
    setFont(font);

    chart_->setLocalizeNumbers(true);
    chart_->setLocale(Monitor::RussianLocale());
    chart_->legend()->setAlignment(Qt::AlignBottom);
    time_->setTitleText(QStringLiteral("Время"));
    time_->setFormat(QStringLiteral("HH:mm"));
    time_->setTickCount(7);
    value_->setLabelFormat(QStringLiteral("%.2f"));
    chart_->addAxis(time_, Qt::AlignBottom);
    chart_->addAxis(value_, Qt::AlignLeft);
    chart_->setTitleFont(FormKit::Font(QStringLiteral("MS Sans Serif"), 9.75, true));
    chart_->legend()->setFont(font);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(time_), static_cast<QAbstractAxis*>(value_)}) {
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
    }

    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        const std::size_t i = Slot(Resource(r));
        auto* series = new QLineSeries;
        series->setName(ResourceName(Resource(r)));
        QPen pen(QColor::fromRgb(Monitor::GoodColour(Resource(r))));
        pen.setWidthF(lineWidth_);
        series->setPen(pen);
        series->setVisible(false);
        chart_->addSeries(series);
        series->attachAxis(time_);
        series->attachAxis(value_);
        series_[i] = series;
        auto* end = new QGraphicsSimpleTextItem(ResourceName(Resource(r)), chart_);
        end->setBrush(QColor::fromRgb(Monitor::GoodColour(Resource(r))));
        end->setZValue(10);
        end->hide();
        ends_[i] = end;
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
    // The names at the lines' ends and the marks' spacing follow the plot wherever the layout puts it.
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        Ticks();
        PlaceMarks();
        PlaceEndLabels();
    });

    view_->setObjectName(QStringLiteral("chartView"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(withControls ? 320 : 200, withControls ? 240 : 150);
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!withControls) {
        layout->addWidget(view_, 1);
    } else {
        // The mode above the chart, the goods beside it.
        auto* column = new QVBoxLayout;
        auto* mode = new QHBoxLayout;
        mode->addWidget(new QLabel(QStringLiteral("График:"), this));
        modeBox_ = new QComboBox(this);
        modeBox_->setObjectName(QStringLiteral("mode"));
        modeBox_->addItem(Monitor::ModeName(Monitor::ChartMode::ChangeSinceStart),
                          int(Monitor::ChartMode::ChangeSinceStart));
        modeBox_->addItem(Monitor::ModeName(Monitor::ChartMode::Prices), int(Monitor::ChartMode::Prices));
        modeBox_->setToolTip(QStringLiteral("Так график показан и на экране класса, и в итогах игры"));
        mode->addWidget(modeBox_);
        mode->addStretch();
        column->addLayout(mode);
        column->addWidget(view_, 1);
        layout->addLayout(column, 1);
        connect(modeBox_, &QComboBox::currentIndexChanged, this, &PriceChart::ModeChosen);

        goods_ = new QListWidget(this);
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
        layout->addWidget(goods_);
    }
    SetShownGoods(kShownAtFirst);
}

PriceChart::~PriceChart() {
    // A mark that loses the pointer as the view goes must not call back into a widget half taken down.
    disconnect(markers_, nullptr, this, nullptr);
}

void PriceChart::SetGame(const JournalRead::Game& game) {
    history_.SetGame(game);
    Redraw();
}

// Prices that add nothing to the history cause no redraw, so the same file may be sampled again
// and again at little cost.
void PriceChart::AddSample(const QDateTime& time, const MarketTables& prices) {
    if (history_.AddSample(time, prices))
        Redraw();
}

void PriceChart::SetHistory(const Monitor::PriceHistory& history) {
    history_ = history;
    Redraw();
}

void PriceChart::SetShownGoods(const QList<ResourceKind>& goods) {
    automatic_ = 0;
    ShowGoods(goods);
}

void PriceChart::SetAutomatic(int count) {
    automatic_ = std::max(0, count);
    if (automatic_ > 0)
        ShowGoods(Monitor::MostMoved(history_, automatic_));
}

void PriceChart::ShowGoods(const QList<ResourceKind>& goods) {
    shown_.clear();
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r)
        if (goods.contains(Resource(r)))
            shown_.append(Resource(r));
    if (goods_) {
        updating_ = true;
        for (int row = 0; row < goods_->count(); ++row) {
            QListWidgetItem* item = goods_->item(row);
            const bool shown = shown_.contains(Resource(item->data(Qt::UserRole).toInt()));
            if ((item->checkState() == Qt::Checked) != shown)
                item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
        }
        updating_ = false;
    }
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        QLineSeries* series = series_[Slot(Resource(r))];
        const bool shown = shown_.contains(Resource(r));
        if (series->isVisible() != shown)
            series->setVisible(shown);
        for (QLegendMarker* marker : chart_->legend()->markers(series))
            marker->setVisible(shown);
    }
    Redraw();
}

QList<ResourceKind> PriceChart::ShownGoods() const {
    return shown_;
}

// The box is set even when the mode stays the same, with updating_ keeping ModeChosen silent.
// ChoiceChanged therefore does not follow a call from the program.
void PriceChart::SetMode(Monitor::ChartMode mode) {
    if (modeBox_) {
        updating_ = true;
        modeBox_->setCurrentIndex(modeBox_->findData(int(mode)));
        updating_ = false;
    }
    if (mode == mode_)
        return;
    mode_ = mode;
    // The two modes measure different things, so the old range says nothing about the new values.
    // An empty range fails both fit tests in Arrange and makes it set both axes.
    range_ = {};
    Redraw();
}

void PriceChart::SetLegendVisible(bool visible) {
    chart_->legend()->setVisible(visible);
}

void PriceChart::SetTitle(const QString& title) {
    title_ = title;
    Redraw();
}

void PriceChart::SetTextPixelSize(int pixels) {
    if (pixels == pixels_)
        return;
    pixels_ = pixels;
    QFont font = FormKit::Font(QStringLiteral("MS Sans Serif"), 8.25);
    font.setPixelSize(std::max(1, pixels));
    QFont title = font;
    title.setBold(true);
    title.setPixelSize(std::max(1, pixels * 6 / 5));
    chart_->setTitleFont(title);
    chart_->legend()->setFont(font);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(time_), static_cast<QAbstractAxis*>(value_)}) {
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
    }
    markers_->setMarkerSize(std::max(kMarkSize, pixels * 0.6));
    for (QGraphicsSimpleTextItem* end : ends_)
        end->setFont(font);
    tickWidth_ = 0; // the labels' width changed with their type
    Redraw();
}

void PriceChart::SetLineWidth(double pixels) {
    if (pixels == lineWidth_)
        return;
    lineWidth_ = pixels;
    for (QLineSeries* series : series_) {
        QPen pen = series->pen();
        pen.setWidthF(pixels);
        series->setPen(pen);
    }
}

void PriceChart::SetEndLabels(bool shown) {
    endLabels_ = shown;
    EndMargin();
    PlaceEndLabels();
}

QList<QFont> PriceChart::Fonts() const {
    QList<QFont> fonts = {chart_->titleFont()};
    if (chart_->legend()->isVisible())
        fonts << chart_->legend()->font();
    for (const QAbstractAxis* axis : {static_cast<QAbstractAxis*>(time_), static_cast<QAbstractAxis*>(value_)})
        fonts << axis->labelsFont() << axis->titleFont();
    for (const QGraphicsSimpleTextItem* end : ends_)
        if (end->isVisible())
            fonts << end->font();
    return fonts;
}

QList<QRectF> PriceChart::EndLabelRects() const {
    QList<QRectF> rects;
    for (const QGraphicsSimpleTextItem* end : ends_)
        if (end->isVisible())
            rects << view_->mapFromScene(end->sceneBoundingRect()).boundingRect().toRectF();
    return rects;
}

QStringList PriceChart::EndLabelTexts() const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* end : ends_)
        if (end->isVisible())
            texts << end->text();
    return texts;
}

int PriceChart::MarksDrawn() const {
    return int(markers_->points().size());
}

void PriceChart::PlaceMarks() {
    // On the class view, marks closer than twice their size would merge into one band: the newest is always drawn,
    // an older one only where it stands apart from the one drawn after it. The game master's chart keeps them all
    // (a pointer on a mark names every headline under it).
    const QRectF plot = chart_->plotArea();
    const double width = plot.width() > 1 ? plot.width() : view_->width() * 0.8;
    const double span = range_[1] - range_[0];
    const double apart = 2 * markers_->markerSize();
    const QList<Mark>& marks = history_.Marks();
    QList<Mark> kept;
    double next = std::numeric_limits<double>::infinity();
    for (auto mark = marks.crbegin(); mark != marks.crend(); ++mark) {
        const double x = span > 0 ? (Msecs(mark->time) - range_[0]) / span * width : 0;
        if (!compact_ || !std::isfinite(next) || next - x >= apart) {
            kept.prepend(*mark);
            next = x;
        }
    }
    marksDrawn_ = kept;
    // The marks sit just above the time axis.
    const double y = range_[2] + (range_[3] - range_[2]) * 0.03;
    QList<QPointF> points;
    for (const Mark& mark : kept)
        points.append(QPointF(Msecs(mark.time), y));
    Replace(markers_, points);
}

void PriceChart::Ticks() {
    // As many time ticks as their labels have room for across the plot (not the view: the value axis and the names
    // at the lines' ends take their part), half a label of air between two.
    const QRectF plot = chart_->plotArea();
    const int width = plot.width() > 1 ? int(plot.width()) : view_->width() * 17 / 20;
    if (width == tickWidth_)
        return;
    tickWidth_ = width;
    const QFontMetrics metrics(time_->labelsFont());
    const QString sample =
        time_->format() == QStringLiteral("HH:mm") ? QStringLiteral("00:00") : QStringLiteral("00:00:00");
    // A label's width of air between two (the chart cuts a label short that has less room than that).
    const int label = metrics.horizontalAdvance(sample) * 2;
    const int ticks = std::clamp(label > 0 ? width / label + 1 : 7, 2, 7);
    if (time_->tickCount() != ticks)
        time_->setTickCount(ticks);
}

void PriceChart::SetCompact(bool compact) {
    // The class view names the mode on the value axis and needs no word for time: the plot keeps their lines.
    compact_ = compact;
    time_->setTitleVisible(!compact);
    if (compact) {
        // Every pixel to the plot: no frame of air around the chart.
        chart_->layout()->setContentsMargins(0, 0, 0, 0);
        chart_->setBackgroundRoundness(0);
        chart_->setMargins(QMargins(2, 2, chart_->margins().right(), 2));
    }
    Redraw();
}

void PriceChart::EndMargin() {
    // Room on the right for the longest name shown, set before the layout (a margin set while the chart lays itself
    // out leaves its axes measured for the old one).
    int right = 0;
    if (endLabels_) {
        const QFontMetricsF metrics(time_->labelsFont());
        double widest = 0;
        for (const ResourceKind good : shown_)
            widest = std::max(widest, metrics.horizontalAdvance(ResourceName(good)));
        right = int(std::ceil(widest + metrics.height() * 0.6));
    }
    QMargins margins = chart_->margins();
    if (endLabels_ && margins.right() != right) {
        margins.setRight(right);
        chart_->setMargins(margins);
    }
}

void PriceChart::PlaceEndLabels() {
    const QRectF plot = chart_->plotArea();
    struct End {
        QGraphicsSimpleTextItem* item;
        double y;
    };
    std::vector<End> ends;
    const QFont font = time_->labelsFont();
    const QFontMetricsF metrics(font);
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        const std::size_t i = Slot(Resource(r));
        QGraphicsSimpleTextItem* end = ends_[i];
        const QList<QPointF> points = series_[i]->points();
        const bool shown = endLabels_ && series_[i]->isVisible() && !points.isEmpty() && plot.height() > 1;
        end->setVisible(shown);
        if (!shown)
            continue;
        if (end->font() != font)
            end->setFont(font);
        ends.push_back({end, chart_->mapToPosition(points.back(), series_[i]).y()});
    }
    if (ends.empty())
        return;
    // Top to bottom by where their lines end, each at least a line below the one above, kept within the plot.
    std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.y < b.y; });
    const double h = metrics.height() * 1.05;
    std::vector<double> tops;
    for (const End& end : ends)
        tops.push_back(std::max(end.y - metrics.height() / 2, tops.empty() ? plot.top() - h / 2 : tops.back() + h));
    // The lowest stays above the plot's bottom: the last time's label stands under the corner.
    const double overflow = tops.back() + h - plot.bottom();
    if (overflow > 0)
        for (std::size_t k = tops.size(); k-- > 0;) {
            const double limit = k + 1 < tops.size() ? tops[k + 1] - h : plot.bottom() - h;
            tops[k] = std::min(tops[k], limit);
        }
    for (std::size_t k = 0; k < ends.size(); ++k)
        ends[k].item->setPos(plot.right() + metrics.height() * 0.3, tops[k]);
}

int PriceChart::SmallestTextPixelSize() const {
    int smallest = std::numeric_limits<int>::max();
    for (const QFont& font : Fonts())
        smallest = std::min(smallest, PixelSize(font));
    return smallest;
}

// The first call creates the timer and later ones only change its interval. With 1000 ms, changes
// at 0, 300 and 600 ms are drawn twice: at 0 and, together, at 1000.
void PriceChart::SetCalm(int ms) {
    if (!calm_) {
        calm_ = new QTimer(this);
        calm_->setSingleShot(true);
        connect(calm_, &QTimer::timeout, this, [this] {
            // Restarting after a drawing keeps the pause between drawings. With nothing pending
            // the timer stays stopped, so the next change is drawn at once; when hidden, pending_
            // remains set for showEvent.
            if (pending_ && isVisible()) {
                Arrange();
                calm_->start();
            }
        });
    }
    calm_->setInterval(ms);
}

void PriceChart::Redraw() {
    // A chart that is not on screen is drawn when it is shown.
    if (!isVisible()) {
        pending_ = true;
        return;
    }
    if (calm_) {
        // The first change is drawn at once, the ones that follow it closely together after the pause.
        pending_ = true;
        // Arrange clears pending_, so the timeout draws again only if another change came during
        // the pause.
        if (!calm_->isActive()) {
            Arrange();
            calm_->start();
        }
        return;
    }
    Arrange();
}

// Calls Arrange directly, not through Redraw, so a chart that comes on screen is up to date even
// while the calm timer runs.
void PriceChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (pending_)
        Arrange();
}

void PriceChart::Arrange() {
    pending_ = false;
    if (automatic_ > 0) {
        // The goods that moved most, as the prices stand now.
        const QList<ResourceKind> moved = Monitor::MostMoved(history_, automatic_);
        QList<ResourceKind> ordered;
        for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r)
            if (moved.contains(Resource(r)))
                ordered.append(Resource(r));
        if (ordered != shown_) {
            shown_ = ordered;
            for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
                QLineSeries* series = series_[Slot(Resource(r))];
                const bool shown = shown_.contains(Resource(r));
                if (series->isVisible() != shown)
                    series->setVisible(shown);
            }
        }
    }
    const Monitor::ChartState state = Monitor::MakeChart(history_, shown_, mode_, QDateTime::currentDateTimeUtc());
    const QString title = compact_ ? QString() : title_.isEmpty() ? state.title : title_;
    if (chart_->title() != title)
        chart_->setTitle(title);
    if (value_->titleText() != state.valueTitle)
        value_->setTitleText(state.valueTitle);
    for (const Monitor::ChartSeries& shown : state.series) {
        QLineSeries* series = series_[Slot(shown.good)];
        const QString name = shown.unknown ? shown.name + QStringLiteral(": —") : shown.name;
        if (series->name() != name)
            series->setName(name);
        Replace(series, shown.steps);
    }

    // The axes keep their range while what is drawn fits it well: a new range measures every label again.
    const double span = state.right - state.left;
    const bool timeFits = range_[1] > range_[0] && state.left >= range_[0] && state.right <= range_[1] &&
                          range_[1] - range_[0] <= span * 1.4;
    if (!timeFits) {
        // Room to grow: a running game's steps reach further at every change, and the margin before its first
        // step widens with the game.
        const bool running = history_.Running();
        range_[0] = std::floor(state.left - (running ? span * 0.05 : 0.0));
        range_[1] = std::ceil(state.right + (running ? span * 0.2 : 0.0));
        time_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(range_[0])),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(range_[1])));
        // Minutes while they tell the ticks apart, seconds when the game is younger than that.
        const QString timeFormat =
            range_[1] - range_[0] >= 10 * kMinute ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");
        if (time_->format() != timeFormat) {
            time_->setFormat(timeFormat);
            tickWidth_ = 0;
        }
        ++arranged_;
    }
    const double height = state.top - state.bottom;
    const bool valueFits = range_[3] > range_[2] && state.bottom >= range_[2] && state.top <= range_[3] &&
                           range_[3] - range_[2] <= height * 1.5;
    if (!valueFits) {
        value_->setRange(state.bottom, state.top);
        value_->setTickCount(6); // a start for the nice numbers, which set their own count
        value_->applyNiceNumbers();
        range_[2] = value_->min();
        range_[3] = value_->max();
        // Whole numbers where the ticks are whole numbers apart.
        const double tick = value_->tickCount() > 1 ? (range_[3] - range_[2]) / (value_->tickCount() - 1) : 1;
        const QString format = tick >= 1 && std::floor(tick) == tick && std::floor(range_[2]) == range_[2]
                                   ? QStringLiteral("%.0f")
                               : tick >= 0.1 ? QStringLiteral("%.1f")
                                             : QStringLiteral("%.2f");
        if (value_->labelFormat() != format)
            value_->setLabelFormat(format);
        if (compact_) {
            // The lowest value's label half a tick above the corner, clear of the first time's label under it.
            value_->setTickType(QValueAxis::TicksDynamic);
            value_->setTickAnchor(range_[2]);
            value_->setTickInterval(tick);
            range_[2] -= tick / 2;
            value_->setMin(range_[2]);
        }
        ++arranged_;
    }

    Ticks();

    EndMargin();
    PlaceMarks();
    PlaceEndLabels();
}

void PriceChart::GoodChecked(QListWidgetItem*) {
    if (updating_)
        return;
    QList<ResourceKind> goods;
    for (int row = 0; row < goods_->count(); ++row)
        if (goods_->item(row)->checkState() == Qt::Checked)
            goods.append(Resource(goods_->item(row)->data(Qt::UserRole).toInt()));
    chosen_ = true;
    SetShownGoods(goods);
    emit ChoiceChanged();
}

void PriceChart::ModeChosen(int index) {
    // An index of -1 means that the box has no selection, so there is no mode to read.
    if (updating_ || index < 0)
        return;
    SetMode(Monitor::ChartMode(modeBox_->itemData(index).toInt()));
    emit ChoiceChanged();
}

// The range is checked before a slot is computed from the kind; a resource that is not a tradable
// good gives an empty list.
QList<QPointF> PriceChart::Points(ResourceKind good) const {
    if (Index(good) < Index(kFirstGood) || Index(good) > Index(kLastGood))
        return {};
    const std::vector<QPointF>& points = history_.Points(good);
    return QList<QPointF>(points.begin(), points.end());
}

QLineSeries* PriceChart::Series(ResourceKind good) const {
    if (Index(good) < Index(kFirstGood) || Index(good) > Index(kLastGood))
        return nullptr;
    return series_[Slot(good)];
}

QList<PriceChart::Mark> PriceChart::Marks() const {
    return history_.Marks();
}

// Goes from axis values to the chart's coordinates, then to the scene's, then to the viewport's.
// It uses the points last drawn, so an index beyond them, or a chart not yet arranged, gives (0,
// 0).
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
    const QList<Mark>& marks = marksDrawn_;
    const double x = chart_->mapToPosition(point, markers_).x();
    QStringList texts;
    int nearest = -1;
    for (int i = 0; i < points.size() && i < marks.size(); ++i) {
        const double distance = std::abs(chart_->mapToPosition(points[i], markers_).x() - x);
        if (distance < markers_->markerSize()) {
            texts << MarkText(marks[i]);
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
    if (watched == view_ && event->type() == QEvent::Resize && isVisible())
        Arrange();
    return QWidget::eventFilter(watched, event);
}

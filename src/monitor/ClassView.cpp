// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassView.h"

#include "PriceChart.h"
#include "ProgressBar.h"
#include "files/GameFacts.h"
#include "ui/FormKit.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace FormKit;

namespace {

const QStringList kHeaders = {QStringLiteral("Товар"), QStringLiteral("Количество"), QStringLiteral("Цена"),
                              QStringLiteral("Изменение")};
const QStringList kRankingHeaders = {QStringLiteral("Место"), QStringLiteral("Команда"), QStringLiteral("Стоимость")};
// The longest the progress line can read, so that its type does not jump as the time left shortens.
const QString kLongestProgress =
    QStringLiteral("Событий: %1 из %1 — до конца игры около 10 ч 59 мин").arg(GameFacts::kEvents);
constexpr int kSmallest = 6;

QFont Type(int pixels, bool bold = false) {
    QFont font = Font(QStringLiteral("MS Sans Serif"), 8.25, bold);
    font.setPixelSize(std::max(1, pixels));
    return font;
}

// A table the class only reads: no selection, no focus, no scroll bar, sized by the plan.
QTableWidget* ReadOnlyTable(int rows, const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(rows, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->verticalHeader()->setVisible(false);
    table->setCornerButtonEnabled(false);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFrameShape(QFrame::NoFrame);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setMinimumSectionSize(1);
    table->horizontalHeader()->setMinimumSectionSize(1);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < table->columnCount(); ++column) {
            auto* item = new QTableWidgetItem;
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
    return table;
}

void SetFont(QWidget* widget, const QFont& font) {
    if (widget->font() != font)
        widget->setFont(font);
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

int PixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// Measured texts kept: the table's 64 and the headlines at a few sizes.
constexpr int kMeasuresKept = 4096;

// The board's headline labels, made as `count` of them are wanted and kept afterwards.
QList<QLabel*> HeadlineLabels(QWidget* board, qsizetype count) {
    QList<QLabel*> labels = board->findChildren<QLabel*>(QStringLiteral("headline"), Qt::FindDirectChildrenOnly);
    while (labels.size() < count) {
        auto* label = new QLabel(board);
        label->setObjectName(QStringLiteral("headline"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        labels.append(label);
    }
    return labels;
}

// One headline in its place; the newest stands out.
void ShowHeadline(QLabel* label, const QString& text, bool newest, int pixels, int pad, const QRect& place) {
    SetFont(label, Type(pixels, newest));
    label->setMargin(pad);
    SetText(label, text);
    label->setAutoFillBackground(newest);
    if (newest) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, QColor(255, 244, 180));
        label->setPalette(palette);
    }
    label->setGeometry(place);
    label->setToolTip(newest ? QStringLiteral("Последняя новость") : QString());
    label->show();
}

} // namespace

struct ClassView::Geometry {
    int pixels = 0;
    int margin = 0;
    QRect title, counts, bar, board, table, chart;
    int rowHeight = 0;
    std::array<int, 4> columns{};
    QRect ranking, rankingMore; // empty when not shown
    int rankingRows = 0;        // teams shown
    std::array<int, 3> rankingColumns{};
    int headlines = 0; // how many of the newest fit
    std::vector<int> headlineHeights;

    bool Same(const Geometry& b) const {
        return pixels == b.pixels && title == b.title && counts == b.counts && bar == b.bar && board == b.board &&
               table == b.table && chart == b.chart && rowHeight == b.rowHeight && columns == b.columns &&
               headlines == b.headlines && headlineHeights == b.headlineHeights && ranking == b.ranking &&
               rankingMore == b.rankingMore && rankingRows == b.rankingRows && rankingColumns == b.rankingColumns;
    }
};

ClassView::ClassView(MonitorFeed& feed) : QWidget(nullptr, Qt::Window), feed_(feed) {
    setObjectName(QStringLiteral("ClassView"));
    setWindowTitle(QStringLiteral("Биржевая игра \"ТОРВАЛЕН\" — вид для класса"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    Label1 = new QLabel(QStringLiteral("Биржевая игра \"ТОРВАЛЕН\""), this);
    Look(Label1, Type(20, true), QColor(0, 128, 0), Qt::AlignHCenter);
    Counts = new QLabel(this);
    Counts->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Progress = Monitor::ProgressBar(this);
    Board = new QWidget(this);
    Board->setObjectName(QStringLiteral("Board"));

    MarketTable = ReadOnlyTable(16, kHeaders, this);
    MarketTable->setObjectName(QStringLiteral("MarketTable"));

    RankingTable = ReadOnlyTable(int(Monitor::ClassRanking::kShown), kRankingHeaders, this);
    RankingTable->setObjectName(QStringLiteral("RankingTable"));
    for (int row = 0; row < RankingTable->rowCount(); ++row) {
        RankingTable->item(row, 0)->setTextAlignment(Qt::AlignCenter);
        RankingTable->item(row, 1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    RankingTable->hide();
    RankingMore = new QLabel(this);
    RankingMore->setObjectName(QStringLiteral("RankingMore"));
    RankingMore->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    RankingMore->hide();

    Chart = new PriceChart(this, false);
    Chart->SetMode(Monitor::ChartMode::ChangeSinceStart);
    Chart->SetLegendVisible(false);
    // The class reads the chart at a glance: it follows the game, but draws at most every two seconds.
    Chart->SetCalm(2000);

    // Full screen on the screen the view is on, and back.
    auto* full = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(full, &QShortcut::activated, this, &ClassView::ToggleFullScreen);
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(leave, &QShortcut::activated, this, [this] {
        if (isFullScreen())
            showNormal();
    });

    // A window that fits the screen it opens on.
    const QScreen* screen = QApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1280, 800);
    resize(std::min(1280, room.width()), std::min(800, room.height()));

    Swatches();
    connect(&feed_, &MonitorFeed::Changed, this, &ClassView::Refresh);
    connect(&feed_, &MonitorFeed::Ticked, this, &ClassView::Tick);
    Draw(MonitorFeed::kAll); // a window made now shows everything at once
    Tick();
}

ClassView::~ClassView() = default;

void ClassView::SetChartChoice(const QList<ResourceKind>& goods, Monitor::ChartMode mode) {
    Chart->SetShownGoods(goods);
    Chart->SetMode(mode);
    Swatches();
}

void ClassView::Swatches() {
    // The goods on the chart carry their line's colour before their name: the chart needs no legend.
    const QList<ResourceKind> shown = Chart->ShownGoods();
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        QTableWidgetItem* item = MarketTable->item(r - Index(kFirstGood), 0);
        const QVariant colour =
            shown.contains(Resource(r)) ? QVariant(QColor::fromRgb(Monitor::GoodColour(Resource(r)))) : QVariant();
        if (item->data(Qt::DecorationRole) != colour)
            item->setData(Qt::DecorationRole, colour);
    }
}

void ClassView::ToggleFullScreen() {
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

int ClassView::SmallestTextPixelSize() const {
    // Every text on the view: its labels, the table's cells and header, and the chart's.
    int smallest = std::min({Chart->SmallestTextPixelSize(), PixelSize(MarketTable->font()),
                             PixelSize(MarketTable->horizontalHeader()->font())});
    if (RankingTable->isVisibleTo(this))
        smallest =
            std::min({smallest, PixelSize(RankingTable->font()), PixelSize(RankingTable->horizontalHeader()->font())});
    for (const QLabel* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            smallest = std::min(smallest, PixelSize(label->font()));
    for (int row = 0; row < MarketTable->rowCount(); ++row)
        for (int column = 0; column < MarketTable->columnCount(); ++column)
            if (const QTableWidgetItem* item = MarketTable->item(row, column);
                item && item->data(Qt::FontRole).isValid())
                smallest = std::min(smallest, PixelSize(item->font()));
    return smallest;
}

void ClassView::Refresh() {
    Draw(feed_.LastChanges());
}

void ClassView::Draw(unsigned changes) {
    const Monitor::Snapshot& snapshot = feed_.Last();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    state_ = Monitor::MakeClassState(snapshot, feed_.History(), Chart->ShownGoods(), Chart->Mode(), now);
    if (changes & (MonitorFeed::kJournal | MonitorFeed::kMarket))
        Chart->SetHistory(feed_.History());
    bool widths = false;
    if (changes & MonitorFeed::kMarket) {
        for (std::size_t i = 0; i < state_.goods.size(); ++i) {
            const Monitor::ClassGood& good = state_.goods[i];
            const QStringList texts = {good.name, good.quantityText, good.priceText, good.changeText};
            for (int column = 0; column < 4; ++column) {
                QTableWidgetItem* item = MarketTable->item(int(i), column);
                if (item->text() != texts[column]) {
                    item->setText(texts[column]);
                    widths = true;
                }
            }
            const QColor colour = !good.change || std::fabs(*good.change) < 0.05 ? QColor(Qt::black)
                                  : *good.change > 0                             ? QColor(0, 120, 0)
                                                                                 : QColor(190, 0, 0);
            QTableWidgetItem* change = MarketTable->item(int(i), 3);
            if (change->foreground().color() != colour)
                change->setForeground(colour);
        }
        const QString problem =
            state_.marketProblem.isEmpty() ? QString() : QStringLiteral("Не читаются: %1").arg(state_.marketProblem);
        if (MarketTable->toolTip() != problem)
            MarketTable->setToolTip(problem);
    }
    // A trade or a market step moves the teams' worths, and may reorder them.
    const bool ranks = (changes & (MonitorFeed::kTeams | MonitorFeed::kMarket)) && RankingTexts() != rankingShown_;
    // New headlines, or a first look: the type's size is sought again. New numbers mostly keep their widths (the
    // digits are all as wide): one plan at today's size tells, and only wider columns (or the ranking grown or
    // shrunk) seek the size again.
    if ((changes & MonitorFeed::kBoard) || pixels_ == 0 || !applied_) {
        Fit();
    } else if (widths || ranks) {
        Geometry same;
        if (!Plan(pixels_, &same) || !same.Same(*applied_))
            Fit();
    }
    // New worths in the same places: only the texts.
    if (ranks && applied_)
        PlaceRanking(*applied_);
}

QStringList ClassView::RankingTexts() const {
    const Monitor::ClassRanking& ranking = state_.ranking;
    QStringList texts;
    for (std::size_t i = 0; i < ranking.ShownCount(); ++i)
        texts << ranking.rows[i].placeText << ranking.rows[i].team << ranking.rows[i].worthText;
    texts << ranking.MoreText() << ranking.problem;
    return texts;
}

void ClassView::Tick() {
    const Monitor::ClassState progress = Monitor::MakeClassProgress(feed_.Last(), QDateTime::currentDateTimeUtc());
    SetText(Counts, progress.progressLine);
    Progress->setValue(static_cast<int>(std::lround(progress.fraction * 1000)));
}

void ClassView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Fit();
}

int ClassView::Measured(const QString& key, const std::function<int()>& measure) const {
    if (const auto kept = measured_.constFind(key); kept != measured_.cend())
        return *kept;
    const int value = measure();
    if (measured_.size() >= kMeasuresKept)
        measured_.clear();
    measured_.insert(key, value);
    return value;
}

int ClassView::Advance(const QFont& font, const QString& text) const {
    return Measured(font.key() + QChar(0) + text, [&] { return QFontMetrics(font).horizontalAdvance(text); });
}

int ClassView::HeadlineHeight(const QFont& font, const QString& text, int width, int margin) const {
    const int room = std::max(1, width - 2 * margin);
    return Measured(
               font.key() + QChar(0) + QString::number(room) + QChar(0) + text,
               [&] {
                   return QFontMetrics(font).boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, text).height();
               }) +
           2 * margin;
}

bool ClassView::Plan(int pixels, Geometry* geometry) const {
    Geometry g;
    g.pixels = pixels;
    const int width = this->width();
    const int height = this->height();
    const int m = g.margin = std::max(4, pixels / 3);
    const QFont bodyType = Type(pixels);
    const QFont boldType = Type(pixels, true);
    const QFont titleType = Type(pixels * 13 / 10, true);
    const QFontMetrics body(bodyType);
    const QFontMetrics bold(boldType);
    const QFontMetrics title(titleType);
    const int inner = width - 2 * m;
    if (Advance(titleType, Label1->text()) > inner || Advance(boldType, kLongestProgress) > inner)
        return false;
    int y = m;
    g.title = QRect(m, y, inner, title.height());
    y += g.title.height() + m / 2;
    g.counts = QRect(m, y, inner, bold.height());
    y += g.counts.height() + m / 2;
    g.bar = QRect(m, y, inner, std::max(8, pixels / 2));
    y += g.bar.height() + m;
    const int available = height - y - m;

    // The ranking goes under the market, row for row as tall: its header, its teams, and a line of what is left.
    const Monitor::ClassRanking& ranking = state_.ranking;
    const QString rankingMore = !ranking.problem.isEmpty() ? ranking.problem : ranking.MoreText();
    const int rankingRows = int(ranking.ShownCount());
    const int rankingLines =
        ranking.Empty() ? 0 : (rankingRows > 0 ? 1 + rankingRows : 0) + (rankingMore.isEmpty() ? 0 : 1);
    const int gap = rankingLines > 0 ? m : 0;
    const int lines = 17 + rankingLines;

    // Rows as tall as the room gives them, up to half a line of air.
    if (lines * (body.height() + std::max(2, pixels / 3)) + gap > available)
        return false;
    g.rowHeight = std::min((available - gap) / lines, body.height() * 3 / 2);
    const int tableHeight = 17 * g.rowHeight;
    int tableWidth = 0;
    for (int column = 0; column < 4; ++column) {
        int widest = Advance(boldType, kHeaders[column]);
        for (int row = 0; row < 16; ++row)
            widest = std::max(widest, Advance(bodyType, MarketTable->item(row, column)->text()) +
                                          (column == 0 ? pixels : 0)); // the line's colour before the name
        g.columns[static_cast<std::size_t>(column)] = widest + pixels;
        tableWidth += widest + pixels;
    }
    const int room = width - 3 * m;
    const int left = room - tableWidth;
    if (tableWidth > room * 60 / 100 || left < 18 * pixels)
        return false;
    g.table = QRect(2 * m + left, y, tableWidth, tableHeight);

    if (rankingLines > 0) {
        // Place and worth as wide as their widest; the team's name has the rest, cut short with an ellipsis.
        int place = Advance(boldType, kRankingHeaders[0]);
        int worth = Advance(boldType, kRankingHeaders[2]);
        for (int i = 0; i < rankingRows; ++i) {
            const Monitor::ClassStanding& row = ranking.rows[static_cast<std::size_t>(i)];
            place = std::max(place, Advance(bodyType, row.placeText));
            worth = std::max(worth, Advance(bodyType, row.worthText));
        }
        g.rankingColumns = {place + pixels, 0, worth + pixels};
        g.rankingColumns[1] = tableWidth - g.rankingColumns[0] - g.rankingColumns[2];
        if (g.rankingColumns[1] < std::max(Advance(boldType, kRankingHeaders[1]) + pixels, 5 * pixels))
            return false;
        if (Advance(bodyType, rankingMore) + pixels / 2 > tableWidth)
            return false;
        int top = y + tableHeight + gap;
        g.rankingRows = rankingRows;
        if (rankingRows > 0) {
            g.ranking = QRect(g.table.x(), top, tableWidth, (1 + rankingRows) * g.rowHeight);
            top += g.ranking.height();
        }
        if (!rankingMore.isEmpty())
            g.rankingMore = QRect(g.table.x(), top, tableWidth, g.rowHeight);
    }

    // The chart keeps half of the height at least; the newest headlines take the rest, as many as fit whole.
    const int chartLeast = std::max(available / 2, 10 * pixels);
    const int boardRoom = available - chartLeast - m;
    const int pad = std::max(3, pixels / 4);
    int boardHeight = 0;
    if (!state_.boardProblem.isEmpty() || state_.headlines.empty()) {
        boardHeight = HeadlineHeight(
            bodyType, state_.boardProblem.isEmpty() ? Monitor::NoNewsText() : state_.boardProblem, left, pad);
        g.headlineHeights.push_back(boardHeight);
    } else {
        for (const Monitor::ClassHeadline& headline : state_.headlines) {
            const int h = HeadlineHeight(headline.newest ? boldType : bodyType, headline.text, left, pad);
            if (boardHeight + h > boardRoom)
                break;
            boardHeight += h;
            g.headlineHeights.push_back(h);
        }
        g.headlines = int(g.headlineHeights.size());
    }
    if (boardHeight > boardRoom)
        return false;
    // The board keeps its whole room however many headlines it holds, so that the chart stays where the class
    // reads it and is not laid out again at every headline.
    g.board = QRect(m, y, left, boardRoom);
    const int chartTop = y + boardRoom + m;
    g.chart = QRect(m, chartTop, left, height - m - chartTop);
    *geometry = std::move(g);
    return true;
}

ClassView::Geometry ClassView::Largest() const {
    // The largest type with which everything fits: what fits at one size fits at every smaller one.
    Geometry geometry;
    int low = kSmallest;
    int high = std::max(kSmallest, height() / 8);
    // Most often the size stays: it fits as it is and one pixel more does not.
    Geometry larger;
    if (pixels_ > kSmallest && pixels_ < high && Plan(pixels_, &geometry) && !Plan(pixels_ + 1, &larger))
        low = high = pixels_;
    else if (!Plan(low, &geometry)) {
        // A window too small for anything readable still shows what it can.
        geometry = Geometry{};
        geometry.pixels = kSmallest;
    }
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        Geometry tried;
        if (Plan(middle, &tried)) {
            low = middle;
            geometry = std::move(tried);
        } else {
            high = middle - 1;
        }
    }
    return geometry;
}

void ClassView::Fit() {
    const Geometry geometry = Largest();
    if (geometry.title.isEmpty())
        return;
    // The same plan as the last one, for the same headlines: nothing to move.
    QStringList plannedBoard;
    if (!state_.boardProblem.isEmpty())
        plannedBoard << state_.boardProblem;
    else
        for (int i = 0; i < geometry.headlines; ++i)
            plannedBoard << state_.headlines[static_cast<std::size_t>(i)].text;
    if (applied_ && applied_->Same(geometry) && plannedBoard == boardPlanned_)
        return;
    applied_ = std::make_unique<Geometry>(geometry);
    boardPlanned_ = plannedBoard;
    pixels_ = geometry.pixels;

    PlaceTitle(geometry);
    PlaceTable(geometry);
    PlaceHeadlines(geometry);
    PlaceChart(geometry);
    PlaceRanking(geometry);
}

// The title, the progress line and its bar.
void ClassView::PlaceTitle(const Geometry& geometry) {
    const int pixels = geometry.pixels;
    SetFont(Label1, Type(pixels * 13 / 10, true));
    Label1->setGeometry(geometry.title);
    SetFont(Counts, Type(pixels, true));
    Counts->setGeometry(geometry.counts);
    Progress->setGeometry(geometry.bar);
}

void ClassView::PlaceTable(const Geometry& geometry) {
    const int pixels = geometry.pixels;
    SetFont(MarketTable, Type(pixels));
    SetFont(MarketTable->horizontalHeader(), Type(pixels, true));
    MarketTable->setGeometry(geometry.table);
    MarketTable->horizontalHeader()->setFixedHeight(geometry.rowHeight);
    for (int column = 0; column < 4; ++column)
        if (MarketTable->columnWidth(column) != geometry.columns[static_cast<std::size_t>(column)])
            MarketTable->setColumnWidth(column, geometry.columns[static_cast<std::size_t>(column)]);
    for (int row = 0; row < 16; ++row)
        if (MarketTable->rowHeight(row) != geometry.rowHeight)
            MarketTable->setRowHeight(row, geometry.rowHeight);
}

// The headlines: one label each, newest first, only as many as fit whole.
void ClassView::PlaceHeadlines(const Geometry& geometry) {
    QStringList shown;
    if (!state_.boardProblem.isEmpty())
        shown << state_.boardProblem;
    else if (state_.headlines.empty())
        shown << Monitor::NoNewsText();
    else
        for (int i = 0; i < geometry.headlines; ++i)
            shown << state_.headlines[static_cast<std::size_t>(i)].text;
    const bool news = state_.boardProblem.isEmpty() && !state_.headlines.empty();
    Board->setGeometry(geometry.board);
    const QList<QLabel*> labels = HeadlineLabels(Board, shown.size());
    const int pad = std::max(3, geometry.pixels / 4);
    int y = 0;
    for (int i = 0; i < labels.size(); ++i) {
        if (i >= shown.size()) {
            labels[i]->hide();
            continue;
        }
        const bool newest = news && state_.headlines[static_cast<std::size_t>(i)].newest;
        const int h = geometry.headlineHeights[static_cast<std::size_t>(i)];
        ShowHeadline(labels[i], shown[i], newest, geometry.pixels, pad, QRect(0, y, geometry.board.width(), h));
        y += h;
    }
    boardShown_ = shown;
}

// The chart, and the swatches of its lines' colours in the table, at the type's size.
void ClassView::PlaceChart(const Geometry& geometry) {
    const int pixels = geometry.pixels;
    Chart->SetTextPixelSize(pixels);
    MarketTable->setIconSize(QSize(pixels * 2 / 3, pixels * 2 / 3));
    Chart->setGeometry(geometry.chart);
}

// The first teams by place under the market, and how many more there are.
void ClassView::PlaceRanking(const Geometry& geometry) {
    const Monitor::ClassRanking& ranking = state_.ranking;
    rankingShown_ = RankingTexts();
    const int pixels = geometry.pixels;
    const QFont bodyType = Type(pixels);
    RankingTable->setVisible(geometry.rankingRows > 0);
    if (geometry.rankingRows > 0) {
        SetFont(RankingTable, bodyType);
        SetFont(RankingTable->horizontalHeader(), Type(pixels, true));
        RankingTable->setGeometry(geometry.ranking);
        RankingTable->horizontalHeader()->setFixedHeight(geometry.rowHeight);
        for (int column = 0; column < 3; ++column)
            if (RankingTable->columnWidth(column) != geometry.rankingColumns[static_cast<std::size_t>(column)])
                RankingTable->setColumnWidth(column, geometry.rankingColumns[static_cast<std::size_t>(column)]);
        const QFontMetrics body(bodyType);
        for (int row = 0; row < RankingTable->rowCount(); ++row) {
            const bool shown = row < geometry.rankingRows && static_cast<std::size_t>(row) < ranking.rows.size();
            RankingTable->setRowHidden(row, !shown);
            if (RankingTable->rowHeight(row) != geometry.rowHeight)
                RankingTable->setRowHeight(row, geometry.rowHeight);
            if (!shown)
                continue;
            const Monitor::ClassStanding& standing = ranking.rows[static_cast<std::size_t>(row)];
            const QString name = body.elidedText(standing.team, Qt::ElideRight, geometry.rankingColumns[1] - pixels);
            const QStringList texts = {standing.placeText, name, standing.worthText};
            for (int column = 0; column < 3; ++column) {
                QTableWidgetItem* item = RankingTable->item(row, column);
                if (item->text() != texts[column])
                    item->setText(texts[column]);
            }
        }
    }
    const QString more = !ranking.problem.isEmpty() ? ranking.problem : ranking.MoreText();
    RankingMore->setVisible(!geometry.rankingMore.isEmpty());
    if (!geometry.rankingMore.isEmpty()) {
        SetFont(RankingMore, bodyType);
        RankingMore->setIndent(pixels / 2); // under the teams' names, not at the table's edge
        SetText(RankingMore, more);
        RankingMore->setGeometry(geometry.rankingMore);
    }
}

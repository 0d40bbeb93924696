// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassView.h"

#include "PriceChart.h"
#include "ProgressBar.h"
#include "files/GameFacts.h"
#include "ui/FormKit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace FormKit;

namespace {

const QStringList kHeaders = {QStringLiteral("Товар"), QStringLiteral("Цена"), QStringLiteral("За событие"),
                              QStringLiteral("С начала")};
const QStringList kRankingHeaders = {QStringLiteral("Место"), QStringLiteral("Команда"), QStringLiteral("Стоимость")};
// The longest the progress line can read, so that its type does not jump as the time left shortens.
// A game of the recommended pace takes under two hours; a longer line is measured as it comes.
const QString kLongestProgress =
    QStringLiteral("Событий: %1 из %1 — до конца игры около 1 ч 59 мин").arg(GameFacts::kEvents);
const QString kLongestShort = QStringLiteral("Событий: %1 из %1 — ещё около 1 ч 59 мин").arg(GameFacts::kEvents);
constexpr int kGoods = 16;
constexpr int kLeastPerPage = 4; // fewer would turn the pages faster than the class reads them

// Cap heights as parts of the view's height, read from 8 to 10 m: the prices, the changes and the newest headline
// at least 3.3 %, every other text at least 2.5 % (a little above, for the rounding to whole pixels).
constexpr double kNumbersCap = 0.034;
constexpr double kOtherCap = 0.026;
constexpr double kHeadlineCap = 0.036;
constexpr double kProgressCap = 0.038;

// The newest headline: light text on a dark band (15:1), nothing like the older ones on white.
const QColor kBand(16, 32, 64);
const QColor kBandText(255, 255, 255);
const QColor kUp(0, 110, 0);
const QColor kDown(180, 0, 0);

// The pixel size set last replaces the 8.25 points. It is kept at 1 or more because Qt refuses a
// pixel size of zero or less.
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

// Setting a font makes Qt send a change event and lay the widget out again, so an equal font is
// not set.
void SetFont(QWidget* widget, const QFont& font) {
    if (widget->font() != font)
        widget->setFont(font);
}

// What is said of the teams not shown.
QString MoreText(const Monitor::ClassRanking& ranking, int shown) {
    const std::size_t rows = static_cast<std::size_t>(std::max(0, shown));
    return ranking.rows.size() > rows ? Monitor::MoreTeamsText(ranking.rows.size() - rows) : QString();
}

double Cap(const QFont& font) {
    return QFontMetricsF(font).capHeight();
}

// Measured texts kept: the table's 64 and the headlines at a few sizes.
constexpr int kMeasuresKept = 4096;

// The labels named "headline" of `parent`, made as `count` of them are wanted and kept afterwards.
QList<QLabel*> HeadlineLabels(QWidget* parent, qsizetype count) {
    QList<QLabel*> labels = parent->findChildren<QLabel*>(QStringLiteral("headline"), Qt::FindDirectChildrenOnly);
    while (labels.size() < count) {
        auto* label = new QLabel(parent);
        label->setObjectName(QStringLiteral("headline"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        labels.append(label);
    }
    return labels;
}

} // namespace

struct ClassView::Geometry {
    double scale = 0;
    int numbers = 0, other = 0, headline = 0, progress = 0; // pixel sizes
    int margin = 0, pad = 0;
    QRect title, counts, notice, bar, band, older, table, page, chart, ranking, rankingMore;
    int rowHeight = 0, headerHeight = 0, rankingRow = 0;
    std::array<int, 4> columns{};
    int perPage = kGoods;
    bool shortProgress = false; // the progress line in its short form
    int rankingRows = 0;
    std::array<int, 3> rankingColumns{};
    std::vector<int> olderHeights; // the older headlines that fit whole

    bool operator==(const Geometry& b) const {
        return numbers == b.numbers && other == b.other && headline == b.headline && progress == b.progress &&
               title == b.title && counts == b.counts && notice == b.notice && bar == b.bar && band == b.band &&
               older == b.older && table == b.table && page == b.page && chart == b.chart && ranking == b.ranking &&
               rankingMore == b.rankingMore && rowHeight == b.rowHeight && headerHeight == b.headerHeight &&
               rankingRow == b.rankingRow && columns == b.columns && perPage == b.perPage &&
               rankingRows == b.rankingRows && rankingColumns == b.rankingColumns && olderHeights == b.olderHeights &&
               shortProgress == b.shortProgress;
    }
};

ClassView::ClassView(MonitorFeed& feed) : QWidget(nullptr, Qt::Window), feed_(feed) {
    setObjectName(QStringLiteral("ClassView"));
    setWindowTitle(QStringLiteral("Биржевая игра \"ТОРВАЛЕН\" — вид для класса"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    Label1 = new QLabel(QStringLiteral("Биржевая игра \"ТОРВАЛЕН\""), this);
    Look(Label1, Type(20, true), QColor(0, 100, 0), Qt::AlignHCenter);
    Counts = new QLabel(this);
    Counts->setObjectName(QStringLiteral("Counts"));
    Counts->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Counts->setWordWrap(true);
    Notice = new QLabel(this);
    Notice->setObjectName(QStringLiteral("Notice"));
    Notice->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Notice->hide();
    Progress = Monitor::ProgressBar(this);
    Board = new QWidget(this);
    Board->setObjectName(QStringLiteral("Board"));
    Older = new QWidget(this);
    Older->setObjectName(QStringLiteral("Older"));

    MarketTable = ReadOnlyTable(kGoods, kHeaders, this);
    MarketTable->setObjectName(QStringLiteral("MarketTable"));
    PageLabel = new QLabel(this);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    PageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PageLabel->hide();
    Pager = new QTimer(this);
    Pager->setObjectName(QStringLiteral("Pager"));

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
    Chart->SetEndLabels(true);
    Chart->SetCompact(true);
    Chart->SetAutomatic(kAutomaticGoods);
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

    connect(Pager, &QTimer::timeout, this, &ClassView::Pager_Timeout);
    connect(&feed_, &MonitorFeed::Changed, this, &ClassView::Refresh);
    connect(&feed_, &MonitorFeed::Ticked, this, &ClassView::Tick);
    Draw(MonitorFeed::kAll); // a window made now shows everything at once
    Tick();
}

// Defined here, where Geometry is a complete type, because applied_ owns one and destroying it
// needs the full definition.
ClassView::~ClassView() = default;

void ClassView::SetChartChoice(const QList<ResourceKind>& goods, Monitor::ChartMode mode) {
    Chart->SetShownGoods(goods);
    Chart->SetMode(mode);
}

void ClassView::SetChartMode(Monitor::ChartMode mode) {
    Chart->SetAutomatic(kAutomaticGoods);
    Chart->SetMode(mode);
}

void ClassView::ToggleFullScreen() {
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

int ClassView::Pages() const {
    return perPage_ > 0 ? (kGoods + perPage_ - 1) / perPage_ : 1;
}

void ClassView::Refresh() {
    Draw(feed_.LastChanges());
}

std::optional<bool> ClassView::Plays() const {
    // A journal that says the game runs is believed only while a console holds the drive's game lock.
    const Monitor::Snapshot& snapshot = feed_.Last();
    const bool says = snapshot.journal.last && snapshot.journal.last->status == JournalRead::Game::Status::Running;
    return says ? Monitor::ConsolePlays(feed_.Sources().drives) : false;
}

void ClassView::Draw(unsigned changes) {
    const Monitor::Snapshot& snapshot = feed_.Last();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    plays_ = Plays();
    state_ = Monitor::MakeClassState(snapshot, feed_.History(), Chart->ShownGoods(), Chart->Mode(), now, plays_);
    SetText(Counts, ProgressText());
    SetText(Notice, state_.notice);
    if (changes & (MonitorFeed::kJournal | MonitorFeed::kMarket))
        Chart->SetHistory(feed_.History());
    if (changes & (MonitorFeed::kMarket | MonitorFeed::kJournal)) {
        FillTable();
        const QString problem =
            state_.marketProblem.isEmpty() ? QString() : QStringLiteral("Не читаются: %1").arg(state_.marketProblem);
        if (MarketTable->toolTip() != problem)
            MarketTable->setToolTip(problem);
    }
    // New headlines, wider numbers, the ranking grown or shrunk, or the game stopped: planned again; a plan that
    // comes out the same moves nothing.
    Fit();
    if (applied_ && RankingTexts() != rankingShown_)
        PlaceRanking(*applied_);
}

void ClassView::FillTable() {
    for (std::size_t i = 0; i < state_.goods.size(); ++i) {
        const Monitor::ClassGood& good = state_.goods[i];
        const QStringList texts = {good.name, good.priceText, good.lastChangeText, good.changeText};
        for (int column = 0; column < 4; ++column) {
            QTableWidgetItem* item = MarketTable->item(int(i), column);
            if (item->text() != texts[column])
                item->setText(texts[column]);
        }
        // The arrow says it; the colour only helps.
        const QColor last = good.lastDirection > 0 ? kUp : good.lastDirection < 0 ? kDown : QColor(Qt::black);
        QTableWidgetItem* change = MarketTable->item(int(i), 2);
        if (change->foreground().color() != last)
            change->setForeground(last);
        const QColor since = !good.change || std::fabs(*good.change) < 0.05 ? QColor(Qt::black)
                             : *good.change > 0                             ? kUp
                                                                            : kDown;
        QTableWidgetItem* start = MarketTable->item(int(i), 3);
        if (start->foreground().color() != since)
            start->setForeground(since);
    }
}

QStringList ClassView::RankingTexts() const {
    const Monitor::ClassRanking& ranking = state_.ranking;
    QStringList texts;
    for (std::size_t i = 0; i < ranking.ShownCount(); ++i)
        texts << ranking.rows[i].placeText << ranking.rows[i].team << ranking.rows[i].worthText;
    texts << QString::number(ranking.rows.size()) << ranking.problem;
    return texts;
}

QStringList ClassView::Headlines() const {
    QStringList shown;
    if (!state_.boardProblem.isEmpty())
        shown << state_.boardProblem;
    else if (state_.headlines.empty())
        shown << Monitor::NoNewsText();
    else
        for (const Monitor::ClassHeadline& headline : state_.headlines)
            shown << headline.text;
    return shown;
}

void ClassView::Tick() {
    const Monitor::Snapshot& snapshot = feed_.Last();
    plays_ = Plays();
    const Monitor::ClassState progress = Monitor::MakeClassProgress(snapshot, QDateTime::currentDateTimeUtc(), plays_);
    const bool stateChanged = progress.notice != state_.notice || progress.running != state_.running;
    state_.events = progress.events;
    state_.timeLeft = progress.timeLeft;
    state_.progressLine = progress.progressLine;
    state_.fraction = progress.fraction;
    state_.running = progress.running;
    state_.stateLine = progress.stateLine;
    state_.shortLine = progress.shortLine;
    state_.notice = progress.notice;
    SetText(Counts, ProgressText());
    SetText(Notice, progress.notice);
    Progress->setValue(static_cast<int>(std::lround(progress.fraction * 1000)));
    if (stateChanged)
        Fit();
}

// Fit works from state_ and the texts already in the table, so a new size needs no new data from
// the feed.
void ClassView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Fit();
}

// Returns the kept value for `key`, or calls `measure` once and keeps the result. The key must
// name everything the result depends on, otherwise one text would get another's size. One search
// in Fit asks for the same texts at several sizes, and the next search mostly repeats them.
int ClassView::Measured(const QString& key, const std::function<int()>& measure) const {
    if (const auto kept = measured_.constFind(key); kept != measured_.cend())
        return *kept;
    const int value = measure();
    // The whole store is dropped when full, not the oldest entries; what is still needed is simply
    // measured again.
    if (measured_.size() >= kMeasuresKept)
        measured_.clear();
    measured_.insert(key, value);
    return value;
}

int ClassView::Advance(const QFont& font, const QString& text) const {
    // The zero character divides font from text, so that two different pairs cannot run together
    // into one key.
    return Measured(font.key() + QChar(0) + text, [&] { return QFontMetrics(font).horizontalAdvance(text); });
}

int ClassView::WrappedHeight(const QFont& font, const QString& text, int width) const {
    const int room = std::max(1, width);
    return Measured(font.key() + QChar(0) + QString::number(room) + QChar(0) + text, [&] {
        return QFontMetrics(font).boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, text).height();
    });
}

int ClassView::CapPixels(double cap) const {
    // Whole tenths of a pixel of cap height are enough to tell the sizes apart.
    const int tenths = int(std::ceil(cap * 10));
    return Measured(QStringLiteral("cap") + QString::number(tenths), [&] {
        int pixels = std::max(1, int(cap));
        while (Cap(Type(pixels)) < tenths / 10.0 && pixels < 1000)
            ++pixels;
        return pixels;
    });
}

bool ClassView::Plan(double scale, int teams, Geometry* geometry) const {
    Geometry g;
    g.scale = scale;
    const int width = this->width();
    const int height = this->height();
    g.numbers = CapPixels(kNumbersCap * height * scale);
    g.other = CapPixels(kOtherCap * height * scale);
    g.headline = std::max(g.numbers + 1, CapPixels(kHeadlineCap * height * scale));
    g.progress = std::max(g.headline + 1, CapPixels(kProgressCap * height * scale));
    const int m = g.margin = std::max(4, int(std::lround(0.012 * height * scale)));
    const QFont other = Type(g.other), otherBold = Type(g.other, true), numbers = Type(g.numbers),
                headline = Type(g.headline, true), progress = Type(g.progress, true);
    const int inner = width - 2 * m;
    if (Advance(otherBold, Label1->text()) > inner)
        return false;
    // The progress line on one line, in its short form where the long one does not fit (a 4:3 projector), else
    // on two lines, never more; the title, the least needed, only where the progress line has one.
    const int progressSpacing = QFontMetrics(progress).lineSpacing();
    const auto lines = [&](const QString& longest, const QString& text) {
        return std::max(WrappedHeight(progress, longest, inner), WrappedHeight(progress, text, inner));
    };
    int progressLines = lines(kLongestProgress, state_.stateLine);
    g.shortProgress = progressLines >= progressSpacing + progressSpacing / 2;
    if (g.shortProgress)
        progressLines = lines(kLongestShort, state_.shortLine);
    if (progressLines > 2 * progressSpacing + progressSpacing / 2)
        return false;
    int y = m / 2;
    if (progressLines < progressSpacing + progressSpacing / 2) {
        g.title = QRect(m, y, inner, QFontMetrics(otherBold).height());
        y += g.title.height();
    }
    g.counts = QRect(m, y, inner, progressLines);
    y += g.counts.height();
    if (!state_.notice.isEmpty()) {
        if (Advance(numbers, state_.notice) > inner)
            return false;
        g.notice = QRect(m, y, inner, QFontMetrics(numbers).height());
        y += g.notice.height();
    }
    g.bar = QRect(m, y + m / 4, inner, std::max(6, int(0.012 * height * scale)));
    y += g.bar.height() + m / 4 + m / 2;

    // The newest headline on its band, as tall as two lines at least so that the goods stay where they are for most.
    const QStringList headlines = Headlines();
    g.pad = std::max(4, g.headline / 4);
    const int spacing = QFontMetrics(headline).lineSpacing();
    // Two lines at least, so that the market and the chart stay where the class reads them as most headlines come.
    const int newest = std::max(WrappedHeight(headline, headlines.front(), inner - 2 * g.pad), 2 * spacing);
    if (newest > 3 * spacing + spacing / 2)
        return false;
    g.band = QRect(m, y, inner, newest + 2 * g.pad);
    y += g.band.height() + m / 2;
    const int body = height - y - m;

    // The market: as wide as its widest texts, rows as tall as a line and a little air.
    const QFontMetrics cells(numbers);
    g.rowHeight = cells.height() + std::max(2, g.numbers / 5);
    g.headerHeight = QFontMetrics(otherBold).height() + std::max(2, g.other / 5);
    const int pageRow = QFontMetrics(other).height();
    const int cellPad = std::max(4, g.numbers / 2);
    int tableWidth = 0;
    for (int column = 0; column < 4; ++column) {
        int widest = Advance(otherBold, kHeaders[column]);
        for (int row = 0; row < kGoods; ++row)
            widest = std::max(widest, Advance(column == 0 ? other : numbers, MarketTable->item(row, column)->text()));
        // The widest arrow and number the column will hold, so that it does not widen at the next event.
        if (column == 2)
            widest = std::max(widest, Advance(numbers, QStringLiteral("▼ -100,0 %")));
        if (column == 3)
            widest = std::max(widest, Advance(numbers, QStringLiteral("-100,0 %")));
        g.columns[static_cast<std::size_t>(column)] = widest + cellPad;
        tableWidth += widest + cellPad;
    }
    if (tableWidth > inner)
        return false;

    // The ranking: its header, its teams, and a line of what is left, in the smaller type.
    const Monitor::ClassRanking& ranking = state_.ranking;
    const int rankingRows = std::min(int(ranking.ShownCount()), teams);
    const QString rankingMore = !ranking.problem.isEmpty() ? ranking.problem : MoreText(ranking, rankingRows);
    const int rankingLines =
        ranking.Empty() ? 0 : (rankingRows > 0 ? 1 + rankingRows : 0) + (rankingMore.isEmpty() ? 0 : 1);
    g.rankingRow = QFontMetrics(other).height() + std::max(2, g.other / 8);
    const int rankingHeight = rankingLines * g.rankingRow;
    int place = Advance(otherBold, kRankingHeaders[0]);
    int worth = Advance(otherBold, kRankingHeaders[2]);
    int team = Advance(otherBold, kRankingHeaders[1]);
    for (int i = 0; i < rankingRows; ++i) {
        const Monitor::ClassStanding& row = ranking.rows[static_cast<std::size_t>(i)];
        place = std::max(place, Advance(other, row.placeText));
        worth = std::max(worth, Advance(other, row.worthText));
        team = std::max(team, Advance(other, row.team));
    }
    const int rankingPad = std::max(4, g.other / 2);
    const int rankingNatural = place + worth + team + 3 * rankingPad;
    const int rankingLeast =
        place + worth + std::max(Advance(otherBold, kRankingHeaders[1]), 5 * g.other) + 3 * rankingPad;

    // Side by side when the chart keeps a third of the width beside the market; else the chart and the ranking
    // under it.
    const auto rowsIn = [&](int room) { return (room - g.headerHeight - pageRow) / g.rowHeight; };
    const bool beside = tableWidth + m + width * 8 / 25 <= inner;
    int tableRoom = 0, rightX = 0, rightWidth = 0, stripTop = 0, stripHeight = 0;
    if (beside) {
        tableRoom = body;
        rightX = m + tableWidth + m;
        rightWidth = width - m - rightX;
    } else {
        stripHeight = std::max(body / 3, rankingHeight);
        tableRoom = body - stripHeight - m / 2;
    }
    const int fit = std::min(kGoods, rowsIn(tableRoom));
    if (fit < kLeastPerPage)
        return false;
    const int pages = (kGoods + fit - 1) / fit;
    g.perPage = (kGoods + pages - 1) / pages;
    g.table = QRect(m, y, tableWidth, g.headerHeight + g.perPage * g.rowHeight);
    if (pages > 1)
        g.page = QRect(m, g.table.bottom() + 1, tableWidth, pageRow);
    const int tableBottom = (pages > 1 ? g.page.bottom() : g.table.bottom()) + 1;

    QRect rankingArea;
    if (beside) {
        // The chart over the ranking on the right; the older headlines under the market.
        const int chartHeight = body - (rankingHeight > 0 ? rankingHeight + m / 2 : 0);
        if (chartHeight < body * 2 / 5)
            return false;
        g.chart = QRect(rightX, y, rightWidth, chartHeight);
        if (rankingHeight > 0)
            rankingArea = QRect(rightX, y + chartHeight + m / 2, rightWidth, rankingHeight);
        g.older = QRect(m, tableBottom + m / 2, tableWidth, std::max(0, y + body - tableBottom - m / 2));
    } else {
        stripTop = tableBottom + m / 2;
        stripHeight = y + body - stripTop;
        int rankingWidth = 0;
        if (rankingHeight > 0) {
            rankingWidth = std::clamp(rankingNatural, rankingLeast, inner * 9 / 20);
            if (rankingWidth < rankingLeast)
                return false;
            rankingArea = QRect(width - m - rankingWidth, stripTop, rankingWidth, rankingHeight);
        }
        g.chart = QRect(m, stripTop, inner - (rankingWidth > 0 ? rankingWidth + m : 0), stripHeight);
        g.older = QRect();
    }
    if (g.chart.height() < 7 * g.other || g.chart.width() < 12 * g.other)
        return false;

    if (rankingHeight > 0) {
        const int w = rankingArea.width();
        g.rankingColumns = {place + rankingPad, 0, worth + rankingPad};
        g.rankingColumns[1] = w - g.rankingColumns[0] - g.rankingColumns[2];
        if (g.rankingColumns[1] < std::max(Advance(otherBold, kRankingHeaders[1]) + rankingPad, 5 * g.other))
            return false;
        if (Advance(other, rankingMore) + g.other / 2 > w)
            return false;
        int top = rankingArea.top();
        g.rankingRows = rankingRows;
        if (rankingRows > 0) {
            g.ranking = QRect(rankingArea.left(), top, w, (1 + rankingRows) * g.rankingRow);
            top += g.ranking.height();
        }
        if (!rankingMore.isEmpty())
            g.rankingMore = QRect(rankingArea.left(), top, w, g.rankingRow);
    }

    // The older headlines that fit whole, newest first.
    if (!g.older.isEmpty() && state_.boardProblem.isEmpty()) {
        int used = 0;
        const int olderPad = std::max(2, g.other / 6);
        for (qsizetype i = 1; i < headlines.size(); ++i) {
            const int h = WrappedHeight(other, headlines[i], g.older.width()) + 2 * olderPad;
            if (used + h > g.older.height())
                break;
            used += h;
            g.olderHeights.push_back(h);
        }
    }
    *geometry = std::move(g);
    return true;
}

void ClassView::Fit() {
    // The type follows the height; only a view too narrow or too crowded for it takes a smaller one.
    // A crowded view shows fewer teams first (three at least, the rest counted), then takes a smaller type.
    // Of the plans at full size, the one with the most goods on a page, then with the most teams.
    Geometry geometry;
    int teams = 3;
    for (int shown = int(Monitor::ClassRanking::kShown); shown >= 3; --shown) {
        Geometry tried;
        if (Plan(1.0, shown, &tried) && tried.perPage > geometry.perPage * (geometry.scale > 0 ? 1 : 0)) {
            geometry = std::move(tried);
            teams = shown;
        }
    }
    if (geometry.scale == 0) {
        double low = 0.2, high = 1.0;
        if (!Plan(low, teams, &geometry))
            return; // too small for anything readable: as it was
        for (int step = 0; step < 10; ++step) {
            const double middle = (low + high) / 2;
            Geometry tried;
            if (Plan(middle, teams, &tried)) {
                low = middle;
                geometry = std::move(tried);
            } else {
                high = middle;
            }
        }
    }
    const QStringList headlines = Headlines();
    if (applied_ && *applied_ == geometry && headlines == headlinesPlanned_ && progressShown_ == state_.notice)
        return;
    headlinesPlanned_ = headlines;
    progressShown_ = state_.notice;
    applied_ = std::make_unique<Geometry>(geometry);
    Apply(geometry);
}

QString ClassView::ProgressText() const {
    return applied_ && applied_->shortProgress ? state_.shortLine : state_.stateLine;
}

void ClassView::Apply(const Geometry& g) {
    pixels_ = g.numbers;
    SetText(Counts, g.shortProgress ? state_.shortLine : state_.stateLine);
    SetFont(Label1, Type(g.other, true));
    Label1->setGeometry(g.title);
    Label1->setVisible(!g.title.isEmpty());
    SetFont(Counts, Type(g.progress, true));
    Counts->setGeometry(g.counts);
    SetFont(Notice, Type(g.numbers, true));
    Notice->setGeometry(g.notice);
    Notice->setVisible(!g.notice.isEmpty());
    Progress->setGeometry(g.bar);

    SetFont(MarketTable, Type(g.numbers));
    // The goods' names are read, not compared: the smaller type, so that the numbers keep the larger.
    const QFont names = Type(g.other);
    for (int row = 0; row < kGoods; ++row)
        if (MarketTable->item(row, 0)->font() != names)
            MarketTable->item(row, 0)->setFont(names);
    SetFont(MarketTable->horizontalHeader(), Type(g.other, true));
    MarketTable->setGeometry(g.table);
    MarketTable->horizontalHeader()->setFixedHeight(g.headerHeight);
    for (int column = 0; column < 4; ++column)
        if (MarketTable->columnWidth(column) != g.columns[static_cast<std::size_t>(column)])
            MarketTable->setColumnWidth(column, g.columns[static_cast<std::size_t>(column)]);
    for (int row = 0; row < kGoods; ++row)
        if (MarketTable->rowHeight(row) != g.rowHeight)
            MarketTable->setRowHeight(row, g.rowHeight);
    SetFont(PageLabel, Type(g.other));
    PageLabel->setGeometry(g.page);
    // A new page size starts the pages again; the timer turns them so that the cycle takes at most kCycleMs.
    if (perPage_ != g.perPage) {
        perPage_ = g.perPage;
        first_ = 0;
    }
    const int pages = Pages();
    if (pages > 1) {
        const int interval = kCycleMs / pages;
        if (Pager->interval() != interval || !Pager->isActive())
            Pager->start(interval);
    } else {
        Pager->stop();
        first_ = 0;
    }
    ShowPage();

    PlaceHeadlines(g);
    Chart->SetTextPixelSize(g.other);
    Chart->SetLineWidth(std::max(2.5, 0.005 * height()));
    Chart->setGeometry(g.chart);
    PlaceRanking(g);
}

void ClassView::Pager_Timeout() {
    first_ += perPage_;
    if (first_ >= kGoods)
        first_ = 0;
    ShowPage();
}

void ClassView::ShowPage() {
    const int last = std::min(kGoods, first_ + perPage_);
    for (int row = 0; row < kGoods; ++row) {
        const bool hidden = row < first_ || row >= last;
        if (MarketTable->isRowHidden(row) != hidden)
            MarketTable->setRowHidden(row, hidden);
    }
    const bool paged = perPage_ < kGoods;
    PageLabel->setVisible(paged);
    if (paged)
        SetText(PageLabel, QStringLiteral("товары %1–%2 из %3").arg(first_ + 1).arg(last).arg(kGoods));
}

// The newest headline on its band; the older ones under the market, as many as fit whole.
void ClassView::PlaceHeadlines(const Geometry& g) {
    const QStringList headlines = Headlines();
    const bool news = state_.boardProblem.isEmpty() && !state_.headlines.empty();
    Board->setGeometry(g.band);
    QLabel* newest = HeadlineLabels(Board, 1).front();
    SetFont(newest, Type(g.headline, news));
    newest->setMargin(g.pad);
    SetText(newest, headlines.front());
    newest->setAutoFillBackground(true);
    QPalette palette = newest->palette();
    palette.setColor(QPalette::Window, kBand);
    palette.setColor(QPalette::WindowText, kBandText);
    newest->setPalette(palette);
    newest->setGeometry(QRect(0, 0, g.band.width(), g.band.height()));
    newest->setToolTip(news ? QStringLiteral("Последняя новость") : QString());
    newest->show();

    Older->setGeometry(g.older);
    Older->setVisible(!g.older.isEmpty());
    const QList<QLabel*> labels = HeadlineLabels(Older, qsizetype(g.olderHeights.size()));
    const int pad = std::max(2, g.other / 6);
    int y = 0;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (i >= qsizetype(g.olderHeights.size())) {
            labels[i]->hide();
            continue;
        }
        QLabel* label = labels[i];
        SetFont(label, Type(g.other));
        label->setMargin(pad);
        label->setIndent(0);
        SetText(label, headlines[i + 1]);
        const int h = g.olderHeights[static_cast<std::size_t>(i)];
        label->setGeometry(QRect(0, y, g.older.width(), h));
        label->show();
        y += h;
    }
}

// The first teams by place, and how many more there are.
void ClassView::PlaceRanking(const Geometry& geometry) {
    const Monitor::ClassRanking& ranking = state_.ranking;
    rankingShown_ = RankingTexts();
    const int pixels = geometry.other;
    const QFont bodyType = Type(pixels);
    RankingTable->setVisible(geometry.rankingRows > 0);
    if (geometry.rankingRows > 0) {
        SetFont(RankingTable, bodyType);
        SetFont(RankingTable->horizontalHeader(), Type(pixels, true));
        RankingTable->setGeometry(geometry.ranking);
        RankingTable->horizontalHeader()->setFixedHeight(geometry.rankingRow);
        for (int column = 0; column < 3; ++column)
            if (RankingTable->columnWidth(column) != geometry.rankingColumns[static_cast<std::size_t>(column)])
                RankingTable->setColumnWidth(column, geometry.rankingColumns[static_cast<std::size_t>(column)]);
        const QFontMetrics body(bodyType);
        for (int row = 0; row < RankingTable->rowCount(); ++row) {
            const bool shown = row < geometry.rankingRows && static_cast<std::size_t>(row) < ranking.rows.size();
            RankingTable->setRowHidden(row, !shown);
            if (RankingTable->rowHeight(row) != geometry.rankingRow)
                RankingTable->setRowHeight(row, geometry.rankingRow);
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
            // A name cut short waits whole in the tool tip (the game master's pointer, not the class).
            QTableWidgetItem* team = RankingTable->item(row, 1);
            if (team->toolTip() != standing.team)
                team->setToolTip(standing.team);
        }
    }
    const QString more = !ranking.problem.isEmpty() ? ranking.problem : MoreText(ranking, geometry.rankingRows);
    RankingMore->setVisible(!geometry.rankingMore.isEmpty());
    if (!geometry.rankingMore.isEmpty()) {
        SetFont(RankingMore, bodyType);
        RankingMore->setIndent(pixels / 2); // under the teams' names, not at the table's edge
        SetText(RankingMore, more);
        RankingMore->setGeometry(geometry.rankingMore);
    }
}

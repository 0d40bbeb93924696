// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorWindow.h"

#include "ClassView.h"
#include "Debrief.h"
#include "KeptRowDelegate.h"
#include "PriceChart.h"
#include "ProgressBar.h"
#include "exchange/Ranking.h"
#include "files/GameFacts.h"
#include "game/EventCatalogue.h"
#include "game/Market.h"
#include "monitor/check/PreGameCheck.h"
#include "platform/Numbers.h"
#include "ui/FormKit.h"
#include "ui/Guide.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace FormKit;

namespace {

// Calls `then` after each resize or show of the widget it watches.
class Resized : public QObject {
public:
    // The parent owns the filter, and for the market table that is the watched widget itself, so
    // the two go together and `then_` is not called for a table that is gone.
    Resized(QObject* parent, std::function<void()> then) : QObject(parent), then_(std::move(then)) {}

protected:
    // A resize event comes after the widget has taken its new size, so the callback may read the
    // new height at once. The event is then passed on through the base class, which does not
    // swallow it, and the widget still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            then_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> then_;
};

// As a person reads it, digit groups and all; the whole value waits in the tool tip.
QString Number(double value) {
    return Monitor::Amount(value, true);
}
// The shortest digits that read back as the same double, so nothing is rounded away. Infinity and
// NaN have no digits to show and get words instead.
QString Whole(double value) {
    return std::isfinite(value) ? Monitor::RussianLocale().toString(value, 'g', QLocale::FloatingPointShortest)
                                : QStringLiteral("не число");
}

// Starts with no rows: the method that fills the table sets the row count. The cells can be
// neither edited nor selected, since each fill writes over them from the feed.
QTableWidget* Table(QWidget* parent, const QStringList& headers) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->verticalHeader()->setVisible(false);
    // Sized once after each fill: a header that measures itself at every cell costs more than the rest together.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return table;
}

// A cell set in place: only what differs is set, so only that is drawn again.
void Put(QTableWidget* table, int row, int column, const QString& text, bool alarm = false,
         const QString& tip = QString()) {
    // A cell that was never set, or was cleared, has no item and gets one here. From `setItem` on
    // the table owns it, and later calls reuse it.
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        // The first column holds names or numbers of rows and stays left-aligned; the values after
        // it line up on the right. This is set once, when the item is made, as reuse does not
        // change it.
        if (column > 0)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
    // An empty brush stands for the table's normal text colour, so a cell that was red goes back
    // to normal when its value no longer alarms.
    const QBrush colour = alarm ? QBrush(QColor(192, 0, 0)) : QBrush();
    if (item->foreground() != colour)
        item->setForeground(colour);
    if (item->toolTip() != tip)
        item->setToolTip(tip);
}

// The short form goes into the cell and the full one into its tool tip. As `Put` compares the two
// separately, a change too small to alter the shown text still reaches the tool tip.
void PutNumber(QTableWidget* table, int row, int column, double value, bool alarm = false) {
    Put(table, row, column, Number(value), alarm, Whole(value));
}

// The change of a value since the game started, in per cent with one decimal.
void PutChange(QTableWidget* table, int row, int column, double now, double then) {
    // Without a result there is nothing to compare: the cell shows a dash and its tool tip is
    // emptied, so no percentage from an earlier fill is left behind.
    const std::optional<double> change = PercentChange(now, then);
    Put(table, row, column, change ? Monitor::Percent(*change) : QStringLiteral("—"), false,
        change ? Whole(*change) + QStringLiteral(" %") : QString());
}

// A list item's text, and its whole text in a tool tip for a line too long for the list.
void SetItem(QListWidgetItem* item, const QString& text) {
    // Text and tool tip are set together, so an unchanged text means that the tool tip is right
    // too and the row need not be drawn again.
    if (item->text() != text) {
        item->setText(text);
        item->setToolTip(text);
    }
}

} // namespace

// Makes the rows, the board and four empty pages, then draws what the feed already holds. The
// labels, lists and tabs must exist before `Draw`, which writes to them without a check, and
// `ButtonRow` must run before `HelpAction` is connected. Unless the whole window is asked for, the
// other pages are built when a tab or a button first needs them.
MonitorWindow::MonitorWindow(MonitorFeed& feed, const EventCatalogue& catalogue, Build build)
    : QWidget(nullptr, Qt::Window), feed_(feed), catalogue_(catalogue) {
    setObjectName(QStringLiteral("MonitorWindow"));
    setWindowTitle(QStringLiteral("Монитор игры ТОРВАЛЕН " TORVALEN_VERSION));
    setFont(DialogFont());
    resize(1000, 720);

    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Монитор игры \"ТОРВАЛЕН\""), this);
    Look(Label1, Font(QStringLiteral("Comic Sans MS"), 14.25, true), QColor(0, 128, 0), Qt::AlignHCenter);
    layout->addWidget(Label1);
    layout->addLayout(GameRow());

    Tabs = new QTabWidget(this);
    Tabs->addTab(BoardTab(), QStringLiteral("Доска новостей"));
    Tabs->addTab(marketTab_ = Page(), QStringLiteral("Рынок"));
    Tabs->addTab(teamsTab_ = Page(), QStringLiteral("Команды"));
    Tabs->addTab(catalogueTab_ = Page(), QStringLiteral("События"));
    Tabs->addTab(checkTab_ = Page(), QStringLiteral("Проверка"));
    layout->addWidget(Tabs, 1);
    layout->addLayout(ButtonRow());

    // Connected after the tabs are added, because adding the first one already changes the current
    // tab; from here on the signal means a real switch.
    connect(Tabs, &QTabWidget::currentChanged, this, &MonitorWindow::FillShownTab);
    connect(ClassButton, &QPushButton::clicked, this, &MonitorWindow::ClassButton_Click);
    connect(ExportButton, &QPushButton::clicked, this, &MonitorWindow::ExportButton_Click);
    connect(WebButton, &QPushButton::clicked, this, &MonitorWindow::WebButton_Click);
    connect(HelpButton, &QPushButton::clicked, HelpAction, &QAction::trigger);
    connect(&feed_, &MonitorFeed::Changed, this, &MonitorWindow::Refresh);
    connect(&feed_, &MonitorFeed::Ticked, this, &MonitorWindow::Tick);
    Draw(MonitorFeed::kAll); // a window made now shows everything at once
    Tick();
    if (build == Build::Whole)
        Complete();
}

void MonitorWindow::Complete() {
    // `Chart` doubles as the mark that the pages are built. `BuildMarket` sets it, so later calls
    // return here, and the `FillShownTab` below, which calls this method while there is no chart,
    // does not come round again. Callers may therefore call this as often as they like.
    if (Chart)
        return;
    BuildMarket();
    BuildTeams();
    BuildCatalogue();
    BuildCheck();
    // The builders only mark their tables as stale; this fills the one on screen and leaves the
    // others until their tabs are chosen.
    FillShownTab();
}

// The game's status and times beside the last headlines.
QHBoxLayout* MonitorWindow::GameRow() {
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    Status = new QLabel(this);
    Status->setFont(Font(QStringLiteral("MS Sans Serif"), 12, true));
    Counts = new QLabel(this);
    Stage = new QLabel(this);
    Times = new QLabel(this);
    Progress = Monitor::ProgressBar(this);
    // The list in braces needs a single element type, and the labels and the progress bar are
    // pointers to different classes, hence the casts to their common base.
    for (QWidget* widget : {static_cast<QWidget*>(Status), static_cast<QWidget*>(Counts), static_cast<QWidget*>(Stage),
                            static_cast<QWidget*>(Times), static_cast<QWidget*>(Progress)})
        left->addWidget(widget);
    left->addStretch();
    top->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Последние новости:"), this));
    Headlines = new QListWidget(this);
    Headlines->setObjectName(QStringLiteral("Headlines"));
    Headlines->setMaximumHeight(110);
    Headlines->setWordWrap(true);
    Headlines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Headlines->setItemDelegate(new KeptRowDelegate(Headlines));
    right->addWidget(Headlines);
    top->addLayout(right, 1);
    return top;
}

// The list itself is the tab's page, with no widget around it. `FillShownTab` relies on this when
// it compares the current page with `Board`.
QWidget* MonitorWindow::BoardTab() {
    Board = new QListWidget(this);
    Board->setWordWrap(true);
    Board->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Board->setItemDelegate(new KeptRowDelegate(Board));
    return Board;
}

// An empty page with a vertical layout, so that the tabs stand in their order before their
// contents exist. The builders reach the layout through the page and add to it later.
QWidget* MonitorWindow::Page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

// The market table, or why a market file cannot be read in its place, beside the chart.
void MonitorWindow::BuildMarket() {
    // The splitter is kept in a member because `FitMarketTable` divides its width. The problem
    // label and the table share the left side, and `RefreshMarket` shows one of them at a time.
    auto* market = new QSplitter(Qt::Horizontal, marketTab_);
    marketSplitter_ = market;
    market->setChildrenCollapsible(false);
    auto* tableSide = new QWidget(market);
    auto* tableLayout = new QVBoxLayout(tableSide);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    MarketProblem = new QLabel(tableSide);
    MarketProblem->setObjectName(QStringLiteral("MarketProblem"));
    MarketProblem->setWordWrap(true);
    MarketProblem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MarketProblem->setStyleSheet(QStringLiteral("color: #c00000"));
    MarketProblem->hide();
    tableLayout->addWidget(MarketProblem, 1);
    MarketTable = Table(tableSide, {QStringLiteral("Товар"), QStringLiteral("Количество"), QStringLiteral("Цена"),
                                    QStringLiteral("Эластич-\nность"), QStringLiteral("Количество\nс начала игры"),
                                    QStringLiteral("Цена\nс начала игры")});
    // `FitMarketTable` limits the table's width, so at the smallest type the columns may still
    // need more room than they get; this bar then reaches the rest.
    MarketTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Row heights are worked out in `FitMarketTable`, so they cannot be dragged, and the style's
    // own least height must not override the computed one.
    MarketTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MarketTable->verticalHeader()->setMinimumSectionSize(1);
    // The filter can fire before `Chart` exists, which `FitMarketTable` needs. Until
    // `RefreshMarket` sets the rows the table has none, and `FitMarketTable` returns at once for
    // an empty table.
    MarketTable->installEventFilter(new Resized(MarketTable, [this] { FitMarketTable(); }));
    tableLayout->addWidget(MarketTable, 1);
    market->addWidget(tableSide);
    Chart = new PriceChart(market);
    market->addWidget(Chart);
    // When the window grows, the added width goes to the chart; the table keeps the width its
    // columns need.
    market->setStretchFactor(0, 0);
    market->setStretchFactor(1, 1);
    marketTab_->layout()->addWidget(market);
    // The class view charts what the game master chose here.
    connect(Chart, &PriceChart::ChoiceChanged, this, [this] {
        // Goods are passed on only after an explicit choice. Otherwise just the mode goes over, so
        // that the goods the class view picked for itself are not replaced by this chart's.
        if (class_ && Chart->Chosen())
            class_->SetChartChoice(Chart->ShownGoods(), Chart->Mode());
        else if (class_)
            class_->SetChartMode(Chart->Mode());
    });
    // `Draw` skips the chart while there is none, so a chart built late has to be given the
    // history gathered so far.
    Chart->SetHistory(feed_.History());
    stale_ |= kMarketTab;
}

void MonitorWindow::BuildTeams() {
    // The column order is relied on in `RefreshTeams`: the name in column 0, resource r in column
    // r + 1, then the worth and the place in the two columns after the last resource.
    QStringList teamHeaders{QStringLiteral("Команда")};
    for (int r = 0; r < kResourceCount; ++r)
        teamHeaders << ResourceName(Resource(r));
    teamHeaders << QStringLiteral("Стоимость\nпо ценам биржи") << QStringLiteral("Место");
    Teams = Table(teamsTab_, teamHeaders);
    teamsTab_->layout()->addWidget(Teams);
    stale_ |= kTeamsTab;
}

void MonitorWindow::BuildCatalogue() {
    Catalogue = Table(catalogueTab_, {QStringLiteral("№"), QStringLiteral("Новость"),
                                      QStringLiteral("Что станет с рынком сегодня (количество / цена)")});
    // The headline and the effects wrap within their columns; the effects take what the window leaves.
    Catalogue->horizontalHeader()->setStretchLastSection(true);
    Catalogue->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Long texts wrap instead of being cut with dots; `RefreshCatalogue` makes the rows high
    // enough for them.
    Catalogue->setWordWrap(true);
    Catalogue->setTextElideMode(Qt::ElideNone);
    catalogueTab_->layout()->addWidget(Catalogue);
    stale_ |= kCatalogueTab;
}

void MonitorWindow::BuildCheck() {
    // `Page` gives each page a vertical box layout, so the cast holds. The box type is needed for
    // `addWidget` with a stretch and an alignment.
    auto* checkLayout = static_cast<QVBoxLayout*>(checkTab_->layout());
    checkLayout->unsetContentsMargins(); // the style's margins: the button and the text do not touch the frame
    Check = Button(checkTab_, QStringLiteral("Check"), QStringLiteral("Проверить игру перед уроком"), 0, 0, 3600, 495);
    checkLayout->addWidget(Check, 0, Qt::AlignLeft);
    CheckText = new QPlainTextEdit(checkTab_);
    CheckText->setReadOnly(true);
    checkLayout->addWidget(CheckText);
    // This page has no stale mark: nothing on it follows the feed, and its text changes only when
    // the button is clicked.
    connect(Check, &QPushButton::clicked, this, &MonitorWindow::Check_Click);
}

QHBoxLayout* MonitorWindow::ButtonRow() {
    auto* buttons = new QHBoxLayout;
    ClassButton = Button(this, QStringLiteral("ClassButton"), QStringLiteral("Вид для класса"), 0, 0, 2700, 495);
    ExportButton =
        Button(this, QStringLiteral("ExportButton"), QStringLiteral("Выгрузить итоги игры…"), 0, 0, 3300, 495);
    WebButton =
        Button(this, QStringLiteral("WebButton"), QStringLiteral("Вид для класса в браузерах…"), 0, 0, 3900, 495);
    HelpButton = Button(this, QStringLiteral("HelpButton"), QStringLiteral("Справка"), 0, 0, 1500, 495);
    HelpAction = Guide::AddHelp(this);
    HelpButton->setToolTip(HelpAction->toolTip());
    buttons->addWidget(ClassButton);
    buttons->addWidget(WebButton);
    buttons->addWidget(ExportButton);
    buttons->addStretch();
    buttons->addWidget(HelpButton);
    return buttons;
}

void MonitorWindow::Refresh() {
    Draw(feed_.LastChanges());
}

void MonitorWindow::Draw(unsigned changes) {
    // The status, headlines and board are brought up to date at once, whichever tab is open. The
    // tables are only marked here, and `FillShownTab` then fills the one on screen. This also runs
    // before the other pages are built, so the chart is tested first.
    const Monitor::Snapshot& snapshot = feed_.Last();
    const JournalRead::Journal& journal = snapshot.journal;
    // Only what changed is drawn again.
    SetText(Status, Monitor::StatusText(journal, Monitor::GameRunning(snapshot)));
    // Walks the last game's events from the end of the list and keeps up to five that were written
    // to the board. Of eight events where the seventh was not written, the list shows 8, 6, 5, 4
    // and 3. Without a game it ends up empty.
    if (changes & MonitorFeed::kJournal) {
        QStringList latest;
        if (journal.last)
            for (auto event = journal.last->events.rbegin(); event != journal.last->events.rend(); ++event)
                if (!event->boardWritten.isNull() && latest.size() < 5)
                    latest << event->headline.trimmed();
        // Surplus rows go from the bottom, so the rows that stay keep their items. `takeItem`
        // hands the item over to the caller, which must delete it.
        while (Headlines->count() > latest.size())
            delete Headlines->takeItem(Headlines->count() - 1);
        for (int i = 0; i < latest.size(); ++i) {
            if (i >= Headlines->count())
                Headlines->addItem(QString());
            SetItem(Headlines->item(i), latest[i]);
        }
    }

    if (changes & MonitorFeed::kBoard) {
        // A read problem comes before a missing board, and both before the records. Either message
        // is a single row, so when the records return the count is not 30 and the list is built
        // anew.
        if (!snapshot.board.problem.isEmpty()) {
            Board->clear();
            Board->addItem(QStringLiteral("Доска новостей не читается: %1").arg(snapshot.board.problem));
        } else if (snapshot.board.missing) {
            Board->clear();
            Board->addItem(Monitor::NoNewsText());
        } else {
            // The 30 records stay; only what changed in them is set, so only that is drawn again.
            if (Board->count() != 30) {
                Board->clear();
                for (int i = 0; i < 30; ++i)
                    Board->addItem(QString());
            }
            for (int i = 0; i < 30; ++i) {
                const Monitor::BoardRecord& record = snapshot.board.records[static_cast<std::size_t>(i)];
                QListWidgetItem* item = Board->item(i);
                // The number is put in first, padded to two places, and the record's text last, so
                // a percent sign within a record is not taken for a place to fill.
                QString text =
                    QStringLiteral("%1. %2").arg(i + 1, 2).arg(record.empty ? QStringLiteral("(пусто)") : record.text);
                if (record.newest)
                    text += QStringLiteral("   ← новая");
                SetItem(item, text);
                // Set in both directions: the record that was newest until now goes back to plain
                // type when another takes over.
                QFont font = item->font();
                if (font.bold() != record.newest) {
                    font.setBold(record.newest);
                    item->setFont(font);
                }
                // As with the font, a slot that was empty and now holds a record returns to the
                // normal colour.
                const QBrush colour = record.empty ? QBrush(Qt::gray) : QBrush();
                if (item->foreground() != colour)
                    item->setForeground(colour);
            }
        }
    }

    // The chart gathers its points whether or not it is on screen; the tables of a tab not shown are filled when
    // it is.
    if (Chart && (changes & (MonitorFeed::kJournal | MonitorFeed::kMarket)))
        Chart->SetHistory(feed_.History());
    // The journal counts here as well as the market, because the two change columns compare with
    // the market at the game's start, which the journal holds.
    if (changes & (MonitorFeed::kMarket | MonitorFeed::kJournal))
        stale_ |= kMarketTab;
    // The teams' worth is at today's prices.
    if (changes & (MonitorFeed::kTeams | MonitorFeed::kMarket))
        stale_ |= kTeamsTab;
    // The forecasts are worked out from the catalogue, which stays the same, and the market
    // tables, so other changes leave them as they are.
    if (changes & MonitorFeed::kMarket)
        stale_ |= kCatalogueTab;
    FillShownTab();
    Tick(); // the times and the state as the journal now says
}

void MonitorWindow::FillShownTab() {
    // Called on a tab switch, after each `Draw` and at the end of `Complete`. However many changes
    // came while a tab was hidden, its table is filled once. With the market and teams both stale
    // and the market shown, the market is filled and the teams' mark stays until that tab is
    // opened.
    QWidget* shown = Tabs->currentWidget();
    // Each page but the board is empty until `Complete` has run. It calls this method again when
    // the pages are ready, so there is nothing more to do here.
    if (shown != Board && !Chart)
        return Complete();
    if ((stale_ & kMarketTab) && shown == marketTab_) {
        stale_ &= ~kMarketTab;
        RefreshMarket();
    }
    if ((stale_ & kTeamsTab) && shown == teamsTab_) {
        stale_ &= ~kTeamsTab;
        RefreshTeams();
    }
    if ((stale_ & kCatalogueTab) && shown == catalogueTab_) {
        stale_ &= ~kCatalogueTab;
        RefreshCatalogue();
    }
}

void MonitorWindow::RefreshMarket() {
    const Monitor::Snapshot& snapshot = feed_.Last();
    const JournalRead::Journal& journal = snapshot.journal;
    const MarketTables& market = snapshot.market.tables;
    // The journal may hold no game, or a game whose starting market is not known; in both cases
    // there is nothing to compare with.
    const bool known = journal.last && journal.last->startMarketKnown;
    // A market that cannot be read is said where the table stands, until its files are back.
    const bool problem = !snapshot.market.problem.isEmpty();
    SetText(MarketProblem, problem ? QStringLiteral("Файлы рынка не читаются: %1.\n\nТаблица появится, когда "
                                                    "файлы снова можно будет прочитать.")
                                         .arg(snapshot.market.problem)
                                   : QString());
    MarketProblem->setVisible(problem);
    MarketTable->setVisible(!problem);
    MarketTable->setRowCount(16);
    // The market tables are indexed by resource number and the rows by that number less one, so
    // resource 1 stands in row 0.
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        const auto i = static_cast<std::size_t>(r);
        const int row = r - 1;
        Put(MarketTable, row, 0, ResourceName(Resource(r)));
        // A quantity or price of zero or less is shown in red. Elasticity has no such limit here.
        PutNumber(MarketTable, row, 1, market.quantity[i], market.quantity[i] <= 0);
        PutNumber(MarketTable, row, 2, market.price[i], market.price[i] <= 0);
        PutNumber(MarketTable, row, 3, market.elasticity[i]);
        // NaN stands for a start value that is not known, so `startMarket` is not read unless
        // `known` holds.
        PutChange(MarketTable, row, 4, market.quantity[i],
                  known ? journal.last->startMarket.quantity[i] : std::nan(""));
        PutChange(MarketTable, row, 5, market.price[i], known ? journal.last->startMarket.price[i] : std::nan(""));
    }
    // The columns' widths depend on the texts just set, so the fit is made again after each fill
    // and not only after a resize.
    FitMarketTable();
}

void MonitorWindow::FitMarketTable() {
    // Returns for a table without rows, which also protects the division by `rows` below. Rows
    // appear in `RefreshMarket`, which runs once the pages are built, so past this line `Chart`
    // and the splitter exist.
    if (!MarketTable || MarketTable->rowCount() == 0)
        return;
    // Every row in the table's height, no scroll bar: the type as large as the height allows, never smaller than the
    // window's own, and the table no wider than three fifths of its tab.
    const int rows = MarketTable->rowCount();
    // A few pixels of slack: a table filled to the last pixel shows a scroll bar at the next rounding.
    const int room = MarketTable->height() - 2 * MarketTable->frameWidth() - 4;
    const QFont base = DialogFont();
    const int least = QFontInfo(base).pixelSize();
    // The header is given two lines because some of its labels are broken in two. A type with line
    // spacing and height of 18 pixels needs 2 * 18 + 8 = 44 for the header and 18 + 6 = 24 a row,
    // so 16 rows take 44 + 384 = 428 pixels.
    const auto header = [](const QFontMetrics& metrics) { return 2 * metrics.lineSpacing() + 8; };
    const auto row = [](const QFontMetrics& metrics) { return metrics.height() + 6; };
    int pixels = least;
    // Tries one pixel more at a time, up to four times the base size, and keeps the last size that
    // fits the height. The base size itself is not tested: if even that is too tall, it is used
    // all the same and the table scrolls.
    for (int tried = least + 1; tried <= 4 * least; ++tried) {
        QFont font = base;
        font.setPixelSize(tried);
        const QFontMetrics metrics(font);
        if (header(metrics) + rows * row(metrics) > room)
            break;
        pixels = tried;
    }
    // The chart keeps its least width beside it: a table that took it would widen the window.
    const int tab = marketSplitter_->width();
    // Three fifths of the tab but at least 400, less if the chart needs the room, and not under
    // 200. With a chart minimum of 300 and a handle of 5, a tab of 1000 gives min(600, 695) = 600,
    // one of 600 gives min(400, 295) = 295, and one of 450 gives 145, raised to 200.
    const int widest = std::max(200, std::min(std::max(400, tab * 3 / 5),
                                              tab - Chart->minimumSizeHint().width() - marketSplitter_->handleWidth()));
    // The size found above fits the height; this loop makes it fit the width, one pixel smaller at
    // a time. The columns have to be measured with the font really set. It ends at the base size
    // at the latest, whether or not the columns fit.
    for (;; --pixels) {
        QFont font = base;
        // At the base size the dialog font is taken as it is, without a pixel size forced on it.
        if (pixels > least)
            font.setPixelSize(pixels);
        // This method can itself cause a resize, which calls it again through the event filter.
        // Setting only what differs, here and for the rows, keeps such repeats cheap.
        if (MarketTable->font() != font) {
            MarketTable->setFont(font);
            MarketTable->horizontalHeader()->setFont(font);
        }
        const QFontMetrics metrics(font);
        MarketTable->horizontalHeader()->setFixedHeight(header(metrics));
        // Height left over is shared among the rows. With 600 pixels of room, a header of 44 and
        // 16 rows, each gets 556 / 16 = 34, and the odd 12 pixels stay free. A row is not made
        // lower than its text needs, even if the table must then scroll.
        const int height = std::max(row(metrics), (room - header(metrics)) / rows);
        MarketTable->verticalHeader()->setDefaultSectionSize(height);
        for (int r = 0; r < rows; ++r)
            if (MarketTable->rowHeight(r) != height)
                MarketTable->setRowHeight(r, height);
        // Must follow the font change, as the columns are measured in the current type; the test
        // below then reads their total width from the header.
        MarketTable->resizeColumnsToContents();
        if (pixels <= least || MarketTable->horizontalHeader()->length() + 2 * MarketTable->frameWidth() <= widest)
            break;
    }
    // The table as wide as its columns; the chart takes the rest.
    const int width = MarketTable->horizontalHeader()->length() + 2 * MarketTable->frameWidth() + 4;
    // The limit is put on the widget that holds the table, since that is what the splitter sizes.
    // If the columns need 720 and `widest` is 600, the minimum is 600 and the table scrolls
    // sideways.
    MarketTable->parentWidget()->setMinimumWidth(std::min(width, widest));
    QSplitter* splitter = marketSplitter_;
    // The first fit places the divider. After that it moves only when the table's side has become
    // narrower than the columns, so a table side dragged wider stays as it was left.
    if (!sized_ || splitter->sizes().value(0) < width) {
        sized_ = true;
        splitter->setSizes({width, std::max(1, splitter->width() - width)});
    }
}

void MonitorWindow::RefreshTeams() {
    const Monitor::Snapshot& snapshot = feed_.Last();
    // The standings come in the order of the teams, one for each, so the same row index serves for
    // both.
    const std::vector<Ranking::Standing> standings = Monitor::Standings(snapshot.teams, snapshot.market.tables);
    constexpr int kWorth = kResourceCount + 1, kPlace = kResourceCount + 2;
    // Deletes the old items, so a row that held an error before does not leave its red text or
    // tool tips in cells that are not written this time.
    Teams->clearContents();
    Teams->setRowCount(int(snapshot.teams.size()));
    for (int row = 0; row < int(snapshot.teams.size()); ++row) {
        const TeamFile::Entry& team = snapshot.teams[row];
        const Ranking::Standing& standing = standings[static_cast<std::size_t>(row)];
        Put(Teams, row, 0, team.name);
        // A team without a finite worth or without a place gets dashes in both columns, not a
        // number that could be read as a result.
        if (std::isfinite(standing.worth) && standing.place > 0) {
            PutNumber(Teams, row, kWorth, standing.worth);
            Put(Teams, row, kPlace, QString::number(standing.place));
        } else {
            Put(Teams, row, kWorth, QStringLiteral("—"));
            Put(Teams, row, kPlace, QStringLiteral("—"));
        }
        // The reason takes the first resource column and the others are left blank. The quantities
        // of a file that could not be read are not shown, so the rest of the row's work is
        // skipped.
        if (!team.problem.isEmpty()) {
            Put(Teams, row, 1, QStringLiteral("файл не читается: %1").arg(team.problem), true);
            for (int r = 1; r < kResourceCount; ++r)
                Put(Teams, row, r + 1, QString());
            continue;
        }
        // A password record too long for its place runs into the slots after it: those bytes are the password's,
        // not numbers, and are never shown.
        const int hidden = TeamFile::SlotsUnderPassword(team.recordBytes);
        // Slots below `hidden` show no value. With `hidden` = 2, column 1 explains why, column 2
        // has a red dash, and the numbers start with resource 2 in column 3. With `hidden` = 0 all
        // quantities are shown.
        for (int r = 0; r < kResourceCount; ++r) {
            if (r < hidden)
                Put(Teams, row, r + 1,
                    r == 0 ? QStringLiteral("запись пароля длиннее %1 байт: значения под ней не показаны")
                                 .arg(TeamFile::kMaxPasswordBytes)
                           : QStringLiteral("—"),
                    true);
            else
                PutNumber(Teams, row, r + 1, team.quantities[static_cast<std::size_t>(r)]);
        }
    }
    // When the folder itself cannot be read, the reason is given in a single row in place of a
    // list of teams.
    if (!snapshot.teamsProblem.isEmpty()) {
        Teams->setRowCount(1);
        Put(Teams, 0, 0, QStringLiteral("Папка команд не читается: %1").arg(snapshot.teamsProblem), true);
    }
    Teams->resizeColumnsToContents();
}

void MonitorWindow::RefreshCatalogue() {
    // Worked out anew from the current market at each fill, so the texts tell what each event
    // would do today and not what it did in the game.
    const auto forecasts = Monitor::ForecastCatalogue(catalogue_, feed_.Last().market.tables);
    Catalogue->setRowCount(int(forecasts.size()));
    for (int row = 0; row < int(forecasts.size()); ++row) {
        const Monitor::Forecast& forecast = forecasts[static_cast<std::size_t>(row)];
        Put(Catalogue, row, 0, QString::number(forecast.number));
        // The two text columns get fresh items instead of going through `Put`, which would align
        // them to the right. `setItem` deletes the item it replaces.
        Catalogue->setItem(row, 1, new QTableWidgetItem(forecast.headline.trimmed()));
        Catalogue->item(row, 1)->setToolTip(forecast.headline.trimmed());
        QStringList effects;
        // One alarming effect, or a market step that would fail, is enough to turn the whole cell
        // red; the warning sign in the text shows which effect it is.
        bool alarm = !forecast.failure.isEmpty();
        for (const Monitor::Effect& effect : forecast.effects) {
            effects << QStringLiteral("%1%2: %3 / %4")
                           .arg(effect.alarming ? QStringLiteral("⚠ ") : QString(), ResourceName(effect.good),
                                Number(effect.quantity), Number(effect.price));
            alarm = alarm || effect.alarming;
        }
        // The failure follows whatever effects the forecast holds, so those are still shown with
        // it.
        if (!forecast.failure.isEmpty())
            effects << QStringLiteral("⚠ шаг рынка не выполнится: %1").arg(forecast.failure);
        auto* item = new QTableWidgetItem(effects.join(QStringLiteral("; ")));
        // The cell runs the effects together to save height, while the tool tip gives each a line
        // of its own.
        item->setToolTip(effects.join(QLatin1Char('\n')));
        if (alarm)
            item->setForeground(QColor(192, 0, 0));
        Catalogue->setItem(row, 2, item);
    }
    Catalogue->resizeColumnToContents(0);
    // The headline column as wide as a third of the table; both texts wrap in the rows' height.
    Catalogue->setColumnWidth(1, std::max(160, Catalogue->viewport()->width() / 3));
    // Has to come after the column widths are set: how many lines a text wraps into, and so the
    // row's height, depends on them.
    Catalogue->resizeRowsToContents();
}

void MonitorWindow::Tick() {
    const JournalRead::Journal& journal = feed_.Last().journal;
    // A game the journal says runs runs only while a console holds the drive's game lock: no clock for one that
    // does not move.
    const bool running = journal.last && journal.last->status == JournalRead::Game::Status::Running &&
                         Monitor::ConsolePlays(feed_.Sources().drives);
    // `Draw` sets this label too, but the game lock can change hands without any change in the
    // files, so each tick works the state out again.
    SetText(Status, Monitor::StatusText(journal, running));
    // Without a game there is nothing to estimate. The labels and the bar are reset, and the code
    // below may then rely on `journal.last`.
    if (!journal.last) {
        SetText(Counts, QStringLiteral("Событий проведено: 0 из %1").arg(GameFacts::kEvents));
        SetText(Stage, QString());
        SetText(Times, QString());
        Progress->setValue(0);
        return;
    }
    // Depends on the present moment as well as on the journal, which is why the times move on with
    // each tick though no file has changed.
    const Monitor::Progress progress = Monitor::Estimate(*journal.last, QDateTime::currentDateTimeUtc());
    SetText(Counts, QStringLiteral("Событий проведено: %1 из %2, осталось около %3; чисел вытянуто: %4 из %5")
                        .arg(progress.performed)
                        .arg(GameFacts::kEvents)
                        .arg(progress.eventsLeft)
                        .arg(progress.drawn)
                        .arg(GameFacts::kNumbers));
    SetText(Stage, QStringLiteral("Сейчас: %1").arg(Monitor::StageText(progress.stage)));
    QStringList times;
    // Each time is shown only if the estimate has one and the game is running. The time to the end
    // is also left out once the game is finished, so the label may hold two parts, one or none.
    if (progress.secondsToNextEvent && running)
        times << QStringLiteral("до следующего события: %1").arg(Monitor::Duration(*progress.secondsToNextEvent));
    if (progress.secondsToEnd && running && progress.stage != Monitor::Progress::Stage::Finished)
        times << QStringLiteral("до конца игры: около %1").arg(Monitor::Duration(*progress.secondsToEnd));
    SetText(Times, times.join(QStringLiteral("; ")));
    // The bar counts in thousandths of the game, so it moves more smoothly than in per cent: a
    // fraction of 0.4567 becomes 457.
    Progress->setValue(static_cast<int>(std::lround(progress.fraction * 1000)));
}

void MonitorWindow::Check_Click() {
    // Runs to its end within the click, on inputs read from the settings at that moment, and the
    // new report replaces the previous one.
    const auto lines = RunPreGameCheck(CheckInputsFromSettings(feed_.Sources().workDir, &catalogue_));
    CheckText->setPlainText(CheckReport(lines));
}

// The class view is a window of its own, without a parent, and it reads the feed: it goes with this window.
MonitorWindow::~MonitorWindow() {
    delete class_;
    delete web_;
}

void MonitorWindow::ClassButton_Click() {
    // The chart's goods and mode are read below, so the pages must be built even if the market tab
    // has not been opened yet.
    Complete();
    // An open class view is reused and brought to the front. A new one is given this chart's state
    // once; after that the `ChoiceChanged` connection keeps it in step.
    if (!class_) {
        class_ = new ClassView(feed_);
        class_->setAttribute(Qt::WA_DeleteOnClose);
        // The goods the game master ticked; until then, those that moved most.
        if (Chart->Chosen())
            class_->SetChartChoice(Chart->ShownGoods(), Chart->Mode());
        else
            class_->SetChartMode(Chart->Mode());
    }
    class_->show();
    class_->raise();
    class_->activateWindow();
}

// The web class view lives as long as its window: closing that window, or its button, stops serving.
void MonitorWindow::WebButton_Click() {
    if (!web_) {
        auto* web = new WebViewWindow(feed_);
        web->setAttribute(Qt::WA_DeleteOnClose);
        QString problem;
        // The window is kept in `web_` only after it has started. If it cannot start, it is
        // deleted here, the reason is shown and `web_` stays empty, so the next click tries again
        // from the beginning.
        if (!web->Start(webEndpoint_, &problem)) {
            delete web;
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("Вид для класса в браузерах не открылся: %1").arg(problem));
            return;
        }
        web_ = web;
    }
    web_->show();
    web_->raise();
    web_->activateWindow();
}

// Writes up to four files in a fixed order and stops at the first failure. The result lists the
// files already written, which stay in the folder; `why` is set on failure and left alone on
// success, so the caller must pass it in empty.
QStringList MonitorWindow::ExportTo(const QString& folder, QString* why) {
    Complete(); // the picture shows the goods and the mode chosen in the chart
    const JournalRead::Journal& journal = feed_.Last().journal;
    if (!journal.last) {
        *why = QStringLiteral("В журнале нет ни одной игры.");
        return {};
    }
    // The debrief is the class's, not the game's: it never goes into a folder of the game.
    if (QString refusal = Debrief::FolderRefusal(folder, feed_.Sources().drives, feed_.Sources().workDir);
        !refusal.isEmpty()) {
        *why = refusal;
        return {};
    }
    // The local start time of the game names its files, so exporting the same game twice gives the
    // same names. A game begun at five past nine ends in `09-05`: a colon is not allowed in file
    // names on Windows.
    const QString stamp = journal.last->started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm"));
    const QString csv = QDir(folder).filePath(QStringLiteral("torvalen_%1.csv").arg(stamp));
    const QString png = QDir(folder).filePath(QStringLiteral("torvalen_%1_цены.png").arg(stamp));
    QString error;
    if (!Debrief::SaveCsv(csv, Debrief::ExportCsv(*journal.last), &error)) {
        *why = QStringLiteral("Не удалось записать %1: %2.").arg(csv, error);
        return {};
    }
    // The picture as the class saw the chart, titled with the game's date.
    PriceChart picture(nullptr, false);
    // A second chart, off the screen, takes over the history, goods and mode, so the picture can
    // have its own size and larger type without disturbing the chart in the window.
    picture.SetHistory(feed_.History());
    picture.SetShownGoods(Chart->ShownGoods());
    picture.SetMode(Chart->Mode());
    picture.SetTextPixelSize(22);
    // `MakeChart` is called with no goods because only its title is wanted here, and that follows
    // the mode. The game's start is then added in Russian form.
    picture.SetTitle(QStringLiteral("%1 — игра %2")
                         .arg(Monitor::MakeChart(feed_.History(), {}, Chart->Mode(), QDateTime()).title,
                              Monitor::RussianLocale().toString(journal.last->started.toLocalTime(),
                                                                QStringLiteral("d MMMM yyyy, HH:mm"))));
    // The picture is never shown, so it does not get the layout that showing a widget brings;
    // `Arrange` is called after the size is set and before the image is saved.
    picture.resize(1600, 900);
    picture.Arrange();
    if (!Debrief::ExportChartPng(picture, png, QSize(1600, 900), &error)) {
        *why = QStringLiteral("Не удалось записать %1: %2.").arg(png, error);
        return {csv};
    }
    // The teams' results at today's prices, and the exchange's trades of this game (none without an exchange).
    const Monitor::Snapshot& snapshot = feed_.Last();
    const QString results = QDir(folder).filePath(QStringLiteral("torvalen_%1_команды.csv").arg(stamp));
    if (!Debrief::SaveCsv(results, Debrief::ResultsCsv(snapshot.teams, snapshot.market.tables), &error)) {
        *why = QStringLiteral("Не удалось записать %1: %2.").arg(results, error);
        return {csv, png};
    }
    const QString trades = QDir(folder).filePath(QStringLiteral("torvalen_%1_сделки.csv").arg(stamp));
    const TradeLedger::Look ledger =
        TradeLedger::LookAt(QDir(feed_.Sources().workDir).filePath(GameFacts::kExchangeLedgerFile));
    // An unreadable ledger ends the export with a message instead of an empty trades file, which
    // would look like a game without trades.
    if (!ledger.problem.isEmpty()) {
        *why = QStringLiteral("Книга сделок биржи не читается: %1. Сделки не выгружены.").arg(ledger.problem);
        return {csv, png, results};
    }
    // The game's start goes along with the trades because the ledger is a file of the working
    // folder, not of one game.
    if (!Debrief::SaveCsv(trades, Debrief::TradesCsv(ledger.trades, journal.last->started), &error)) {
        *why = QStringLiteral("Не удалось записать %1: %2.").arg(trades, error);
        return {csv, png, results};
    }
    return {csv, png, results, trades};
}

void MonitorWindow::ExportButton_Click() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Папка для итогов игры"), QDir::homePath());
    // The dialog gives an empty path when it is cancelled; nothing is written and no message
    // appears.
    if (folder.isEmpty())
        return;
    QString problem;
    const QStringList written = ExportTo(folder, &problem);
    // Success is judged by the message and not by the list, since a failed export may have written
    // some files before it stopped.
    if (problem.isEmpty())
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Итоги игры записаны:\n") + written.join(QLatin1Char('\n')));
    else
        QMessageBox::warning(this, windowTitle(), problem);
}

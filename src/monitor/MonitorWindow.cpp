// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorWindow.h"

#include "ClassView.h"
#include "Debrief.h"
#include "PreGameCheck.h"
#include "PriceChart.h"
#include "console/FormKit.h"
#include "files/GameFacts.h"
#include "generator/EventCatalogue.h"
#include "platform/Numbers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace FormKit;

namespace {

QString Number(double value) {
    return std::isnan(value) ? QStringLiteral("—") : Numbers::ToText(value);
}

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

void Put(QTableWidget* table, int row, int column, const QString& text, bool alarm = false) {
    auto* item = new QTableWidgetItem(text);
    if (column > 0)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (alarm)
        item->setForeground(QColor(192, 0, 0));
    table->setItem(row, column, item);
}

// The change of a value since the game started, as a signed percentage.
QString Change(double now, double then) {
    if (std::isnan(now) || std::isnan(then) || then == 0)
        return QStringLiteral("—");
    const double percent = (now - then) / std::fabs(then) * 100.0;
    return (percent > 0 ? QStringLiteral("+") : QString()) + QLocale().toString(percent, 'f', 1) + QStringLiteral(" %");
}

} // namespace

MonitorWindow::MonitorWindow(MonitorFeed& feed, const EventCatalogue& catalogue)
    : QWidget(nullptr, Qt::Window), feed_(feed), catalogue_(catalogue) {
    setObjectName(QStringLiteral("MonitorWindow"));
    setWindowTitle(QStringLiteral("Монитор игры ТОРВАЛЕН " TORVALEN_VERSION));
    setFont(DialogFont());
    resize(1000, 720);

    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Монитор игры \"ТОРВАЛЕН\""), this);
    Look(Label1, Font(QStringLiteral("Comic Sans MS"), 14.25, true), QColor(0, 128, 0), Qt::AlignHCenter);
    layout->addWidget(Label1);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    Status = new QLabel(this);
    Status->setFont(Font(QStringLiteral("MS Sans Serif"), 12, true));
    Counts = new QLabel(this);
    Stage = new QLabel(this);
    Times = new QLabel(this);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 1000);
    Progress->setTextVisible(false);
    for (QWidget* widget : {static_cast<QWidget*>(Status), static_cast<QWidget*>(Counts), static_cast<QWidget*>(Stage),
                            static_cast<QWidget*>(Times), static_cast<QWidget*>(Progress)})
        left->addWidget(widget);
    left->addStretch();
    top->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Последние новости:"), this));
    Headlines = new QListWidget(this);
    Headlines->setMaximumHeight(110);
    right->addWidget(Headlines);
    top->addLayout(right, 1);
    layout->addLayout(top);

    Tabs = new QTabWidget(this);
    Board = new QListWidget(this);
    Tabs->addTab(Board, QStringLiteral("Доска новостей"));

    auto* market = new QWidget(this);
    auto* marketLayout = new QHBoxLayout(market);
    MarketTable = Table(market, {QStringLiteral("Товар"), QStringLiteral("Количество"), QStringLiteral("Цена"),
                                 QStringLiteral("Эластич-\nность"), QStringLiteral("Количество\nс начала игры"),
                                 QStringLiteral("Цена\nс начала игры")});
    marketLayout->addWidget(MarketTable, 3);
    Chart = new PriceChart(market);
    marketLayout->addWidget(Chart, 4);
    Tabs->addTab(market, QStringLiteral("Рынок"));

    QStringList teamHeaders{QStringLiteral("Команда")};
    for (int r = 0; r < kResourceCount; ++r)
        teamHeaders << ResourceName(Resource(r));
    Teams = Table(this, teamHeaders);
    Tabs->addTab(Teams, QStringLiteral("Команды"));

    Catalogue = Table(this, {QStringLiteral("№"), QStringLiteral("Новость"),
                             QStringLiteral("Что станет с рынком сегодня (количество / цена)")});
    Catalogue->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    Catalogue->setWordWrap(true);
    Tabs->addTab(Catalogue, QStringLiteral("События"));

    auto* check = new QWidget(this);
    auto* checkLayout = new QVBoxLayout(check);
    Check = Button(check, QStringLiteral("Check"), QStringLiteral("Проверить игру перед уроком"), 0, 0, 3600, 495);
    checkLayout->addWidget(Check, 0, Qt::AlignLeft);
    CheckText = new QPlainTextEdit(check);
    CheckText->setReadOnly(true);
    checkLayout->addWidget(CheckText);
    Tabs->addTab(check, QStringLiteral("Проверка"));
    layout->addWidget(Tabs, 1);

    auto* buttons = new QHBoxLayout;
    ClassButton = Button(this, QStringLiteral("ClassButton"), QStringLiteral("Вид для класса"), 0, 0, 2700, 495);
    ExportButton =
        Button(this, QStringLiteral("ExportButton"), QStringLiteral("Выгрузить итоги игры…"), 0, 0, 3300, 495);
    buttons->addWidget(ClassButton);
    buttons->addWidget(ExportButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The class view charts what the game master chose here.
    connect(Chart, &PriceChart::ChoiceChanged, this, [this] {
        if (class_)
            class_->SetChartChoice(Chart->ShownGoods(), Chart->Mode());
    });
    connect(Check, &QPushButton::clicked, this, &MonitorWindow::Check_Click);
    connect(Tabs, &QTabWidget::currentChanged, this, &MonitorWindow::FillShownTab);
    connect(ClassButton, &QPushButton::clicked, this, &MonitorWindow::ClassButton_Click);
    connect(ExportButton, &QPushButton::clicked, this, &MonitorWindow::ExportButton_Click);
    connect(&feed_, &MonitorFeed::Changed, this, &MonitorWindow::Refresh);
    connect(&feed_, &MonitorFeed::Ticked, this, &MonitorWindow::Tick);
    Draw(MonitorFeed::kAll); // a window made now shows everything at once
    Tick();
}

void MonitorWindow::Refresh() {
    Draw(feed_.LastChanges());
}

void MonitorWindow::Draw(unsigned changes) {
    const Monitor::Snapshot& snapshot = feed_.Last();
    const JournalRead::Journal& journal = snapshot.journal;
    // Only what changed is drawn again.
    Status->setText(Monitor::StatusText(journal));
    if (changes & MonitorFeed::kJournal) {
        Headlines->clear();
        if (journal.last)
            for (auto event = journal.last->events.rbegin(); event != journal.last->events.rend(); ++event)
                if (!event->boardWritten.isNull() && Headlines->count() < 5)
                    Headlines->addItem(event->headline.trimmed());
    }

    if (changes & MonitorFeed::kBoard) {
        if (!snapshot.board.problem.isEmpty()) {
            Board->clear();
            Board->addItem(QStringLiteral("Доска новостей не читается: %1").arg(snapshot.board.problem));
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
                QString text =
                    QStringLiteral("%1. %2").arg(i + 1, 2).arg(record.empty ? QStringLiteral("(пусто)") : record.text);
                if (record.newest)
                    text += QStringLiteral("   ← новая");
                if (item->text() != text)
                    item->setText(text);
                QFont font = item->font();
                if (font.bold() != record.newest) {
                    font.setBold(record.newest);
                    item->setFont(font);
                }
                const QBrush colour = record.empty ? QBrush(Qt::gray) : QBrush();
                if (item->foreground() != colour)
                    item->setForeground(colour);
            }
        }
    }

    // The chart gathers its points whether or not it is on screen; the tables of a tab not shown are filled when
    // it is.
    if (changes & (MonitorFeed::kJournal | MonitorFeed::kMarket))
        Chart->SetHistory(feed_.History());
    if (changes & (MonitorFeed::kMarket | MonitorFeed::kJournal))
        stale_ |= kMarketTab;
    if (changes & MonitorFeed::kTeams)
        stale_ |= kTeamsTab;
    if (changes & MonitorFeed::kMarket)
        stale_ |= kCatalogueTab;
    FillShownTab();
}

void MonitorWindow::FillShownTab() {
    QWidget* shown = Tabs->currentWidget();
    if ((stale_ & kMarketTab) && shown == MarketTable->parentWidget()) {
        stale_ &= ~kMarketTab;
        RefreshMarket();
    }
    if ((stale_ & kTeamsTab) && shown == Teams) {
        stale_ &= ~kTeamsTab;
        RefreshTeams();
    }
    if ((stale_ & kCatalogueTab) && shown == Catalogue) {
        stale_ &= ~kCatalogueTab;
        RefreshCatalogue();
    }
}

void MonitorWindow::RefreshMarket() {
    const Monitor::Snapshot& snapshot = feed_.Last();
    const JournalRead::Journal& journal = snapshot.journal;
    const MarketTables& market = snapshot.market.tables;
    const bool known = journal.last && journal.last->startMarketKnown;
    MarketTable->setRowCount(16);
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        const auto i = static_cast<std::size_t>(r);
        const int row = r - 1;
        Put(MarketTable, row, 0, ResourceName(Resource(r)));
        Put(MarketTable, row, 1, Number(market.quantity[i]), market.quantity[i] <= 0);
        Put(MarketTable, row, 2, Number(market.price[i]), market.price[i] <= 0);
        Put(MarketTable, row, 3, Number(market.elasticity[i]));
        Put(MarketTable, row, 4,
            known ? Change(market.quantity[i], journal.last->startMarket.quantity[i]) : QStringLiteral("—"));
        Put(MarketTable, row, 5,
            known ? Change(market.price[i], journal.last->startMarket.price[i]) : QStringLiteral("—"));
    }
    MarketTable->resizeColumnsToContents();
    if (!snapshot.market.problem.isEmpty())
        MarketTable->setToolTip(QStringLiteral("Не читаются: %1").arg(snapshot.market.problem));
}

void MonitorWindow::RefreshTeams() {
    const Monitor::Snapshot& snapshot = feed_.Last();
    Teams->setRowCount(int(snapshot.teams.size()));
    for (int row = 0; row < int(snapshot.teams.size()); ++row) {
        const TeamFile::Entry& team = snapshot.teams[row];
        Put(Teams, row, 0, team.name);
        if (!team.problem.isEmpty()) {
            Put(Teams, row, 1, QStringLiteral("файл не читается: %1").arg(team.problem), true);
            continue;
        }
        for (int r = 0; r < kResourceCount; ++r)
            Put(Teams, row, r + 1, Numbers::ToText(team.quantities[static_cast<std::size_t>(r)]));
    }
    if (!snapshot.teamsProblem.isEmpty()) {
        Teams->setRowCount(1);
        Put(Teams, 0, 0, QStringLiteral("Папка команд не читается: %1").arg(snapshot.teamsProblem), true);
    }
    Teams->resizeColumnsToContents();
}

void MonitorWindow::RefreshCatalogue() {
    const auto forecasts = Monitor::ForecastCatalogue(catalogue_, feed_.Last().market.tables);
    Catalogue->setRowCount(int(forecasts.size()));
    for (int row = 0; row < int(forecasts.size()); ++row) {
        const Monitor::Forecast& forecast = forecasts[static_cast<std::size_t>(row)];
        Put(Catalogue, row, 0, QString::number(forecast.number));
        Catalogue->setItem(row, 1, new QTableWidgetItem(forecast.headline.trimmed()));
        QStringList effects;
        bool alarm = !forecast.failure.isEmpty();
        for (const Monitor::Effect& effect : forecast.effects) {
            effects << QStringLiteral("%1%2: %3 / %4")
                           .arg(effect.alarming ? QStringLiteral("⚠ ") : QString(), ResourceName(effect.good),
                                Number(effect.quantity), Number(effect.price));
            alarm = alarm || effect.alarming;
        }
        if (!forecast.failure.isEmpty())
            effects << QStringLiteral("⚠ шаг рынка не выполнится: %1").arg(forecast.failure);
        auto* item = new QTableWidgetItem(effects.join(QStringLiteral("; ")));
        if (alarm)
            item->setForeground(QColor(192, 0, 0));
        Catalogue->setItem(row, 2, item);
    }
    Catalogue->resizeColumnsToContents();
    Catalogue->resizeRowsToContents();
}

void MonitorWindow::Tick() {
    const JournalRead::Journal& journal = feed_.Last().journal;
    if (!journal.last) {
        Counts->setText(QStringLiteral("Событий проведено: 0 из %1").arg(GameFacts::kEvents));
        Stage->setText(QString());
        Times->setText(QString());
        Progress->setValue(0);
        return;
    }
    const Monitor::Progress progress = Monitor::Estimate(*journal.last, QDateTime::currentDateTimeUtc());
    Counts->setText(QStringLiteral("Событий проведено: %1 из %2, осталось около %3; чисел вытянуто: %4 из %5")
                        .arg(progress.performed)
                        .arg(GameFacts::kEvents)
                        .arg(progress.eventsLeft)
                        .arg(progress.drawn)
                        .arg(GameFacts::kNumbers));
    Stage->setText(QStringLiteral("Сейчас: %1").arg(Monitor::StageText(progress.stage)));
    QStringList times;
    if (progress.secondsToNextEvent && journal.last->status == JournalRead::Game::Status::Running)
        times << QStringLiteral("до следующего события: %1").arg(Monitor::Duration(*progress.secondsToNextEvent));
    if (progress.secondsToEnd && progress.stage != Monitor::Progress::Stage::Finished)
        times << QStringLiteral("до конца игры: около %1").arg(Monitor::Duration(*progress.secondsToEnd));
    Times->setText(times.join(QStringLiteral("; ")));
    Progress->setValue(static_cast<int>(std::lround(progress.fraction * 1000)));
}

void MonitorWindow::Check_Click() {
    const auto lines = RunPreGameCheck(CheckInputsFromSettings(feed_.Sources().workDir, &catalogue_));
    CheckText->setPlainText(CheckReport(lines));
}

// The class view is a window of its own, without a parent, and it reads the feed: it goes with this window.
MonitorWindow::~MonitorWindow() {
    delete class_;
}

void MonitorWindow::ClassButton_Click() {
    if (!class_) {
        class_ = new ClassView(feed_);
        class_->setAttribute(Qt::WA_DeleteOnClose);
        class_->SetChartChoice(Chart->ShownGoods(), Chart->Mode());
    }
    class_->show();
    class_->raise();
    class_->activateWindow();
}

QStringList MonitorWindow::ExportTo(const QString& folder, QString* problem) {
    const JournalRead::Journal& journal = feed_.Last().journal;
    if (!journal.last) {
        *problem = QStringLiteral("В журнале нет ни одной игры.");
        return {};
    }
    // The debrief is the class's, not the game's: it never goes into a folder of the game.
    if (QString refusal = Debrief::FolderRefusal(folder, feed_.Sources().drives, feed_.Sources().workDir);
        !refusal.isEmpty()) {
        *problem = refusal;
        return {};
    }
    const QString stamp = journal.last->started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm"));
    const QString csv = QDir(folder).filePath(QStringLiteral("torvalen_%1.csv").arg(stamp));
    const QString png = QDir(folder).filePath(QStringLiteral("torvalen_%1_цены.png").arg(stamp));
    QString error;
    if (!Debrief::SaveCsv(csv, Debrief::ExportCsv(*journal.last), &error)) {
        *problem = QStringLiteral("Не удалось записать %1: %2.").arg(csv, error);
        return {};
    }
    // The picture as the class saw the chart, titled with the game's date.
    PriceChart picture(nullptr, false);
    picture.SetHistory(feed_.History());
    picture.SetShownGoods(Chart->ShownGoods());
    picture.SetMode(Chart->Mode());
    picture.SetTextPixelSize(22);
    picture.SetTitle(QStringLiteral("%1 — игра %2")
                         .arg(Monitor::MakeChart(feed_.History(), {}, Chart->Mode(), QDateTime()).title,
                              Monitor::RussianLocale().toString(journal.last->started.toLocalTime(),
                                                                QStringLiteral("d MMMM yyyy, HH:mm"))));
    picture.resize(1600, 900);
    picture.Arrange();
    if (!Debrief::ExportChartPng(picture, png, QSize(1600, 900), &error)) {
        *problem = QStringLiteral("Не удалось записать %1: %2.").arg(png, error);
        return {csv};
    }
    return {csv, png};
}

void MonitorWindow::ExportButton_Click() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Папка для итогов игры"), QDir::homePath());
    if (folder.isEmpty())
        return;
    QString problem;
    const QStringList written = ExportTo(folder, &problem);
    if (problem.isEmpty())
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Итоги игры записаны:\n") + written.join(QLatin1Char('\n')));
    else
        QMessageBox::warning(this, windowTitle(), problem);
}

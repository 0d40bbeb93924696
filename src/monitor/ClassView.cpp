// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassView.h"

#include "PriceChart.h"
#include "console/FormKit.h"
#include "files/GameFacts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace FormKit;

ClassView::ClassView(MonitorFeed& feed) : QWidget(nullptr, Qt::Window), feed_(feed) {
    setObjectName(QStringLiteral("ClassView"));
    setWindowTitle(QStringLiteral("Биржевая игра \"ТОРВАЛЕН\""));
    // Read across a classroom: everything in large type.
    setFont(Font(QStringLiteral("MS Sans Serif"), 16));
    resize(1280, 800);

    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Биржевая игра \"ТОРВАЛЕН\""), this);
    Look(Label1, Font(QStringLiteral("Comic Sans MS"), 26.25, true), QColor(0, 128, 0), Qt::AlignHCenter);
    layout->addWidget(Label1);
    Counts = new QLabel(this);
    Counts->setFont(Font(QStringLiteral("MS Sans Serif"), 18, true));
    Counts->setAlignment(Qt::AlignHCenter);
    layout->addWidget(Counts);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 1000);
    Progress->setTextVisible(false);
    Progress->setMinimumHeight(24);
    layout->addWidget(Progress);

    auto* middle = new QHBoxLayout;
    Board = new QListWidget(this);
    Board->setWordWrap(true);
    middle->addWidget(Board, 1);
    MarketTable = new QTableWidget(16, 3, this);
    MarketTable->setHorizontalHeaderLabels(
        {QStringLiteral("Товар"), QStringLiteral("Количество"), QStringLiteral("Цена")});
    MarketTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MarketTable->setSelectionMode(QAbstractItemView::NoSelection);
    MarketTable->verticalHeader()->setVisible(false);
    // Sized once after each fill: a header that measures itself at every cell costs more than the rest together.
    MarketTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    middle->addWidget(MarketTable);
    layout->addLayout(middle, 3);
    Chart = new PriceChart(this);
    layout->addWidget(Chart, 2);

    connect(&feed_, &MonitorFeed::Changed, this, &ClassView::Refresh);
    connect(&feed_, &MonitorFeed::Ticked, this, &ClassView::Tick);
    Draw(MonitorFeed::kAll); // a window made now shows everything at once
    Tick();
}

void ClassView::Refresh() {
    Draw(feed_.LastChanges());
}

void ClassView::Draw(unsigned changes) {
    const Monitor::Snapshot& snapshot = feed_.Last();
    if (changes & MonitorFeed::kJournal && snapshot.journal.last)
        Chart->SetGame(*snapshot.journal.last);
    if ((changes & MonitorFeed::kMarket) && snapshot.market.problem.isEmpty())
        Chart->AddSample(snapshot.taken, snapshot.market.tables);
    if (changes & MonitorFeed::kBoard) {
        Board->clear();
        // The headlines as the stations show them, newest first; empty records are left out on the projector.
        for (int i = GameFacts::kNewsRecords - 1; i >= 0; --i) {
            const Monitor::BoardRecord& record = snapshot.board.records[static_cast<std::size_t>(i)];
            if (record.empty)
                continue;
            auto* item = new QListWidgetItem(record.text);
            if (record.newest) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            Board->addItem(item);
        }
    }
    if (!(changes & MonitorFeed::kMarket))
        return;
    const MarketTables& market = snapshot.market.tables;
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        const auto i = static_cast<std::size_t>(r);
        const auto put = [&](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            MarketTable->setItem(r - 1, column, item);
        };
        put(0, ResourceName(Resource(r)));
        // Rounded for the back of the room; the game master's window shows every digit.
        const auto shown = [](double value) {
            QLocale locale;
            locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
            return std::isfinite(value) ? locale.toString(value, 'f', 2) : QStringLiteral("—");
        };
        put(1, shown(market.quantity[i]));
        put(2, shown(market.price[i]));
    }
    MarketTable->resizeColumnsToContents();
    MarketTable->setMinimumWidth(MarketTable->horizontalHeader()->length() +
                                 MarketTable->verticalScrollBar()->sizeHint().width() + 2 * MarketTable->frameWidth());
}

void ClassView::Tick() {
    const JournalRead::Journal& journal = feed_.Last().journal;
    if (!journal.last) {
        Counts->setText(QStringLiteral("Игра ещё не началась"));
        Progress->setValue(0);
        return;
    }
    const Monitor::Progress progress = Monitor::Estimate(*journal.last, QDateTime::currentDateTimeUtc());
    QString text = QStringLiteral("Событий: %1 из 27").arg(progress.performed);
    if (progress.stage == Monitor::Progress::Stage::Finished)
        text += QStringLiteral(" — игра окончена");
    else if (progress.secondsToEnd && journal.last->status == JournalRead::Game::Status::Running)
        text += QStringLiteral(" — до конца игры около %1").arg(Monitor::Duration(*progress.secondsToEnd));
    Counts->setText(text);
    Progress->setValue(static_cast<int>(std::lround(progress.fraction * 1000)));
}

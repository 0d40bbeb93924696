// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MonitorFeed.h"

#include <QWidget>

class PriceChart;
class QLabel;
class QListWidget;
class QProgressBar;
class QTableWidget;

// The view for the classroom projector, in large type: the game's progress, the news board, the market and its
// chart, and nothing else (never the catalogue's effects, the check or the teams).
class ClassView : public QWidget {
    Q_OBJECT
public:
    explicit ClassView(MonitorFeed& feed);

    QLabel* Label1;
    QLabel* Counts;
    QProgressBar* Progress;
    QListWidget* Board;
    QTableWidget* MarketTable;
    PriceChart* Chart;

private slots:
    void Refresh();
    void Draw(unsigned changes);
    void Tick();

private:
    MonitorFeed& feed_;
};

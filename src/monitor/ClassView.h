// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClassState.h"
#include "MonitorFeed.h"

#include <QHash>
#include <QWidget>

#include <functional>

#include <memory>

class PriceChart;
class QLabel;
class QListWidget;
class QProgressBar;
class QTableWidget;

// The view for the classroom projector: the game's progress, the newest headlines, the 16 goods, the chart and the
// teams' places by worth, and nothing else (never the catalogue's effects, the check, a team's own goods or money,
// or a control of the game master's). It fills whatever size it is given without a scroll bar, its type as large
// as fits. F11 toggles full screen, Esc leaves it.
class ClassView : public QWidget {
    Q_OBJECT
public:
    explicit ClassView(MonitorFeed& feed);
    ~ClassView() override;

    QLabel* Label1;
    QLabel* Counts;
    QProgressBar* Progress;
    QWidget* Board; // the newest headlines, one label each
    QTableWidget* MarketTable;
    PriceChart* Chart;
    QTableWidget* RankingTable; // place, team, worth: the first teams; hidden while there is no team
    QLabel* RankingMore;        // how many teams more, or why the teams cannot be read

    // The goods and the mode the game master chose for the chart.
    void SetChartChoice(const QList<ResourceKind>& goods, Monitor::ChartMode mode);

    void ToggleFullScreen();
    // The type's size the view chose for its size, and the smallest of any text on it, the chart's included.
    int TextPixelSize() const { return pixels_; }
    int SmallestTextPixelSize() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void Refresh();
    void Draw(unsigned changes);
    void Tick();

private:
    struct Geometry;
    bool Plan(int pixels, Geometry* geometry) const;
    // A text's width in `font`, and a headline's height within `width`, measured once: every new headline and
    // every market step plans the view at two sizes, and most of its texts have not changed.
    int Advance(const QFont& font, const QString& text) const;
    int HeadlineHeight(const QFont& font, const QString& text, int width, int margin) const;
    int Measured(const QString& key, const std::function<int()>& measure) const;
    void Fit();
    Geometry Largest() const; // the plan at the largest type that fits
    void PlaceTitle(const Geometry& geometry);
    void PlaceTable(const Geometry& geometry);
    void PlaceHeadlines(const Geometry& geometry);
    void PlaceChart(const Geometry& geometry);
    void PlaceRanking(const Geometry& geometry);
    QStringList RankingTexts() const; // what the ranking shows of state_, to tell when it changed
    void Swatches();

    MonitorFeed& feed_;
    Monitor::ClassState state_;
    int pixels_ = 0;
    QStringList boardShown_;            // what the board shows, to fill it again only when that changes
    std::unique_ptr<Geometry> applied_; // the plan the view is laid out by
    QStringList boardPlanned_;          // the headlines it was laid out for
    QStringList rankingShown_;          // the ranking's texts as last laid out
    mutable QHash<QString, int> measured_;
};

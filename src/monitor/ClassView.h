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
class QProgressBar;
class QTableWidget;
class QTimer;

// The view for the classroom projector, read from the back row: the game's progress (or, in the same large type,
// that it was interrupted or is over), the newest headline on a dark band, the goods' prices with what the last
// event did to each (an arrow beside the number) and their change since the start, the chart of the goods that
// moved most, and the teams' places by worth; nothing else (never a quantity, the catalogue's effects, the check,
// a team's own goods or money, or a control of the game master's). Its type is sized by the view's height, so that
// the letters are as tall at every size; the goods that do not fit are paged through as a departure board does,
// every good shown within ten seconds. F11 toggles full screen, Esc leaves it.
class ClassView : public QWidget {
    Q_OBJECT
public:
    explicit ClassView(MonitorFeed& feed);
    ~ClassView() override;

    QLabel* Label1; // the title, the least needed: small
    QLabel* Counts; // the progress line, or the game's state when it does not run: the largest text
    QLabel* Notice; // what comes next for a game that does not run; hidden while it runs
    QProgressBar* Progress;
    QWidget* Board;            // the newest headline on its band (a label named "headline")
    QWidget* Older;            // the headlines before it, as many as fit whole (labels named "headline")
    QTableWidget* MarketTable; // good, price, change at the last event, change since the start: one page of goods
    QLabel* PageLabel;         // "товары 1–8 из 16"; hidden when every good fits
    QTimer* Pager;             // turns the pages
    PriceChart* Chart;
    QTableWidget* RankingTable; // place, team, worth: the first teams; hidden while there is no team
    QLabel* RankingMore;        // how many teams more, or why the teams cannot be read

    static constexpr int kCycleMs = 10000; // every good is shown within this
    static constexpr int kAutomaticGoods = 4;

    // The goods and the mode the game master chose for the chart.
    void SetChartChoice(const QList<ResourceKind>& goods, Monitor::ChartMode mode);
    // The mode alone: the goods that moved most are charted.
    void SetChartMode(Monitor::ChartMode mode);

    void ToggleFullScreen();
    // The type's size of the prices.
    int TextPixelSize() const { return pixels_; }
    // How many pages the goods take.
    int Pages() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void Refresh();
    void Draw(unsigned changes);
    void Tick();
    void Pager_Timeout();

private:
    struct Geometry;
    bool Plan(double scale, int teams, Geometry* geometry) const; // `teams`: the most shown
    int Advance(const QFont& font, const QString& text) const;
    int WrappedHeight(const QFont& font, const QString& text, int width) const;
    int Measured(const QString& key, const std::function<int()>& measure) const;
    int CapPixels(double cap) const; // the least pixel size whose cap height reaches `cap`
    void Fit();
    void Apply(const Geometry& geometry);
    void ShowPage();
    void FillTable();
    void PlaceHeadlines(const Geometry& geometry);
    void PlaceRanking(const Geometry& geometry);
    QStringList RankingTexts() const;
    QStringList Headlines() const; // what the board says, newest first
    std::optional<bool> Plays() const;
    QString ProgressText() const; // the state line in the form the plan chose

    MonitorFeed& feed_;
    Monitor::ClassState state_;
    int pixels_ = 0;
    int first_ = 0; // the first good of the page shown
    int perPage_ = 16;
    std::unique_ptr<Geometry> applied_;
    QStringList headlinesPlanned_;
    QStringList rankingShown_;
    QString progressShown_;     // the state the plan was made for (a notice line or none)
    std::optional<bool> plays_; // whether a console held the drive's game lock at the last tick
    mutable QHash<QString, int> measured_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClassState.h"
#include "files/ResourceKind.h"
#include "game/Market.h"
#include "journal/JournalReader.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QChart;
class QGraphicsSimpleTextItem;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QScatterSeries;
class QTimer;
class QValueAxis;

// The goods' prices over one game (Monitor::PriceHistory), drawn as steps: a price holds until it changes. In
// prices or in per cent since the game began. Each performed event is marked on the time axis; a pointer resting
// on the mark shows its headline. With its controls, the user chooses the goods shown and the mode beside it; the
// class view's chart has none.
//
// The chart is laid out only while it is on screen (or when a picture of it is asked for), and its axes only when
// their range changes: Qt Charts measures every label again at each layout.
class PriceChart : public QWidget {
    Q_OBJECT
public:
    using Mark = Monitor::EventMark;

    explicit PriceChart(QWidget* parent = nullptr, bool withControls = true);
    ~PriceChart() override;

    // The game's journal values replace the previous ones. Samples are kept while it is the same game.
    void SetGame(const JournalRead::Game& game);
    // The price file as read at `time`; a good whose price equals its last point adds nothing.
    void AddSample(const QDateTime& time, const MarketTables& prices);
    // The history as another keeps it (the feed's).
    void SetHistory(const Monitor::PriceHistory& history);
    const Monitor::PriceHistory& History() const { return history_; }

    // The goods shown, as chosen: the automatic choice ends.
    void SetShownGoods(const QList<ResourceKind>& goods);
    QList<ResourceKind> ShownGoods() const;
    // Shows the `count` goods that moved most so far (Monitor::MostMoved), again at every change, until goods are
    // chosen; 0 ends it.
    void SetAutomatic(int count);
    bool Automatic() const { return automatic_ > 0; }
    // The user ticked or cleared a good here: a choice the class view follows.
    bool Chosen() const { return chosen_; }
    void SetMode(Monitor::ChartMode mode);
    Monitor::ChartMode Mode() const { return mode_; }
    // Replaces the title (a picture names the game's date); an empty one gives the mode's own back.
    void SetTitle(const QString& title);
    // The class view names the goods in its table, in their lines' colours, instead.
    void SetLegendVisible(bool visible);
    // Every text of the chart at `pixels` (title a little larger), for a view whose type follows its size.
    void SetTextPixelSize(int pixels);
    int SmallestTextPixelSize() const;
    // Every font of the chart's texts, its goods' names at the lines' ends included.
    QList<QFont> Fonts() const;
    // The lines' width in pixels.
    void SetLineWidth(double pixels);
    double LineWidth() const { return lineWidth_; }
    // Each shown good's name at the end of its line, in its colour, pushed apart so that no two touch.
    void SetEndLabels(bool shown);
    // The names at the lines' ends as drawn, in the chart view's viewport; empty while they are not shown.
    QList<QRectF> EndLabelRects() const;
    QStringList EndLabelTexts() const;
    // No chart title and no time axis title, and marks thinned to stay apart: the class view's.
    void SetCompact(bool compact);
    // The marks drawn: the newest always, older ones only where they stand apart from the next one drawn.
    int MarksDrawn() const;

    // The price points of `good` (not the corners of its steps).
    QList<QPointF> Points(ResourceKind good) const;
    QList<Mark> Marks() const;
    // Where mark `index` is drawn, in the chart view's viewport.
    QPoint MarkPosition(int index) const;

    // Draws changes at most once in `ms` (a view that follows a game every second need not draw each change).
    void SetCalm(int ms);
    // Lays the chart out now, shown or not.
    void Arrange();
    // How many times the axes were given a new range: a chart not on screen, or one whose range stays, costs none.
    int Arranged() const { return arranged_; }

    QChart* Chart() const { return chart_; }
    QChartView* View() const { return view_; }
    QListWidget* GoodsList() const { return goods_; }
    QComboBox* ModeBox() const { return modeBox_; }
    QLineSeries* Series(ResourceKind good) const;
    QScatterSeries* Markers() const { return markers_; }

signals:
    void ChoiceChanged(); // the goods shown or the mode, chosen by the user

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static constexpr std::size_t kGoods = Monitor::PriceHistory::kGoods;
    static std::size_t Slot(ResourceKind good) { return Monitor::PriceHistory::Slot(good); }

    void Redraw();
    void GoodChecked(QListWidgetItem* item);
    void ModeChosen(int index);
    void MarkHovered(const QPointF& point, bool state);
    void ShowGoods(const QList<ResourceKind>& goods);
    void PlaceEndLabels();
    void EndMargin();
    void Ticks();
    void PlaceMarks();

    QChart* chart_;
    QChartView* view_;
    QListWidget* goods_ = nullptr;
    QComboBox* modeBox_ = nullptr;
    QDateTimeAxis* time_;
    QValueAxis* value_;
    std::array<QLineSeries*, kGoods> series_{};
    QScatterSeries* markers_;

    Monitor::PriceHistory history_;
    QList<ResourceKind> shown_;
    Monitor::ChartMode mode_ = Monitor::ChartMode::ChangeSinceStart;
    QString title_;
    bool pending_ = true;           // drawn data waits for the chart to be shown
    std::array<double, 4> range_{}; // left, right, bottom, top as last set
    int arranged_ = 0;
    int tickWidth_ = 0; // the width the time axis' tick count was chosen for
    int pixels_ = 0;
    QTimer* calm_ = nullptr; // the type's size asked for; 0: the dialog type
    bool updating_ = false;
    QString hovered_; // the text of the marks under the pointer
    QPoint hoveredAt_;
    int automatic_ = 0;
    bool chosen_ = false;
    double lineWidth_ = 2.5;
    bool endLabels_ = false;
    bool compact_ = false;
    std::array<QGraphicsSimpleTextItem*, kGoods> ends_{};
    QList<Mark> marksDrawn_; // the marks behind markers_' points, one for one
};

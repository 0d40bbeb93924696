// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/ResourceKind.h"
#include "generator/Market.h"
#include "journal/JournalReader.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QScatterSeries;
class QValueAxis;

// The goods' prices over one game: one line per good, from the market as the game found it and from each event's
// market step as the journal holds it, with the samples of the price file taken while the monitor watches (the
// exchange's own programs move prices too). Each performed event is marked on the time axis; a pointer resting on
// the mark shows its headline. The user chooses the goods shown in the list beside the chart.
//
// Points are (milliseconds since the epoch, price); a value that is not a finite number is left out.
class PriceChart : public QWidget {
    Q_OBJECT
public:
    struct Mark {
        QDateTime time; // when its headline reached the board
        int number = 0;
        QString headline;
    };

    explicit PriceChart(QWidget* parent = nullptr);
    ~PriceChart() override;

    // The game's journal values replace the previous ones. Samples are kept while it is the same game.
    void SetGame(const JournalRead::Game& game);
    // The price file as read at `time`; a good whose price equals its last point adds nothing.
    void AddSample(const QDateTime& time, const MarketTables& prices);

    void SetShownGoods(const QList<ResourceKind>& goods);
    QList<ResourceKind> ShownGoods() const;

    QList<QPointF> Points(ResourceKind good) const;
    QList<Mark> Marks() const;
    // Where mark `index` is drawn, in the chart view's viewport.
    QPoint MarkPosition(int index) const;

    QChart* Chart() const { return chart_; }
    QChartView* View() const { return view_; }
    QListWidget* GoodsList() const { return goods_; }
    QLineSeries* Series(ResourceKind good) const;
    QScatterSeries* Markers() const { return markers_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr std::size_t kGoods = static_cast<std::size_t>(Index(kLastGood) - Index(kFirstGood) + 1);
    static std::size_t Slot(ResourceKind good) { return static_cast<std::size_t>(Index(good) - Index(kFirstGood)); }

    void Rebuild(std::size_t good);
    void Arrange();
    void GoodChecked(QListWidgetItem* item);
    void MarkHovered(const QPointF& point, bool state);

    QChart* chart_;
    QChartView* view_;
    QListWidget* goods_;
    QDateTimeAxis* time_;
    QValueAxis* value_;
    std::array<QLineSeries*, kGoods> series_{};
    QScatterSeries* markers_;

    qint64 game_ = -1;
    QDateTime started_;
    std::array<std::vector<QPointF>, kGoods> journal_;
    std::array<std::vector<QPointF>, kGoods> samples_;
    QList<Mark> marks_;
    bool updating_ = false;
    QString hovered_; // the text of the marks under the pointer
    QPoint hoveredAt_;
};

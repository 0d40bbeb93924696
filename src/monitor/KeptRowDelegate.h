// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QStyledItemDelegate>

// Draws a list's rows as the style draws them, and keeps each row's size and picture until its text, type,
// colours, state or width change. A word-wrapped row is otherwise laid out and shaped again at every paint, and
// measured again at every layout of the list, though the news board changes only two of its rows at a time.
class KeptRowDelegate : public QStyledItemDelegate {
public:
    explicit KeptRowDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many rows were drawn afresh and how many sizes measured afresh, for a look at what the keeping saves.
    int Drawn() const { return drawn_; }
    int Measured() const { return measured_; }

private:
    mutable QHash<QString, QSize> sizes_;
    mutable QCache<QString, QPixmap> pictures_;
    mutable int drawn_ = 0;
    mutable int measured_ = 0;
};

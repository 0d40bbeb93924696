// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptRowDelegate.h"

#include <QPainter>
#include <QWidget>

namespace {

// Sizes of a few hundred rows: the board's thirty at a few widths.
constexpr int kSizesKept = 512;
// Pictures up to 16 MiB: the board's rows at full width on a large screen, twice over.
constexpr int kPictureBytes = 16 << 20;

// Everything of an item's look that the style's drawing and measuring read.
QString Key(const QStyleOptionViewItem& option, bool withState) {
    QString key = option.text;
    key += QChar(0) + option.font.key();
    // A wrapped text's size follows the width alone; its picture, the whole rectangle.
    key += QChar(0) + QString::number(option.rect.width()) + QLatin1Char('x') +
           QString::number(withState ? option.rect.height() : int(option.rect.isValid()));
    key += QLatin1Char(':') + QString::number(int(option.features)) + QLatin1Char(':') +
           QString::number(int(option.displayAlignment)) + QLatin1Char(':') +
           QString::number(int(option.textElideMode)) + QLatin1Char(':') +
           QString::number(option.decorationSize.width()) + QLatin1Char('x') +
           QString::number(option.decorationSize.height()) + QLatin1Char(':') +
           QString::number(option.icon.cacheKey()) + QLatin1Char(':') + QString::number(int(option.checkState));
    if (withState) {
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
        key += QLatin1Char(':') + QString::number(int(option.state)) + QLatin1Char(':') +
               QString::number(int(option.viewItemPosition)) + QLatin1Char(':') +
               QString::number(int(option.features & QStyleOptionViewItem::Alternate)) + QLatin1Char(':') +
               QString::number(int(option.direction)) + QLatin1Char(':') +
               QString::number(int(option.decorationPosition)) + QLatin1Char(':') +
               QString::number(int(option.showDecorationSelected)) + QLatin1Char(':') +
               QString::number(int(option.widget && option.widget->isEnabled())) + QLatin1Char(':') +
               QString::number(quintptr(option.widget ? option.widget->style() : nullptr), 16);
        for (const QPalette::ColorRole role :
             {QPalette::Text, QPalette::HighlightedText, QPalette::Highlight, QPalette::Base, QPalette::AlternateBase})
            key += QLatin1Char(':') + QString::number(option.palette.color(group, role).rgba(), 16);
        key += QLatin1Char(':') + QString::number(int(option.backgroundBrush.style())) + QLatin1Char(':') +
               QString::number(option.backgroundBrush.color().rgba(), 16);
    }
    return key;
}

} // namespace

KeptRowDelegate::KeptRowDelegate(QObject* parent) : QStyledItemDelegate(parent), pictures_(kPictureBytes) {}

QSize KeptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A size given to the row is its size, measured by nobody, as with the style's own delegate.
    const QVariant given = index.data(Qt::SizeHintRole);
    if (given.isValid())
        return qvariant_cast<QSize>(given);
    QStyleOptionViewItem look = option;
    initStyleOption(&look, index);
    const QString key = Key(look, false);
    const auto kept = sizes_.constFind(key);
    if (kept != sizes_.cend())
        return *kept;
    ++measured_;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (sizes_.size() >= kSizesKept)
        sizes_.clear();
    sizes_.insert(key, size);
    return size;
}

void KeptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem look = option;
    initStyleOption(&look, index);
    // A picture is kept in the pixels of the surface drawn on, so the painter's whole mapping counts: a list drawn
    // into an image (QWidget::render) or through a painter that scales paints through its widget, whose own ratio
    // is not the one drawn at. A painter that turns or stretches unevenly is given the row afresh.
    const QTransform& mapping = painter->deviceTransform();
    const qreal ratio = mapping.type() <= QTransform::TxTranslate ? 1.0 : mapping.m11();
    if (mapping.type() > QTransform::TxScale || mapping.m11() != mapping.m22() || ratio <= 0) {
        ++drawn_;
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString key = Key(look, true) + QLatin1Char('@') + QString::number(ratio);
    if (const QPixmap* picture = pictures_.object(key)) {
        painter->drawPixmap(option.rect.topLeft(), *picture);
        return;
    }
    if (option.rect.isEmpty())
        return;
    ++drawn_;
    QPixmap picture(option.rect.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter onPicture(&picture);
        onPicture.setRenderHints(painter->renderHints());
        QStyleOptionViewItem there = option;
        there.rect.moveTopLeft(QPoint(0, 0));
        QStyledItemDelegate::paint(&onPicture, there, index);
    }
    painter->drawPixmap(option.rect.topLeft(), picture);
    const qsizetype bytes = qsizetype(picture.width()) * picture.height() * 4;
    pictures_.insert(key, new QPixmap(picture), int(std::min<qsizetype>(bytes, kPictureBytes)));
}

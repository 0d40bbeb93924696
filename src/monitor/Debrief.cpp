// SPDX-License-Identifier: GPL-3.0-or-later
#include "Debrief.h"

#include "PriceChart.h"
#include "files/ResourceKind.h"
#include "platform/DurableSave.h"
#include "platform/PlatformError.h"

#include <QBuffer>
#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Debrief {

namespace {

// A text cell in quotes wherever a spreadsheet could take it for more than one cell: a ';' or a line break, a
// quote, and a comma too, which some programs split on whatever the locale says.
QString TextCell(const QString& text) {
    static const QString kSpecial = QStringLiteral(";,\"\r\n");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return kSpecial.contains(c); }))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void Row(QByteArray& out, const QStringList& cells) {
    out += cells.join(QLatin1Char(';')).toUtf8();
    out += "\r\n";
}

bool Save(const QString& path, const QByteArray& bytes, QString* error) {
    try {
        DurableSave::Replace(path, bytes);
        return true;
    } catch (const PlatformError& failure) {
        if (error)
            *error = failure.Report();
        return false;
    }
}

} // namespace

QString NumberCell(double value) {
    if (!std::isfinite(value))
        return {};
    // QString::number never groups digits and always writes a point, whatever the locale.
    QString text = QString::number(value, 'G', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QByteArray ExportCsv(const JournalRead::Game& game) {
    QByteArray out("\xEF\xBB\xBF");
    QStringList header = {QStringLiteral("Место"), QStringLiteral("Событие"), QStringLiteral("Время"),
                          QStringLiteral("Новость")};
    for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
        header << TextCell(ResourceName(Resource(r)) + QStringLiteral(": количество"));
        header << TextCell(ResourceName(Resource(r)) + QStringLiteral(": цена"));
    }
    Row(out, header);

    for (const JournalRead::Event& event : game.events) {
        if (!event.boardWritten.isValid())
            continue; // drawn, but its headline never reached the board
        QStringList cells = {QString::number(event.place), QString::number(event.number),
                             event.boardWritten.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                             TextCell(event.headline)};
        for (int r = Index(kFirstGood); r <= Index(kLastGood); ++r) {
            const auto i = static_cast<std::size_t>(r);
            cells << (event.hasMarket ? NumberCell(event.after.quantity[i]) : QString());
            cells << (event.hasMarket ? NumberCell(event.after.price[i]) : QString());
        }
        Row(out, cells);
    }
    return out;
}

bool SaveCsv(const QString& path, const QByteArray& bytes, QString* error) {
    return Save(path, bytes, error);
}

bool ExportChartPng(PriceChart& chart, const QString& path, QSize size, QString* error) {
    if (size.isEmpty()) {
        if (error)
            *error = QStringLiteral("Размер изображения графика должен быть больше нуля");
        return false;
    }
    // The chart is laid out at the picture's size for the drawing and given back its own size after, so the
    // picture does not depend on the window's size at the moment.
    QChart* drawn = chart.Chart();
    const QSizeF own = drawn->size();
    drawn->resize(QSizeF(size));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawn->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(drawn->scenePos(), QSizeF(size)));
    }
    drawn->resize(own);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        if (error)
            *error = QStringLiteral("Не удалось получить изображение графика в формате PNG");
        return false;
    }
    return Save(path, bytes, error);
}

} // namespace Debrief

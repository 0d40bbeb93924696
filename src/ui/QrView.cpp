// SPDX-License-Identifier: GPL-3.0-or-later
#include "QrView.h"

#include <QPainter>

#include <algorithm>

QrView::QrView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QrView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void QrView::SetCode(std::optional<QrCode> code) {
    code_ = std::move(code);
    updateGeometry();
    update();
}

int QrView::ModulePixels() const {
    if (!code_)
        return 0;
    return std::max(1, std::min(width(), height()) / code_->Size());
}

QRect QrView::CodeRect() const {
    if (!code_)
        return {};
    const int side = ModulePixels() * code_->Size();
    return QRect((width() - side) / 2, (height() - side) / 2, side, side);
}

QSize QrView::sizeHint() const {
    const int side = code_ ? code_->Size() * 12 : 300;
    return {side, side};
}

QSize QrView::minimumSizeHint() const {
    const int side = code_ ? code_->Size() * kSmallestModule : 100;
    return {side, side};
}

void QrView::paintEvent(QPaintEvent*) {
    if (!code_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect place = CodeRect();
    const int module = ModulePixels();
    // The quiet zone is light whatever the window's colours are.
    painter.fillRect(place, Qt::white);
    for (int y = 0; y < code_->Size(); ++y)
        for (int x = 0; x < code_->Size(); ++x)
            if (code_->Dark(x, y))
                painter.fillRect(place.left() + x * module, place.top() + y * module, module, module, Qt::black);
}

// Its meta-object goes with it, so that a program that never shows a code never links the QR library.
#include "moc_QrView.cpp"

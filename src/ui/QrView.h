// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/QrCode.h"

#include <QWidget>

#include <optional>

// A QR code as large as its place allows, every module a whole number of pixels and no edge smoothed, so that a
// camera at the back of the room still tells one module from the next.
class QrView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmallestModule = 6; // pixels

    explicit QrView(QWidget* parent = nullptr);

    void SetCode(std::optional<QrCode> code);
    const std::optional<QrCode>& Code() const { return code_; }
    // Pixels a module takes at the view's present size; 0 without a code.
    int ModulePixels() const;
    // Where the code (its quiet zone included) is drawn.
    QRect CodeRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QrCode> code_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressBar.h"

#include <QProgressBar>

namespace Monitor {

// Builds a bar for whole values from 0 to 1000, so one step is a tenth of a per cent, without
// percentage text; a given parent owns and deletes it.
QProgressBar* ProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #a8a8a8; border-radius: 2px; background: palette(base); }"
        "QProgressBar::chunk { border: 1px solid #22648d; border-radius: 2px;"
        " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #41a6e8, stop: 1 palette(highlight)); }"));
    return bar;
}

} // namespace Monitor

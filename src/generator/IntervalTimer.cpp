// SPDX-License-Identifier: GPL-3.0-or-later
#include "IntervalTimer.h"

IntervalTimer::IntervalTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    // Waits of a few milliseconds pace every draw; a coarse timer would stretch them.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &IntervalTimer::Tick);
}

void IntervalTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Restart();
}

void IntervalTimer::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    Restart();
    emit IntervalSet(milliseconds);
}

void IntervalTimer::Restart() {
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

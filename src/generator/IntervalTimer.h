// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

// The generator window's timer: Enabled and an Interval in milliseconds; it ticks once an Interval after the
// Interval is set while enabled, and an Interval of 0 stops it. IntervalSet tells each setting as it is made,
// so that the waits of a run can be followed without a clock.
class IntervalTimer : public QObject {
    Q_OBJECT
public:
    explicit IntervalTimer(QObject* parent = nullptr);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);

signals:
    void Tick();
    void IntervalSet(int milliseconds);

private:
    void Restart();

    QTimer timer_;
    bool enabled_ = true;
    int interval_ = 0;
};

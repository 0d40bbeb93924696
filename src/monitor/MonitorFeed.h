// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MonitorModel.h"

#include <QObject>
#include <QTimer>

// Watches the game's files and the journal and hands out a fresh snapshot within half a second of a change.
// Between changes it only looks at the files' sizes and times, so watching costs next to nothing; it reads a
// file only when that file has changed, and opens every one read-only.
class MonitorFeed : public QObject {
    Q_OBJECT
public:
    explicit MonitorFeed(Monitor::Sources sources, QObject* parent = nullptr);

    const Monitor::Sources& Sources() const { return sources_; }
    const Monitor::Snapshot& Last() const { return snapshot_; }

    // Looks now; `Changed` follows when anything differs from the last look.
    void Poll();

signals:
    void Changed();
    // Every look, changed or not, for what moves with the clock (times left).
    void Ticked();

private:
    QByteArray Signature() const;

    Monitor::Sources sources_;
    Monitor::Snapshot snapshot_;
    QByteArray signature_;
    QTimer timer_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClassState.h"
#include "MonitorModel.h"

#include <QObject>
#include <QTimer>

#include <array>

// Watches the game's files and the journal and hands out a fresh snapshot within half a second of a change.
// Between changes it only looks at the files' sizes and times, so watching costs next to nothing; it reads a
// file only when that file has changed, and opens every one read-only.
class MonitorFeed : public QObject {
    Q_OBJECT
public:
    explicit MonitorFeed(Monitor::Sources sources, QObject* parent = nullptr);

    const Monitor::Sources& Sources() const { return sources_; }
    const Monitor::Snapshot& Last() const { return snapshot_; }
    // The prices of the newest game as the journal and the samples of the price file give them.
    const Monitor::PriceHistory& History() const { return history_; }

    // What the last Changed brought anew.
    static constexpr unsigned kJournal = 1, kBoard = 2, kMarket = 4, kTeams = 8, kAll = 15;
    unsigned LastChanges() const { return changed_; }

    // Looks now; `Changed` follows when anything differs from the last look.
    void Poll();

signals:
    void Changed();
    // Every look, changed or not, for what moves with the clock (times left).
    void Ticked();

private:
    // Of the journal, the board, the market files and the team folder.
    std::array<QByteArray, 4> Signatures() const;

    Monitor::Sources sources_;
    void Follow(unsigned changes);

    Monitor::Snapshot snapshot_;
    Monitor::PriceHistory history_;
    std::array<QByteArray, 4> signatures_;
    unsigned changed_ = 0;
    QTimer timer_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClassState.h"
#include "MonitorModel.h"
#include "platform/FolderWatch.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <array>
#include <memory>

// Watches the game's files and the journal and hands out a fresh snapshot soon after a change. On a local disk the
// kernel tells of a change (QFileSystemWatcher, inotify) and nothing is looked at between changes; the team folder,
// which may hold a great many files written in place, has one watch of its own for all of them (FolderWatch). The
// kernel does not see what another computer writes to a share, so a folder on a network file system (NFS, CIFS/SMB,
// FUSE) is looked at instead: the files' sizes and times twice a second, the team folder at most every few seconds,
// its files only when the folder's own time changed or now and then. A file is read only when it changed (on a
// share: when its size or time did), and opened read-only; the journal through its follower, which reads only what
// is new.
class MonitorFeed : public QObject {
    Q_OBJECT
public:
    // What the first look reads: everything, or everything but the team files, for a window whose first frame does
    // not show them (the next Poll reads them).
    enum class First { Everything, AllButTeams };
    explicit MonitorFeed(Monitor::Sources sources, QObject* parent = nullptr, First first = First::Everything);
    ~MonitorFeed() override;

    const Monitor::Sources& Sources() const { return sources_; }
    const Monitor::Snapshot& Last() const { return snapshot_; }
    // The prices of the newest game as the journal and the samples of the price file give them.
    const Monitor::PriceHistory& History() const { return history_; }

    // What the last Changed brought anew.
    static constexpr unsigned kJournal = 1, kBoard = 2, kMarket = 4, kTeams = 8, kAll = 15;
    unsigned LastChanges() const { return changed_; }

    // Looks at everything now; `Changed` follows when anything differs from the last look.
    void Poll();

    // How the feed learns of changes in the game's folder (z:\resource) and in the working directory.
    enum class Watch {
        Notified, // the kernel tells
        Looked,   // a network file system: looked at
    };
    Watch GameFolder() const { return gameWatch_; }
    Watch WorkFolder() const { return workWatch_; }
    // Looks instead of being told, as on a share (for a folder the kernel's notification does not serve).
    void LookInsteadOfWatching();

    // The file system type of `folder` as the kernel names it, and whether the kernel's notification misses what
    // other computers write there.
    static bool OnNetwork(const QString& folder);
    // One look at the team folder as on a share: its time, then each file's; the signature of what was seen.
    static QByteArray LookAtTeams(const Drives& drives, bool files, QHash<QString, QByteArray>* stamps = nullptr);

    // The team folder's own watch: for a look at its kernel watches, and to lose its events as a test would.
    FolderWatch& TeamWatch() { return teamWatch_; }

signals:
    void Changed();
    // Once a second, changed or not, for what moves with the clock (times left).
    void Ticked();

private:
    void Watched(const QString& path);
    void Look(unsigned parts, const QSet<QString>& teamFiles = {}, unsigned alreadyChanged = 0);
    void LookedAt();
    void Rewatch();
    void WatchTeams();
    void TeamsTold(const QList<QByteArray>& names);
    void TeamsLost();
    bool ReadTeamsAgain(const QSet<QString>& names);
    QByteArray Signature(unsigned part);
    void Follow(unsigned changes);

    Monitor::Sources sources_;
    Monitor::Snapshot snapshot_;
    Monitor::PriceHistory history_;
    std::unique_ptr<JournalRead::Follower> follower_;
    std::array<QByteArray, 4> signatures_;
    QByteArray teamFolder_;    // the team folder's own time at the last look (a share)
    bool teamsLooked_ = false; // the team folder read once: its watch is kept from then on
    bool consoleLive_ = false;
    QHash<QString, QByteArray> teamStamps_; // each team file's size and time at the last look
    QSet<QString> teamsTouched_;            // team files told of since the last look
    bool teamsWhole_ = false;               // the team folder itself was told of: the whole list again
    unsigned changed_ = 0;
    unsigned pending_ = 0; // parts told of, waiting for the look that follows a moment later
    Watch gameWatch_ = Watch::Notified;
    Watch workWatch_ = Watch::Notified;
    QFileSystemWatcher watcher_; // the few files and folders of the game and the journal
    FolderWatch teamWatch_;      // every team file at once
    QTimer soon_;                // a burst of notifications makes one look
    QTimer looks_;               // the looks at a share
    QTimer tick_;                // the clock, and whether the console still lives
    int lookCount_ = 0;
};

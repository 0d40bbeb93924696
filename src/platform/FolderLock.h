// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QLockFile;

// One holder at a time for a folder, whatever working directory or path the holders name it by: the lock file is
// named after the folder's device and inode, in the user's runtime folder ($XDG_RUNTIME_DIR), and a holder that died
// leaves a lock that the next one takes over.
class FolderLock {
public:
    explicit FolderLock(QString folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    enum class Result {
        Taken,
        Held,   // a live process holds it: `holder` is its process number (0 where the lock does not say)
        NoLock, // the folder cannot be looked at, or the lock cannot be made: `why` says so
    };
    Result Take(qint64* holder = nullptr, QString* why = nullptr);
    void Release();

    // The process number of the live holder of `folder`'s lock (0 where the lock does not say), or nothing when
    // nobody holds it. Reads only: creates nothing.
    static std::optional<qint64> Holder(const QString& folder);
    // Where the lock of `folder` lives; empty when the folder cannot be looked at.
    static QString LockPath(const QString& folder);

    // Takes `lock` at once, or the lock file of a holder that died while it made it (a file that says no holder);
    // false with `lock.error()` otherwise.
    static bool TryTake(QLockFile& lock);
    // Whether the holder a lock file names still runs: a process of that number running the program the lock names
    // (a number a later program took over is no holder). A holder on another computer cannot be asked: it counts.
    static bool HolderRuns(qint64 pid, const QString& host, const QString& application);
    // Why nothing can be made at `path` as a lock file, in words: what stands there instead of a plain file, or what
    // keeps its folder from taking one; empty when nothing stands in the way.
    static QString Obstacle(const QString& path);

private:
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
};

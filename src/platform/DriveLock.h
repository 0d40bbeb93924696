// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"
#include "platform/GamePath.h"

#include <QString>

#include <cstdint>
#include <optional>

// The locks of the shared drive itself: one file of the drive (the console's own, which no station reads), and on
// it an open-file-description lock (fcntl F_OFD_SETLK) on one byte range per purpose. Every program that opens that
// file sees the same lock, whatever session, account or computer it runs in and whatever path it names the drive
// by, so long as the file system carries record locks to it: a local disk (bind mounts too), NFS mounted with locking
// (not `nolock`), CIFS with byte-range locks (not `nobrl`). A FUSE mirror of the drive (bindfs, sshfs) and those
// mount options keep a lock on the computer or the mount that took it, and no call can tell.
//
// The file. Each range is a record of kRecordLength bytes: the game range at 0, then the market range, the
// exchange's range and the step's turn. The lock
// is the kernel's, on the record's bytes; the holder writes its process number into the record (decimal, spaces
// after it, a line feed last), for the messages of the others only: the kernel does not say who holds a lock, and
// nothing is decided by the number. The file is made with mode 0666, so that every account that plays may open it
// for writing, and it is never removed: a second file at its path would be a second lock.
//
// The ranges. The game range is held by the console for the whole of a game, its waits included: one game per
// drive. The market range is for the market step and the exchange's trades, each holding it from its read of the
// market files to its write. The exchange range is held by the classroom exchange for as long as it runs: one
// exchange per drive. The step's turn is held by a market step that found the market range held, until it has it:
// the exchange starts no trade meanwhile, so that trades back to back never keep a step waiting.
//
// What a holder must do: keep the DriveLock, and with it the file open, for as long as it holds a range. What a crash
// leaves: nothing held. The kernel drops a range when the last descriptor of its opening closes, however the process
// ends; the descriptor closes on exec, so a hook script started meanwhile holds nothing. Across computers a crashed
// holder's lock goes when the file server's lease of it ends (NFSv4: about 90 s).
class DriveLock {
public:
    enum class Range { Game, Market, Exchange, StepWaits };
    static constexpr std::int64_t kRecordLength = 16;

    // `file`: the lock file below a trusted folder (the drive's); nothing below that folder is followed through a link.
    explicit DriveLock(GamePath file);
    ~DriveLock() = default;
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;

    enum class Result {
        Taken,
        Held,    // another opening holds the range: `holder` is the process number its record gives (0: none)
        Refused, // something stands at the lock's path that must not (a link, a FIFO, a folder, a socket, a file
                 // this account cannot open for writing): `why` names it, and nothing may start
        NoLock,  // the lock cannot be had (a read-only share, a full disk, a file system without record locks, no
                 // folder for the file): `why` says so; no other program can be told
    };
    // Takes `range` without waiting, opening (and if need be creating) the file first. Taken again while held.
    Result TakeRange(Range range, qint64* holder = nullptr, QString* why = nullptr);
    void ReleaseRange(Range range);
    bool Holds(Range range) const;

    // The process number the record of a held `range` gives (0 where it gives none), or nothing when no opening
    // holds it or the file is not there to say. Reads only: creates and changes nothing, and takes no range.
    static std::optional<qint64> Holder(const GamePath& file, Range range);

    // Why TakeRange would refuse `file` to this account, in its words: a link, FIFO, folder or socket in its place
    // or on the way to it, or a file this account cannot open for writing; empty when nothing there stands in the
    // way. Reads only: creates and changes nothing, and takes no range.
    static QString Obstacle(const GamePath& file);

private:
    // Opens the file once; Taken when it is open.
    Result Open(QString* why);

    GamePath file_;
    Descriptor descriptor_;
    bool held_[4] = {false, false, false, false};
};

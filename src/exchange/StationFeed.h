// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stations' stream of changes: a thread of its own that looks, every kLook, at what the stations' state is made
// of (the market files, the news board, the team folder and its files, the console's journal, and who holds the
// drive's game range) by each file's identity and times alone, and reads the files and hands the web server a new
// state only when one of them changed and the state with it. A trade or the teacher's pause (Poke) has it look at
// once. The files are opened read-only and never created; nothing here waits for a trade.

#include "exchange/StationState.h"
#include "platform/Drives.h"
#include "web/WebServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class StationFeed {
public:
    static constexpr std::chrono::milliseconds kLook{250};
    // States after trades come at most this often: thirty stations each ask for their holdings at every state.
    static constexpr std::chrono::milliseconds kSpacing{200};

    // `paused` tells whether the teacher paused trading; any thread may be asked it.
    StationFeed(const Drives& drives, const QString& workFolder, Web::WebServer& server, std::function<bool()> paused);
    ~StationFeed();
    StationFeed(const StationFeed&) = delete;
    StationFeed& operator=(const StationFeed&) = delete;

    // Publishes the first state, then follows the files on the thread. Stop ends the thread.
    void Start();
    void Stop();
    // Something the files' times may not show changed (a trade done, the pause): look now.
    void Poke();

    // The state last published, and how many states were published. Any thread.
    QJsonObject Last() const;
    quint64 Published() const;

private:
    // What the files and the lock look like, without reading them: the game's part and the journal's part.
    QByteArray GameSignature() const;
    QByteArray JournalSignature() const;
    void Run();
    // Reads what changed and publishes when the state did; on the feed's thread (or before it starts).
    void Refresh(bool journalChanged);

    Drives drives_;
    QString journalPath_;
    Web::WebServer& server_;
    std::function<bool()> paused_;

    mutable std::mutex mutex_;
    std::condition_variable poked_;
    bool poke_ = false;
    bool stopping_ = false;
    QJsonObject last_;
    QByteArray text_;
    quint64 published_ = 0;
    std::thread thread_;

    // The feed's thread's own, the journal's connection among them (Qt's SQL keeps it to the thread that opened it).
    std::unique_ptr<JournalRead::Follower> follower_;
    QStringList teamFiles_; // the team files of the last listing, whose identities the look takes
    bool pausedSeen_ = false;
};

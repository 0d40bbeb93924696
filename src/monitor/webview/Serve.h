// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/WebServer.h"

#include <QString>
#include <QStringList>

#include <memory>

class MonitorFeed;

namespace Web {

class ClassPage;

// The class view's web page as one piece, for `--serve` and for the monitor's window alike: the server fitted to the
// process's files, its fixed page, and the feed's snapshots handed to it once it listens.
class ClassServer {
public:
    ClassServer();
    ~ClassServer();
    ClassServer(const ClassServer&) = delete;
    ClassServer& operator=(const ClassServer&) = delete;

    // What the classroom should know before it relies on the page: a low limit of open files, a missing chart
    // library. Russian, one line each.
    const QStringList& Notes() const { return notes_; }

    // Binds; false with a Russian message when the address cannot be had.
    bool Start(const Endpoint& endpoint, QString* why);
    // From now on every change `feed` reads reaches the pages. After Start.
    void Publish(MonitorFeed& feed);
    // Ends the streams and the server; the page stops following the feed.
    void Stop();

    bool Running() const { return running_; }
    QString Address() const { return server_->Address(); }
    quint16 Port() const { return server_->Port(); }
    // What the classroom's browsers open: the address bound, or each of this computer's when it listens on all.
    QStringList ToOpen() const;
    // Whether the address bound is the loopback one: only this computer's browsers reach it.
    bool LoopbackOnly() const;

private:
    QString Host() const;

    QStringList notes_;
    std::unique_ptr<WebServer> server_;
    std::unique_ptr<ClassPage> page_;
    bool running_ = false;
};

// `torvalen-monitor --serve`: the class view as a web page, without a window or a display, until SIGINT or SIGTERM.
// Needs a QCoreApplication. Exit status 0 when ended by a signal, 1 when the address cannot be had, 2 for a bad
// argument or missing settings.
int Serve(const QString& workDir, const QString& endpoint);

} // namespace Web

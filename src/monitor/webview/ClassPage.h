// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The class view as a web page: what the projector window shows, as JSON for the page, handed to the web server
// at each change of the game. Only what the class sees leaves the monitor: progress, time left, the game's state in
// words, the headlines, the 16 goods' price, what the newest headline's market step did to it and its change since
// the start, the chart's series, and the first teams' places and worths; never a quantity, a team's money or goods,
// a password, a path, an event's effect before it happened, or the check.

#include "monitor/ClassState.h"
#include "monitor/MonitorFeed.h"
#include "web/WebServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <vector>

namespace Web {

// The part that moves with the clock: the counts line, the progress, whether the game is over.
QJsonObject ClockJson(const Monitor::Snapshot& snapshot, const QDateTime& now);
// Everything the page shows, the clock's part included: the class view's own content (ClassState) with every good on
// the chart, in per cent since the start, as the class view shows it at first.
QJsonObject StateJson(const Monitor::Snapshot& snapshot, const Monitor::PriceHistory& history, const QDateTime& now);
QByteArray Compact(const QJsonObject& object);
// What changed from the state `before` to `after`: the parts that differ, as they are now, and of the chart's
// series only the points past those they still share with before ("tails": the series' number, how many of its
// points stay, the points that follow them). The page applies it to the state it has.
QJsonObject StateChange(const QJsonObject& before, const QJsonObject& after);

// Where Debian's Chart.js lies; the page's own files are compiled in.
inline constexpr const char kChartLibrary[] = "/usr/share/javascript/chart.js/chart.min.js";
// The fixed table of the page's files. The chart library is read once here; `why` says when it is missing.
std::vector<Asset> PageAssets(QString* why = nullptr, const QString& chartLibrary = QLatin1String(kChartLibrary));

// Hands the feed's snapshots to the server: the whole state at a change, the clock's part when only it moved.
class ClassPage : public QObject {
    Q_OBJECT
public:
    ClassPage(MonitorFeed& feed, WebServer& server);

signals:
    // A new state went to the server, with the number its stream event carries.
    void Published(quint64 version);

private slots:
    void Changed();
    void Ticked();

private:
    MonitorFeed& feed_;
    WebServer& server_;
    QJsonObject last_; // the state the pages have
    QByteArray state_;
    QByteArray clock_;
};

} // namespace Web

// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorFeed.h"

#include "files/GameFacts.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// No wait of its own: the look comes as soon as the loop has taken in the notifications already there, so a
// burst of them makes one look, and those that come while it reads make the next. The streams merge what comes
// faster than they are sent (WebServer).
constexpr int kSoonMs = 0;
constexpr int kLookEveryMs = 500;            // a share's game files and journal
constexpr int kTeamsLookEveryMs = 5000;      // a share's team folder: its own time
constexpr int kTeamsFullLookEveryMs = 60000; // and each of its files now and then, should the time not tell
constexpr int kTickMs = 1000;

// Size, modification time and identity of a path, without following a link and without opening it. The change
// time is left out: SQLite, run as root, changes the owner of its side files at every reader's opening, and the
// monitor would take its own look for a change.
QByteArray Stamp(const QString& path) {
    const FileLook look = Fs::Look(path);
    if (!look.Exists())
        return QByteArrayLiteral("-;");
    return QByteArray::number(static_cast<qlonglong>(look.identity.inode)) + ',' +
           QByteArray::number(static_cast<qlonglong>(look.size)) + ',' +
           QByteArray::number(static_cast<qlonglong>(look.identity.modifiedSeconds)) + '.' +
           QByteArray::number(static_cast<qlonglong>(look.identity.modifiedNanoseconds)) + ';';
}

QStringList TeamFiles(const QDir& team) {
    return team.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The drive's own folder, that holds z:\resource: a watch on a folder goes with it, and only its parent's tells
// when one removed is put back.
QString DriveFolder(const Drives& drives) {
    return QFileInfo(drives.Native(GameFacts::kResourceFolder)).path();
}

} // namespace

MonitorFeed::MonitorFeed(Monitor::Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)),
      follower_(std::make_unique<JournalRead::Follower>(sources_.JournalPath())) {
    const Drives& drives = sources_.drives;
    gameWatch_ = OnNetwork(drives.Native(GameFacts::kResourceFolder)) ? Watch::Looked : Watch::Notified;
    workWatch_ = OnNetwork(sources_.workDir) ? Watch::Looked : Watch::Notified;
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &MonitorFeed::Watched);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &MonitorFeed::Watched);
    soon_.setSingleShot(true);
    soon_.setInterval(kSoonMs);
    connect(&soon_, &QTimer::timeout, this, [this] {
        const unsigned parts = pending_;
        pending_ = 0;
        // Told of team files alone: only they are read again, not the whole folder.
        QSet<QString> teams;
        if (!teamsWhole_)
            teams.swap(teamsTouched_);
        teamsWhole_ = false;
        teamsTouched_.clear();
        Look(parts, teams);
    });
    looks_.setInterval(kLookEveryMs);
    connect(&looks_, &QTimer::timeout, this, &MonitorFeed::LookedAt);
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, [this] {
        // A console killed in the middle of a run leaves its lock and journal as they were: only its death changes.
        if (JournalRead::HeldByLiveConsole(sources_.JournalPath()) != consoleLive_)
            Look(kJournal);
        emit Ticked();
    });
    // A window made now shows the game at once, not at the first look.
    Look(kAll);
    changed_ = kAll;
    if (gameWatch_ == Watch::Looked || workWatch_ == Watch::Looked)
        looks_.start();
    tick_.start();
}

MonitorFeed::~MonitorFeed() = default;

bool MonitorFeed::OnNetwork(const QString& folder) {
    return Fs::OnNetworkFileSystem(folder);
}

void MonitorFeed::LookInsteadOfWatching() {
    gameWatch_ = workWatch_ = Watch::Looked;
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    looks_.start();
}

QByteArray MonitorFeed::LookAtTeams(const Drives& drives, bool files, QHash<QString, QByteArray>* stamps) {
    const QString folder = drives.Native(GameFacts::kTeamFolder);
    QByteArray signature = Stamp(folder);
    if (files) {
        // A team file rewritten in place changes no folder time: each one is looked at.
        const QDir team(folder);
        if (stamps)
            stamps->clear();
        for (const QString& name : TeamFiles(team)) {
            const QByteArray stamp = Stamp(team.filePath(name));
            signature += stamp;
            if (stamps)
                stamps->insert(name, stamp);
        }
    }
    return signature;
}

QByteArray MonitorFeed::Signature(unsigned part) {
    const Drives& drives = sources_.drives;
    const auto resource = [&](const QString& file) { return Stamp(drives.Native(file)); };
    switch (part) {
    case kJournal: {
        QByteArray signature;
        const QString journal = sources_.JournalPath();
        for (const char* side : {"", "-wal", ".lock"})
            signature += Stamp(journal + QLatin1String(side));
        return signature + (consoleLive_ ? "live;" : "idle;");
    }
    case kBoard:
        return resource(GameFacts::kNewsBoardFile);
    case kMarket:
        return resource(GameFacts::kQuantityFile) + resource(GameFacts::kPriceFile) +
               resource(GameFacts::kElasticityFile);
    case kTeams:
        return LookAtTeams(drives, true, &teamStamps_);
    default:
        return {};
    }
}

void MonitorFeed::Poll() {
    Look(kAll);
}

void MonitorFeed::Watched(const QString& path) {
    // Which part of the game the path belongs to; a folder's change may be any file of it.
    const Drives& drives = sources_.drives;
    const QString team = drives.Native(GameFacts::kTeamFolder);
    unsigned part = 0;
    if (path == drives.Native(GameFacts::kNewsBoardFile))
        part = kBoard;
    else if (path == drives.Native(GameFacts::kQuantityFile) || path == drives.Native(GameFacts::kPriceFile) ||
             path == drives.Native(GameFacts::kElasticityFile))
        part = kMarket;
    else if (path.startsWith(team + QLatin1Char('/'))) {
        part = kTeams;
        teamsTouched_.insert(path.mid(team.size() + 1));
    } else if (path == team) {
        part = kTeams;
        teamsWhole_ = true;
    } else if (path == drives.Native(GameFacts::kResourceFolder) || path == DriveFolder(drives)) {
        part = kBoard | kMarket | kTeams;
        teamsWhole_ = true;
    } else
        part = kJournal;
    pending_ |= part;
    if (!soon_.isActive())
        soon_.start();
}

void MonitorFeed::LookedAt() {
    unsigned parts = 0;
    if (workWatch_ == Watch::Looked)
        parts |= kJournal;
    if (gameWatch_ == Watch::Looked) {
        parts |= kBoard | kMarket;
        // The team folder only every few seconds: its own time first, its files when that changed.
        const int every = kTeamsLookEveryMs / kLookEveryMs;
        ++lookCount_;
        if (lookCount_ % every == 0) {
            const QByteArray folder = LookAtTeams(sources_.drives, false);
            if (folder != teamFolder_ || lookCount_ % (kTeamsFullLookEveryMs / kLookEveryMs) == 0)
                parts |= kTeams;
        }
    }
    Look(parts);
}

void MonitorFeed::Look(unsigned parts, const QSet<QString>& teamFiles) {
    // Only what changed is read again: a game at its pace changes one file or two at a time.
    if (parts & kJournal)
        consoleLive_ = JournalRead::HeldByLiveConsole(sources_.JournalPath());
    changed_ = 0;
    bool teamsAgain = false; // some team files are read again, not the whole folder
    if ((parts & kTeams) && !teamFiles.isEmpty() && !signatures_[3].isEmpty()) {
        parts &= ~kTeams;
        const QDir team(sources_.drives.Native(GameFacts::kTeamFolder));
        for (const QString& name : teamFiles) {
            const QByteArray stamp = Stamp(team.filePath(name));
            if (teamStamps_.value(name) == stamp)
                continue;
            teamStamps_[name] = stamp;
            // A file of the list rewritten: its entry again; one that came or went makes the whole list again.
            const auto at = std::find_if(snapshot_.teams.begin(), snapshot_.teams.end(),
                                         [&](const TeamFile::Entry& entry) { return entry.name == name; });
            if (at == snapshot_.teams.end() || stamp == QByteArrayLiteral("-;")) {
                parts |= kTeams;
                break;
            }
            *at = TeamFile::Read(sources_.drives, name);
            teamsAgain = true;
        }
        if (teamsAgain && !(parts & kTeams))
            changed_ |= kTeams;
    }
    for (unsigned part : {kJournal, kBoard, kMarket, kTeams}) {
        if (!(parts & part))
            continue;
        const std::size_t i = part == kJournal ? 0 : part == kBoard ? 1 : part == kMarket ? 2 : 3;
        QByteArray signature = Signature(part);
        if (signature != signatures_[i]) {
            signatures_[i] = std::move(signature);
            changed_ |= part;
        }
    }
    if (parts & kTeams)
        teamFolder_ = LookAtTeams(sources_.drives, false);
    if (changed_ == 0)
        return;
    snapshot_.taken = QDateTime::currentDateTimeUtc();
    if (changed_ & kBoard)
        snapshot_.board = Monitor::ReadBoard(sources_.drives);
    if (changed_ & kJournal) {
        JournalRead::Against against;
        against.board = JournalRead::BoardOf(sources_.drives);
        snapshot_.journal = follower_->Look(against);
    } else if ((changed_ & kBoard) && snapshot_.journal.last) {
        // Whether the game can go on compares the board too: a board changed alone decides again on the game as
        // read, without the journal.
        JournalRead::Against against;
        against.board = JournalRead::BoardOf(sources_.drives);
        JournalRead::Decide(*snapshot_.journal.last, JournalRead::HeldByLiveConsole(sources_.JournalPath()), against);
    }
    if (changed_ & kMarket)
        snapshot_.market = Monitor::ReadMarketFiles(sources_.drives);
    if ((changed_ & kTeams) && (parts & kTeams)) {
        snapshot_.teams.clear();
        snapshot_.teamsProblem.clear();
        try {
            snapshot_.teams = TeamFile::List(sources_.drives);
        } catch (const PlatformError& error) {
            snapshot_.teamsProblem = error.Report();
        }
    }
    Rewatch((changed_ & kTeams) && (parts & kTeams));
    Follow(changed_);
    emit Changed();
}

void MonitorFeed::Rewatch(bool teamsListed) {
    // Every file that exists is watched itself (a folder tells only of files made and removed); a file made later
    // is told of by its folder, and watched from then on. A file replaced or removed leaves the watch by itself.
    const Drives& drives = sources_.drives;
    QStringList wanted;
    if (gameWatch_ == Watch::Notified) {
        wanted << DriveFolder(drives);
        for (const QString& file : {GameFacts::kResourceFolder, GameFacts::kNewsBoardFile, GameFacts::kQuantityFile,
                                    GameFacts::kPriceFile, GameFacts::kElasticityFile, GameFacts::kTeamFolder})
            wanted << drives.Native(file);
        if (teamsListed) {
            const QDir team(drives.Native(GameFacts::kTeamFolder));
            for (const QString& name : TeamFiles(team))
                wanted << team.filePath(name);
        }
    }
    if (workWatch_ == Watch::Notified) {
        const QString journal = sources_.JournalPath();
        wanted << sources_.workDir << journal << journal + QStringLiteral("-wal") << journal + QStringLiteral(".lock");
    }
    const QSet<QString> watched(watcher_.files().cbegin(), watcher_.files().cend());
    const QSet<QString> folders(watcher_.directories().cbegin(), watcher_.directories().cend());
    QStringList added;
    for (const QString& path : wanted) {
        if (!watched.contains(path) && !folders.contains(path) && Fs::Look(path).Exists())
            added << path;
    }
    if (added.isEmpty())
        return;
    const QStringList failed = watcher_.addPaths(added);
    // Out of the kernel's watches (a great many team files): that folder is looked at instead, as on a share.
    if (!failed.isEmpty()) {
        const QString work = sources_.workDir;
        for (const QString& path : failed) {
            if (path.startsWith(work + QLatin1Char('/')) || path == work)
                workWatch_ = Watch::Looked;
            else
                gameWatch_ = Watch::Looked;
        }
        looks_.start();
    }
}

void MonitorFeed::Follow(unsigned changes) {
    if ((changes & kJournal) && snapshot_.journal.last)
        history_.SetGame(*snapshot_.journal.last);
    if ((changes & kMarket) && snapshot_.market.problem.isEmpty())
        history_.AddSample(snapshot_.taken, snapshot_.market.tables);
}

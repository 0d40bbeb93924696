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
#include <cerrno>

namespace {

// No wait of its own: the look comes as soon as the loop has taken in the notifications already there, so a
// burst of them makes one look, and those that come while it reads make the next. The streams merge what comes
// faster than they are sent (WebServer).
constexpr int kSoonMs = 0;
constexpr int kLookEveryMs = 500;            // a share's game files and journal
constexpr int kTeamsLookEveryMs = 5000;      // a share's team folder: its own time
constexpr int kTeamsFullLookEveryMs = 60000; // and each of its files now and then, should the time not tell
constexpr int kTickMs = 1000;
// More team files told of at once than this are read as the whole folder: one pass costs less than many lookups.
constexpr qsizetype kTeamsOneByOne = 1024;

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

MonitorFeed::MonitorFeed(Monitor::Sources sources, QObject* parent, First first)
    : QObject(parent), sources_(std::move(sources)),
      follower_(std::make_unique<JournalRead::Follower>(sources_.JournalPath())) {
    const Drives& drives = sources_.drives;
    gameWatch_ = OnNetwork(drives.Native(GameFacts::kResourceFolder)) ? Watch::Looked : Watch::Notified;
    workWatch_ = OnNetwork(sources_.workDir) ? Watch::Looked : Watch::Notified;
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &MonitorFeed::Watched);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &MonitorFeed::Watched);
    connect(&teamWatch_, &FolderWatch::FilesChanged, this, &MonitorFeed::TeamsTold);
    connect(&teamWatch_, &FolderWatch::WholeChanged, this, &MonitorFeed::TeamsLost);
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
    // A window made now shows the game at once, not at the first look; the team files, when its first frame does not
    // show them, at the next.
    const unsigned parts = first == First::Everything ? kAll : kAll & ~kTeams;
    Look(parts);
    changed_ = parts;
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
    teamWatch_.Stop();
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
    else if (path == drives.Native(GameFacts::kResourceFolder) || path == DriveFolder(drives)) {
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
            if (folder != teamFolder_ || lookCount_ % (kTeamsFullLookEveryMs / kLookEveryMs) == 0) {
                // Only the files whose size or time changed are read again, not the whole folder.
                QHash<QString, QByteArray> stamps;
                const QByteArray signature = LookAtTeams(sources_.drives, true, &stamps);
                QSet<QString> changed;
                for (auto at = stamps.cbegin(); at != stamps.cend() && changed.size() <= kTeamsOneByOne; ++at)
                    if (teamStamps_.value(at.key()) != at.value())
                        changed.insert(at.key());
                for (auto at = teamStamps_.cbegin(); at != teamStamps_.cend() && changed.size() <= kTeamsOneByOne; ++at)
                    if (!stamps.contains(at.key()))
                        changed.insert(at.key());
                if (changed.isEmpty())
                    teamFolder_ = folder;
                else if (changed.size() <= kTeamsOneByOne && !signatures_[3].isEmpty() && ReadTeamsAgain(changed)) {
                    teamStamps_ = std::move(stamps);
                    signatures_[3] = signature;
                    teamFolder_ = folder;
                    Look(parts, {}, kTeams);
                    return;
                } else
                    parts |= kTeams;
            }
        }
    }
    Look(parts);
}

void MonitorFeed::WatchTeams() {
    // Before the folder is read: a file written between the reading and the watch would go unseen.
    if (gameWatch_ != Watch::Notified || teamWatch_.Watching())
        return;
    const QString folder = sources_.drives.Native(GameFacts::kTeamFolder);
    if (teamWatch_.Watch(folder))
        return;
    // Out of the kernel's watches: the folder is looked at instead, as on a share. No folder (yet), or a link or a
    // file in its place, has nothing to watch: the resource folder's watch tells when that changes.
    if (errno == ENOSPC || errno == EMFILE) {
        gameWatch_ = Watch::Looked;
        looks_.start();
    }
}

void MonitorFeed::TeamsTold(const QList<QByteArray>& names) {
    if (names.size() > kTeamsOneByOne)
        teamsWhole_ = true;
    else
        for (const QByteArray& raw : names) {
            const QString name = QFile::decodeName(raw);
            // A name not in the system's encoding is read as the list reads it.
            if (QFile::encodeName(name) != raw)
                teamsWhole_ = true;
            teamsTouched_.insert(name);
        }
    pending_ |= kTeams;
    if (!soon_.isActive())
        soon_.start();
}

void MonitorFeed::TeamsLost() {
    // Events lost, or the folder replaced: every file is read again, whatever its size and time say.
    WatchTeams();
    teamsWhole_ = true;
    signatures_[3].clear();
    pending_ |= kTeams;
    if (!soon_.isActive())
        soon_.start();
}

bool MonitorFeed::ReadTeamsAgain(const QSet<QString>& names) {
    // The list is sorted by name as List sorts it: each file told of is found by halving, rewritten in place, and
    // those that came or went are merged in one pass, so that the cost grows with the list, never with its square.
    QList<TeamFile::Entry>& teams = snapshot_.teams;
    if (!snapshot_.teamsProblem.isEmpty())
        return false;
    const auto byName = [](const TeamFile::Entry& entry, const QString& name) { return entry.name < name; };
    const QDir team(sources_.drives.Native(GameFacts::kTeamFolder));
    std::vector<TeamFile::Entry> added;
    QSet<QString> removed;
    for (const QString& name : names) {
        const QString path = team.filePath(name);
        const FileLook look = Fs::Look(path);
        if (look.Exists())
            teamStamps_[name] = Stamp(path);
        else
            teamStamps_.remove(name);
        const bool regular = look.kind == FileKind::Regular;
        const auto at = std::lower_bound(teams.begin(), teams.end(), name, byName);
        const bool listed = at != teams.end() && at->name == name;
        if (listed && regular)
            *at = TeamFile::Read(sources_.drives, name);
        else if (listed)
            removed.insert(name);
        else if (regular)
            added.push_back(TeamFile::Read(sources_.drives, name));
    }
    if (added.empty() && removed.isEmpty())
        return true;
    std::sort(added.begin(), added.end(),
              [](const TeamFile::Entry& a, const TeamFile::Entry& b) { return a.name < b.name; });
    QList<TeamFile::Entry> merged;
    merged.reserve(teams.size() + static_cast<qsizetype>(added.size()));
    auto next = added.begin();
    for (TeamFile::Entry& entry : teams) {
        for (; next != added.end() && next->name < entry.name; ++next)
            merged.append(std::move(*next));
        if (!removed.contains(entry.name))
            merged.append(std::move(entry));
    }
    for (; next != added.end(); ++next)
        merged.append(std::move(*next));
    teams = std::move(merged);
    return true;
}

void MonitorFeed::Look(unsigned parts, const QSet<QString>& teamFiles, unsigned alreadyChanged) {
    // Only what changed is read again: a game at its pace changes one file or two at a time.
    if (parts & kJournal)
        consoleLive_ = JournalRead::HeldByLiveConsole(sources_.JournalPath());
    if (parts & kTeams) {
        WatchTeams();
        teamsLooked_ = true;
    }
    changed_ = alreadyChanged;
    // The kernel named the team files written: those are read again, even when their size and time stayed.
    if ((parts & kTeams) && !teamFiles.isEmpty() && !signatures_[3].isEmpty() && ReadTeamsAgain(teamFiles)) {
        parts &= ~kTeams;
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
    Rewatch();
    Follow(changed_);
    emit Changed();
}

void MonitorFeed::Rewatch() {
    // Every file that exists is watched itself (a folder tells only of files made and removed); a file made later
    // is told of by its folder, and watched from then on. A file replaced or removed leaves the watch by itself.
    // The team folder has its own watch.
    const Drives& drives = sources_.drives;
    QStringList wanted;
    if (gameWatch_ == Watch::Notified) {
        wanted << DriveFolder(drives);
        for (const QString& file : {GameFacts::kResourceFolder, GameFacts::kNewsBoardFile, GameFacts::kQuantityFile,
                                    GameFacts::kPriceFile, GameFacts::kElasticityFile})
            wanted << drives.Native(file);
        // Not before the teams are first read: on a folder of 100,000 files the kernel takes some 14 ms to set the
        // watch, which a first frame without the teams need not wait for. Their first reading sets it.
        if (teamsLooked_)
            WatchTeams();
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

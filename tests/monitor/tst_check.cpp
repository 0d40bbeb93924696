// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ConsoleSupport.h"

#include "exchange/TradeLedger.h"
#include "files/SlotFile.h"
#include "files/TeamFile.h"
#include "files/VariantStringRecord.h"
#include "journal/SqliteJournal.h"
#include "monitor/check/PreGameCheck.h"
#include "newgame/DemoGame.h"
#include "platform/DriveLock.h"
#include "platform/Settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Severity = CheckLine::Severity;

// Planted in slot files to stand for a damaged number. A comparison with NaN is false, so a plain
// test for "zero or less" would let it through. The check must test for a finite number as well.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Used with both signs, since the report words the two infinities differently. It also passes a
// test for "greater than zero", so as a quantity or price it must be caught as not finite.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Seventeen values, one for each slot from Money to kLastGood in file order. None is zero, so
// neither the starting quantities nor the teams registered from them draw the all-zero warnings in
// a clean game.
const std::vector<double> kStarting = {100000, 10, 20, 30, 40, 5, 6, 70, 8, 9, 100, 11, 12, 13, 14, 15, 16};

// The effective user id is what the system's permission checks go by. Helpers that rely on file
// modes ask this first, because a mode of 0 or 0444 does not hold root back.
bool Root() {
    return ::geteuid() == 0;
}

// System calls take bytes, not a QString. The returned array is a temporary that lives to the end
// of the full expression, so constData() may be passed straight into a call but must not be kept
// in a pointer.
QByteArray Name(const QString& path) {
    return QFile::encodeName(path);
}

// A clean demo game, laid out as the console's own demo, with two teams and the starting quantities set.
class Fixture {
public:
    // The initialiser reads game.work, which works because members are built in the order of their
    // declaration and `game` stands before `root`. Moving `root` above `game` would read an object
    // not yet built.
    Fixture() : root(QFileInfo(game.work).path()) {
        DemoGame::Create(root);
        // Written before the teams are registered, because registration hands out the quantities
        // found in this file. In the other order both teams would start with nothing, and the
        // clean report would carry warnings.
        WriteSlots(SlotFile::kStartingQuantitiesFile, SlotFile::kStartingBase, ResourceKind::Money, kLastGood,
                   kStarting);
        RegisterTeams();
        // A password set in the older form: a clean game has one, and a legacy record costs no digest.
        WriteVariantString(GameFacts::kAdminStoreFile, QStringLiteral("секрет"));
        settings = root + QStringLiteral("/console.ini");
        // Rows change `inputs` and leave this file alone, so the two may disagree. With AdminLogin
        // unset in `inputs` the file still says "admin", and the check is expected to report it
        // missing: the values come from `inputs`, the path from the file.
        WriteAll(settings, "[General]\nDriveZ=" + Name(game.z) + "\nDriveC=" + Name(game.c) + "\nAdminLogin=admin\n");
        // Filled by hand instead of through CheckInputsFromSettings, so a plant can set or clear
        // one value alone. The tests at the end of the class cover the way from a real settings
        // file to these inputs.
        inputs.settingsFile = settings;
        inputs.driveZ = game.z;
        inputs.driveC = game.c;
        inputs.adminLogin = QStringLiteral("admin");
        inputs.workDir = game.work;
    }
    // Puts permissions and mounts back before the members go. The members are then destroyed in
    // reverse order, `game` last, so its folders can be entered and written again by that time.
    ~Fixture() {
        // Last registered, first undone, so an action that depends on an earlier one is taken back
        // before it.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (*it)();
        // Let go after the undo actions: the row with a game being played closes its journal
        // there, and the lock that guards the journal should outlast the open database.
        lock.reset();
        // MNT_DETACH takes the mount out of the tree at once even if something in it is still
        // open, so a failed row cannot leave a busy mount behind. Reverse order removes a mount
        // laid over another one first.
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            ::umount2(Name(*it).constData(), MNT_DETACH);
        // Covers what MakeReadOnly and MakeUnreadable changed. Folders closed with mode 0 or 0666
        // are reopened through `undo` instead, which has already run, so the paths inside them
        // resolve here.
        for (const auto& [path, mode] : modes)
            ::chmod(Name(path).constData(), mode);
    }
    // A copy would run the same undo actions and unmount the same paths a second time when it
    // went.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Separate from the constructor because the row with a full shared drive mounts an empty file
    // system over drive z: and has to register both teams again on it.
    void RegisterTeams() {
        // Five bytes is the longest password a team file holds, so this team sits exactly at the
        // limit. The other one has three bytes and covers a record that is not filled.
        TeamFile::Register(game.drives, QStringLiteral("Альфа"), QStringLiteral("12345"));
        TeamFile::Register(game.drives, QStringLiteral("Бета"), QStringLiteral("777"));
    }

    // Takes a name in the game's Windows form, as the GameFacts constants give it, and returns the
    // real path under the folder that replaces the drive. Raw system calls need the latter.
    QString File(const QString& windowsPath) const { return game.File(windowsPath); }
    QString Team(const QString& name) const { return game.Team(name); }
    // The hook scripts are addressed by bare file name, for example ccc7.bat, and live in one
    // folder on the drive c: replacement.
    QString Hook(const QString& name) const { return game.c + QStringLiteral("/sobyt/") + name; }
    // For the files beside the journal: the password store, the starting quantities, the ledger
    // and the copy of the starting market. They belong to the console's own folder, not to a
    // drive.
    QString Work(const QString& name) const { return game.work + QLatin1Char('/') + name; }

    // Writes to `path` are refused by the system: a read-only bind mount for root, whom modes do not stop.
    bool MakeReadOnly(const QString& path) {
        // An ordinary account is stopped by the mode bits, so clearing them is enough and needs no
        // mount.
        if (!Root()) {
            struct stat info {};
            ::stat(Name(path).constData(), &info);
            // The old mode is stored before it changes, so the destructor can restore exactly
            // that. The mask 07777 drops the file type bits, which st_mode also carries and chmod
            // does not take.
            modes.emplace_back(path, info.st_mode & 07777);
            // The mask clears the three write bits and keeps the rest: 0755 becomes 0555 and 0644
            // becomes 0444. A folder stays listable and enterable, so the fault is the refused
            // write alone.
            return ::chmod(Name(path).constData(), info.st_mode & 07555) == 0;
        }
        // The mounts live in a namespace of this process alone; the support code makes it on its first mount.
        if (!MountSmallFileSystem(scratch.path(), 16))
            return false;
        ::umount2(Name(scratch.path()).constData(), MNT_DETACH);
        // Binding the path onto itself makes it a mount point of its own, whether it is a file or
        // a folder. Its flags can then be changed without touching the file system around it.
        if (::mount(Name(path).constData(), Name(path).constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        // Recorded between the two mount calls: if the remount below fails, the bind mount already
        // exists and still has to be taken away by the destructor.
        mounts << path;
        // Linux ignores MS_RDONLY in the call that creates a bind mount, so the read-only flag
        // needs this second call with MS_REMOUNT. Without it the path would stay writable and the
        // row would find no fault.
        return ::mount(nullptr, Name(path).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

    // A file the console's account cannot read; modes do not stop root.
    bool MakeUnreadable(const QString& path) {
        // Answering false tells faultFound that the fault could not be made, and it then runs the
        // row again under an account the modes do stop.
        if (Root())
            return false;
        // Restored to a plain 0644 whatever the file had before. It is used on files the fixture
        // itself made, for which that mode is good enough.
        modes.emplace_back(path, 0644);
        return ::chmod(Name(path).constData(), 0) == 0;
    }

    // A folder the console's account may neither list nor enter; modes do not stop root.
    bool MakeUnreachable(const QString& folder) {
        // Root would list the folder in spite of mode 0, so there is no fault to plant.
        if (Root())
            return false;
        // Registered before the chmod, so the folder is reopened even if a later step of the row
        // fails. It goes to `undo`, not `modes`, because a closed folder blocks the path of
        // everything below it and has to be opened first.
        undo.push_back([folder] { ::chmod(Name(folder).constData(), 0755); });
        return ::chmod(Name(folder).constData(), 0) == 0;
    }

    // A folder the console's account may write but not enter (0666): access(W_OK) alone passes it. Root enters
    // every folder.
    bool MakeUnenterable(const QString& folder) {
        // As with the other helpers built on modes, the row is handed over to an unprivileged run.
        if (Root())
            return false;
        undo.push_back([folder] { ::chmod(Name(folder).constData(), 0755); });
        // Read and write without execute: the permission to write is there, but no name inside the
        // folder can be resolved, so creating a file fails. The check has to ask for both rights
        // to notice.
        return ::chmod(Name(folder).constData(), 0666) == 0;
    }

    // A small file system over `folder`, which then holds nothing; false where mounting is not allowed.
    bool SmallFileSystem(const QString& folder) {
        // The old contents are hidden under the mount, not deleted, and come back once it is
        // detached. A row that needs one of those files must read it before this call and write it
        // again afterwards.
        if (!MountSmallFileSystem(folder, 64))
            return false;
        // Added only after the mount succeeded, so the destructor does not detach a folder that
        // was not mounted here.
        mounts << folder;
        return true;
    }

    // Stays the first member: the constructor derives the other paths from it, and being destroyed
    // last it outlives the scratch folder, the lock and the undo actions.
    TempGame game;
    // The parent of the working folder. Snapshots start here, so they also cover what rows put
    // beside the game's folders, such as the moved target of a link.
    QString root;
    QString settings;
    // What RunPreGameCheck is given. Plants that concern a setting change this object and leave
    // the disk as it is.
    CheckInputs inputs;
    // Empty except in the row that imitates a console at play. A pointer, because the lock file's
    // name is known only when the plant runs and the destructor must control when it is released.
    std::unique_ptr<QLockFile> lock;
    std::vector<std::function<void()>> undo; // run first when the fixture goes

private:
    // An empty folder used for the short-lived mount in MakeReadOnly, so that mount covers nothing
    // of the game.
    QTemporaryDir scratch;
    // Paths to detach in the destructor, in the order they were mounted.
    QStringList mounts;
    // Each path with the permission bits it is to get back.
    std::vector<std::pair<QString, mode_t>> modes;
};

using Plant = std::function<bool(Fixture&)>;

// Every entry under `folder` with its type, mode, size, times and contents (SHA-256) or link target.
void Walk(const QString& folder, const QString& relative, QStringList& out) {
    // Depth first: an entry's own line comes before the lines of what lies in it. readdir is used
    // so that hidden files, links without a target and FIFOs show up without any filter deciding
    // about them.
    DIR* dir = ::opendir(Name(folder).constData());
    // A folder closed by a plant is recorded as a line instead of failing, so both snapshots of
    // such a row still compare equal and the rest of the tree is still covered.
    if (!dir) {
        out << relative + QStringLiteral(" (not listable)");
        return;
    }
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Following these two would walk the same folder again without end, or leave the tree
        // upwards.
        if (name != "." && name != "..")
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    // readdir promises no order. Sorting makes two walks of an unchanged folder give identical
    // lists, which is what the comparison depends on.
    names.sort();
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QString rel = relative + QLatin1Char('/') + name;
        struct stat info {};
        // lstat describes a link itself, not its target. A dangling link is thus an ordinary entry
        // here, and replacing a link by its target would show as a change of type.
        if (::lstat(Name(path).constData(), &info) != 0) {
            out << rel + QStringLiteral(" (gone)");
            continue;
        }
        // Change time is included because a program can set the modification time back but not
        // that one. Access time is left out: reading a file may move it, and both the check and
        // this walk read files.
        QString line = QStringLiteral("%1 type %2 mode %3 size %4 mtime %5.%6 ctime %7.%8")
                           .arg(rel)
                           .arg(info.st_mode & S_IFMT, 0, 8)
                           .arg(info.st_mode & 07777, 0, 8)
                           .arg(info.st_size)
                           .arg(info.st_mtim.tv_sec)
                           .arg(info.st_mtim.tv_nsec)
                           .arg(info.st_ctim.tv_sec)
                           .arg(info.st_ctim.tv_nsec);
        // The two side files get a bare name instead of the line just built, because their size
        // and times may move between the snapshots while the name must not.
        if (name == SqliteJournal::kFileName + QStringLiteral("-shm") ||
            name == SqliteJournal::kFileName + QStringLiteral("-wal")) {
            // SQLite's side files of a journal in use, which its readers update too: the journal's, not the game's.
            // That they are there, and nothing more, is part of the picture.
            out << rel;
            continue;
        }
        // The contents are read for regular files alone. Opening a FIFO for reading would wait for
        // a writer that does not exist, and several rows plant one.
        if (S_ISREG(info.st_mode)) {
            QFile file(path);
            // The digest catches a change that left size and times alike. A file closed to this
            // account gives " unreadable" in both snapshots, so such a row compares the metadata
            // only.
            line += file.open(QIODevice::ReadOnly)
                        ? QStringLiteral(" sha256 ") +
                              QString::fromLatin1(
                                  QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                        : QStringLiteral(" unreadable");
        } else if (S_ISLNK(info.st_mode)) {
            // The target is written down, so a link redirected elsewhere would be noticed even if
            // the new file had the same contents.
            line += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
        }
        out << line;
        // Decided from the lstat result, so a link to a folder is not entered. That keeps the walk
        // finite in the row where a link points to the root of the file system.
        if (S_ISDIR(info.st_mode))
            Walk(path, rel, out);
    }
}

// Relative paths start empty, so entries read "/name". The root folder itself gets no line of its
// own; a file created in it is seen as an extra entry.
QStringList Snapshot(const QString& root) {
    QStringList out;
    Walk(root, QString(), out);
    return out;
}

// Used to print what a failed row expected in the form the report uses, so the two can be compared
// by eye. Ok falls under the default branch.
QString Prefix(Severity severity) {
    switch (severity) {
    case Severity::Error:
        return QStringLiteral("ОШИБКА: ");
    case Severity::Warning:
        return QStringLiteral("ВНИМАНИЕ: ");
    default:
        return QStringLiteral("В порядке: ");
    }
}

// Counts the lines of whichever severity is passed, warnings and good lines included, despite its
// name. The clean game test calls it once for errors and once for warnings.
int Errors(const std::vector<CheckLine>& lines, Severity severity) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const CheckLine& line) { return line.severity == severity; }));
}

// %R, %W, %Z and %C in an expected text stand for the game's folder, working directory and drives.
QString Expand(QString text, const Fixture& f) {
    // Takes the text by value and changes that copy, so the row's message keeps its placeholders.
    // faultFound needs that form again for its comparison with the clean report.
    return text.replace(QStringLiteral("%R"), f.root)
        .replace(QStringLiteral("%W"), f.game.work)
        .replace(QStringLiteral("%Z"), f.game.z)
        .replace(QStringLiteral("%C"), f.game.c);
}

bool Remove(const QString& path) {
    return QFile::remove(path);
}

// Whatever has the name is removed first, since mkfifo refuses an existing one. The result of the
// removal is ignored: some rows plant the FIFO under a name that was free, such as a third team.
bool Fifo(const QString& path) {
    QFile::remove(path);
    return ::mkfifo(Name(path).constData(), 0644) == 0;
}

// The same replacement for a folder. mkdir makes a single level, so the parent must exist, and it
// fails if a non-empty folder already holds the name.
bool Folder(const QString& path) {
    QFile::remove(path);
    return QDir().mkdir(path);
}

// The file moves beside the game's folders and a link to it takes its place.
bool Link(const Fixture& f, const QString& path) {
    // For rfefsf the moved file is root/linked-rfefsf. The path is absolute, so the link resolves
    // from any folder, and the contents behind it stay valid: what the check objects to is the
    // link alone.
    const QString moved = f.root + QStringLiteral("/linked-") + QFileInfo(path).fileName();
    return QFile::rename(path, moved) && QFile::link(moved, path);
}

// ReadWrite opens without emptying the file, so the bytes around the patch survive, which
// WriteOnly would not ensure. Writing beyond the end makes the file longer. A short write counts
// as a failed plant.
bool Patch(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    return file.write(bytes) == bytes.size();
}

// Overwrites one number and leaves its neighbours. The base tells the layouts apart: rows pass 1
// for the starting quantities and the market files, while a team file has its own base after the
// password record.
bool SetSlot(const QString& path, int base, ResourceKind r, double value) {
    return Patch(path, SlotFile::Offset(base, r), DoubleBytes(value));
}

// Cuts the file in place, so the bytes before the new end stay valid. A size one below the full
// one leaves just the last number incomplete.
bool Truncate(const QString& path, qint64 size) {
    return ::truncate(Name(path).constData(), size) == 0;
}

// Low byte first, as the records store it: 8 gives 08 00 and 6 gives 06 00. Rows use it for the
// two fields at the start of a team file, the type code at offset 0 and the length at offset 2.
QByteArray U16(quint16 value) {
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(value & 0xFF);
    bytes[1] = static_cast<char>(value >> 8);
    return bytes;
}

// A game played by the console's own run code with a journal, in the draw order that performs 5, 1, 2 and 3, then
// ended at event 3's hook; `whole` plays it to the end instead.
void PlayWithJournal(Fixture& f, bool whole) {
    // Declared before the console that holds a pointer to it, so it outlives that console. It is
    // closed on return, and the check afterwards reads a finished file, not one still in use.
    SqliteJournal journal(SqliteJournal::kFileName, {});
    TestConsole t(f.game, nullptr, nullptr, nullptr, &journal);
    // 28 and 29 lie outside the events 1 to 27 and perform nothing. The performed ones up to the
    // stop are 5, 1, 2 and 3, which is the "4 of 27" the rows expect.
    QList<int> order = {5, 28, 1, 29, 2, 3};
    // Supplies the remaining events so that a whole game can finish. The 5 drawn a second time
    // here adds no event, since it was already performed at the start.
    for (int n = 4; n <= 27; ++n)
        order << n;
    // The last argument is the event at whose hook the game ends. Events count from 1, so 0
    // matches none and the game runs to its end.
    PlayJournaledGame(t, order, QStringLiteral("0"), {whole ? 0 : 3});
}

// The market files' bytes as they stand, kept in the working folder as torvalen-new-game keeps them.
bool KeepStartingMarket(const Fixture& f) {
    // mkpath also succeeds when the folder is already there, so the copy can be renewed over an
    // existing one.
    if (!QDir().mkpath(f.Work(GameFacts::kStartMarketFolder)))
        return false;
    // The three files are named by their Windows paths, and NameOf keeps the last part. The copies
    // thus carry the same file names, by which the check pairs them with the originals.
    for (const QString& file : {GameFacts::kQuantityFile, GameFacts::kPriceFile, GameFacts::kElasticityFile})
        WriteAll(f.Work(GameFacts::kStartMarketFolder + QLatin1Char('/') + GameFacts::NameOf(file)),
                 ReadAll(f.File(file)));
    return true;
}

bool SetModified(const QString& path, qint64 seconds) {
    // The first value is the access time and the second the modification time; both get whole
    // seconds. Only the second matters to the rows, which compare a team file's age with the start
    // of a game.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, Name(path).constData(), times, 0) == 0;
}

// The exchange's ledger in the working folder with one trade of «Альфа» begun (5 of good 2 bought at 16), settled
// when `settled`.
bool PlantLedger(const Fixture& f, bool settled) {
    // Opened by absolute path in the working folder and closed when the function returns, so the
    // check meets a ledger at rest.
    TradeLedger ledger(f.Work(GameFacts::kExchangeLedgerFile));
    TradeLedger::Entry entry;
    entry.team = QStringLiteral("Альфа");
    entry.good = 2;
    entry.side = TradeRules::Side::Buy;
    entry.quantity = 5;
    entry.price = 16;
    // The figures are money, holding and stock, and they agree with the trade: 5 at 16 costs 80,
    // so 1000 falls to 920, the holding rises from 0 to 5 and the stock falls from 100 to 95.
    entry.before = {1000, 0, 100};
    entry.after = {920, 5, 95};
    // The identifier is kept because settling works on a single trade. Without that step the trade
    // stays open, which is the state a stopped exchange leaves.
    const qint64 id = ledger.Begin(entry);
    // The same entry is reused for the second trade, so price and the before and after figures
    // remain those of the first. The report names the team, side, quantity and good, and those
    // four are set anew.
    entry.team = QStringLiteral("Бета");
    entry.good = 16;
    entry.side = TradeRules::Side::Sell;
    entry.quantity = 1;
    const qint64 second = ledger.Begin(entry);
    if (settled) {
        // One trade ends done and the other undone. Both outcomes count as settled, so the
        // expected line says that no unfinished trade is left.
        ledger.Settle(id, TradeLedger::Settled::Done);
        ledger.Settle(second, TradeLedger::Settled::Undone);
    }
    return true;
}

// A database of another program at the ledger's name: a view called `trade` that claims an unsettled trade.
bool PlantLedgerOfAnotherProgram(const Fixture& f) {
    const QString name = QStringLiteral("planted-ledger");
    bool made = false;
    {
        // The inner block matters: the database handle and the query must be gone before
        // removeDatabase is called, or Qt complains that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(f.Work(GameFacts::kExchangeLedgerFile));
        made = db.open();
        QSqlQuery query(db);
        // The view offers one row with an outcome of NULL, which reads as an open trade. A check
        // that merely selected from `trade` would report it, so it has to look at what kind of
        // object the name stands for.
        made = made && query.exec(QStringLiteral("PRAGMA user_version=1")) &&
               query.exec(QStringLiteral("CREATE VIEW trade AS SELECT 1 AS id, 'x' AS team, 1 AS good, 'buy' AS side,"
                                         " 1 AS quantity, NULL AS price, NULL AS money_before, NULL AS money_after,"
                                         " NULL AS holding_before, NULL AS holding_after, NULL AS stock_before,"
                                         " NULL AS stock_after, NULL AS outcome"));
        db.close();
    }
    // Releases the connection name, so another call in the same process can add it again.
    QSqlDatabase::removeDatabase(name);
    return made;
}

// The journal's name is relative and resolves in the current folder, where PlayWithJournal made
// it. The object is a temporary, so the database is closed again when the statement ends.
bool Sql(const QString& statement) {
    return ScratchJournal(SqliteJournal::kFileName, ScratchJournal::Access::Write).Exec(statement);
}

} // namespace

// QTest columns store their values in a QVariant, and these two types need to be declared before
// addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(Plant)
Q_DECLARE_METATYPE(Severity)

class TestCheck : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. The C locale gives numbers a decimal
    // point, as in -168.75 and 5.5, whatever the machine's language.
    void init() { QLocale::setDefault(QLocale::c()); }
    void initTestCase() {
        // A clean game's report, with its paths put back as placeholders, to tell a fault's own message from it.
        QLocale::setDefault(QLocale::c());
        // A local object: the game is gone once its report has been kept, so each later test
        // starts from a fixture of its own.
        Fixture clean;
        // The root is put back last because the other three paths begin with it. Replaced first,
        // it would turn the working folder into "%R/..." and the later replacements would find
        // nothing.
        clean_ = CheckReport(RunPreGameCheck(clean.inputs))
                     .replace(clean.game.work, QStringLiteral("%W"))
                     .replace(clean.game.z, QStringLiteral("%Z"))
                     .replace(clean.game.c, QStringLiteral("%C"))
                     .replace(clean.root, QStringLiteral("%R"));
        // Guards the comparisons made later. If the placeholders had not been put back, a message
        // could be missing from the clean text simply because the paths differ, and that test
        // would prove nothing.
        QVERIFY(clean_.contains(QStringLiteral("%W/rfefsf содержит все 17 количеств")));
    }

    void cleanDemoGamePasses();
    // Qt Test calls the slot ending in _data first and then runs the slot of the same name once
    // for each row it added. The two names must therefore stay in step.
    void faultFound_data();
    void faultFound();
    void freeSpaceThresholds_data();
    void freeSpaceThresholds();
    void lockReach_data();
    void lockReach();
    void reportAndExitStatus();
    void inputsFromSettings();
    void teamNamesShownSafely();
    void manyTeamsSummarised();
    void settingsFifoNeverBlocks();
    void settingsLinesRefused_data();
    void settingsLinesRefused();
    void workDirNamedWithItsOrigin();
    void gameRunningOnTheDrive();

private:
    // Written once in initTestCase and only read afterwards. It holds placeholders where the real
    // paths were, so it can be searched for a row's message before expansion.
    QString clean_;
};

void TestCheck::cleanDemoGamePasses() {
    Fixture f;
    // Taken before the check and compared right after it: the check may look at everything but
    // must leave the tree as it was, times included.
    const QStringList before = Snapshot(f.root);
    const auto lines = RunPreGameCheck(f.inputs);
    QCOMPARE(Snapshot(f.root), before);

    const QString report = CheckReport(lines);
    // Status and severities are tested before the text, so a stray warning fails here with the
    // full report printed instead of a long text difference.
    QCOMPARE(CheckExitStatus(lines), 0);
    QVERIFY2(Errors(lines, Severity::Error) == 0 && Errors(lines, Severity::Warning) == 0, qPrintable(report));
    // The free space depends on the machine: only its form is fixed.
    QStringList shown = report.split(QLatin1Char('\n'));
    // The second group captures the path and the size is left open. The line must still be a good
    // one: with less free space than the warning threshold the machine itself would fail this
    // test.
    const QRegularExpression free(QStringLiteral("^В порядке: на файловой системе (рабочего каталога|общего диска z:) "
                                                 "(\\S+) свободно [0-9.]+ (МиБ|ГиБ)\\.$"));
    QStringList places;
    // Runs from the end because removeAt shifts the lines after the removed one. Prepending the
    // matches restores their order in the report.
    for (qsizetype i = shown.size() - 1; i >= 0; --i)
        if (const auto match = free.match(shown[i]); match.hasMatch()) {
            places.prepend(match.captured(2));
            shown.removeAt(i);
        }
    // Fixes both the number of these lines and their order, the working folder before drive z:.
    // That would otherwise be lost, since the lines were cut out of the compared text.
    QCOMPARE(places, (QStringList{f.game.work, f.game.z}));
    // So does the drive's file system, which says how far the game lock reaches (lockReach has the words).
    const QRegularExpression reach(QStringLiteral("^В порядке: общий диск z: (\\S+) лежит на .*файловой системе .+$"));
    // Matches a local disk, a network one and an unknown one alike, since their good lines all
    // contain this wording. The kind of disk under the temporary folder then does not matter.
    QStringList drives;
    for (qsizetype i = shown.size() - 1; i >= 0; --i)
        if (const auto match = reach.match(shown[i]); match.hasMatch()) {
            drives.prepend(match.captured(1));
            shown.removeAt(i);
        }
    // Exactly one such line is expected, and for drive z: alone.
    QCOMPARE(drives, QStringList{f.game.z});
    // What is left is compared as one text, so an added, missing or reordered line fails too. The
    // market line shows that the demo game already keeps a copy of its starting market.
    const QString expected = Expand(
        QStringLiteral(
            "В порядке: файл настроек %R/console.ini на месте.\n"
            "В порядке: каталог %Z, который заменяет диск z: (DriveZ), на месте.\n"
            "В порядке: каталог %C, который заменяет диск c: (DriveC), на месте.\n"
            "В порядке: логин администратора задан (AdminLogin).\n"
            "В порядке: проверяется рабочий каталог консоли %W.\n"
            "В порядке: консоль может писать в рабочий каталог %W, в папку %Z/resource и в папку команд "
            "%Z/resource/team.\n"
            "В порядке: пароль администратора задан (%W/pdadsdw).\n"
            "В порядке: файл стартовых количеств %W/rfefsf содержит все 17 количеств.\n"
            "В порядке: зарегистрировано команд: 2 («Альфа», «Бета»).\n"
            "В порядке: файлы всех команд читаются, и в каждом есть запись пароля.\n"
            "В порядке: доски новостей %Z/resource/news ещё нет: консоль создаст её, когда опубликует первый "
            "заголовок.\n"
            "В порядке: файлы биржи (количества, цены и эластичности цен) на месте, в каждом по 16 конечных чисел.\n"
            "В порядке: все 28 сценариев событий на месте (%C/sobyt).\n"
            "В порядке: прогон всех 27 событий на копии рынка в памяти прошёл: все количества и цены остаются "
            "положительными конечными числами.\n"
            "В порядке: журнала игр %W/journal.sqlite ещё нет: консоль заведёт его при первой игре.\n"
            "В порядке: рынок на общем диске — стартовый: файлы рынка совпадают с копией стартового рынка "
            "%W/start-market.\n"
            "Итог: ошибок и предупреждений нет. Игру можно начинать.\n"),
        f);
    // Removing the variable lines left the rest in order. The final empty piece of the split is
    // still there, so joining brings back the closing line break.
    QCOMPARE(shown.join(QLatin1Char('\n')), expected);
}

// A row is a plant that makes one fault, the severity and a piece of the line expected for it, and
// the exit status of the entire check. A warning alone leaves the status at 0.
void TestCheck::faultFound_data() {
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<Severity>("severity");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");
    const auto E = Severity::Error;
    const auto W = Severity::Warning;
    const auto O = Severity::Ok;
    // Taking the plant as a named type lets each lambda convert to std::function here. Streamed
    // directly, a lambda's own type would not match the column.
    const auto row = [](const char* name, Plant plant, Severity severity, const QString& message, int status) {
        QTest::newRow(name) << plant << severity << message << status;
    };

    // The settings and the drives.
    row(
        "settings file missing", [](Fixture& f) { return Remove(f.settings); }, E,
        QStringLiteral("нет файла настроек %R/console.ini. Создайте его и задайте в нём параметры DriveZ, DriveC, "
                       "AdminLogin и WorkDir (новую игру вместе с файлом настроек создаёт команда "
                       "torvalen-new-game)."),
        1);
    row(
        "settings file a folder", [](Fixture& f) { return Folder(f.settings); }, E,
        QStringLiteral("на месте файла настроек %R/console.ini — папка, а не обычный файл: консоль не станет его "
                       "читать и не запустится."),
        1);
    // The target does not exist, so a test that follows links would call the settings missing. The
    // expected text names the link and its target instead, which tells the administrator what to
    // repair.
    row(
        "settings file a dangling link",
        [](Fixture& f) { return Remove(f.settings) && QFile::link(f.root + QStringLiteral("/gone.ini"), f.settings); },
        E,
        QStringLiteral("на месте файла настроек %R/console.ini — ссылка на %R/gone.ini, которого нет: консоль не "
                       "найдёт настроек."),
        1);
    row(
        "settings file a FIFO", [](Fixture& f) { return Fifo(f.settings); }, E,
        QStringLiteral("на месте файла настроек %R/console.ini — именованный канал, а не обычный файл"), 1);
    // reset() returns nothing, so the comma supplies the true that a plant must return. An absent
    // optional stands for a key that is not in the file.
    row(
        "AdminLogin unset", [](Fixture& f) { return f.inputs.adminLogin.reset(), true; }, E,
        QStringLiteral("в файле настроек %R/console.ini не задан параметр AdminLogin (логин администратора): консоль "
                       "никого не пустит в меню. Задайте его, например AdminLogin=admin."),
        1);
    // Here the key is present with an empty value. It must end in the same message as an absent
    // one, although the optional does hold something.
    row(
        "AdminLogin empty", [](Fixture& f) { return f.inputs.adminLogin = QString(), true; }, E,
        QStringLiteral("не задан параметр AdminLogin"), 1);
    row(
        "WorkDir refused",
        [](Fixture& f) {
            // The problem begins with a capital letter and the expected line with a small one: the
            // check lowers the first letter to put the text behind its severity prefix.
            f.inputs.workDirProblem = QStringLiteral("Параметр WorkDir в файле настроек задаёт относительный путь.");
            return true;
        },
        E, QStringLiteral("параметр WorkDir в файле настроек задаёт относительный путь."), 1);
    row(
        "DriveZ unset", [](Fixture& f) { return f.inputs.driveZ.reset(), true; }, E,
        QStringLiteral("в файле настроек %R/console.ini не задан параметр DriveZ. Укажите в нём каталог, который "
                       "заменяет диск z:."),
        1);
    row(
        "DriveC empty", [](Fixture& f) { return f.inputs.driveC = QString(), true; }, E,
        QStringLiteral("не задан параметр DriveC"), 1);
    // The value is absent and a problem explains why. The explanation should be reported, not the
    // message for an unset parameter, which inputsFromSettings tests as well.
    row(
        "DriveZ a list",
        [](Fixture& f) {
            f.inputs.driveZ.reset();
            f.inputs.driveZProblem = QStringLiteral("Значение параметра DriveZ в файле настроек содержит запятую.");
            return true;
        },
        E, QStringLiteral("значение параметра DriveZ в файле настроек содержит запятую."), 1);
    // The path exists in the inputs only; the real drive folder stays where it is. What is
    // reported is thus the setting and not a damaged game.
    row(
        "drive z: folder missing",
        [](Fixture& f) { return f.inputs.driveZ = f.root + QStringLiteral("/nowhere"), true; }, E,
        QStringLiteral("нет каталога %R/nowhere, который по параметру DriveZ заменяет диск z:. Создайте каталог или "
                       "исправьте параметр DriveZ в файле настроек %R/console.ini."),
        1);
    row(
        "drive c: folder missing",
        [](Fixture& f) { return f.inputs.driveC = f.root + QStringLiteral("/nowhere"), true; }, E,
        QStringLiteral("нет каталога %R/nowhere, который по параметру DriveC заменяет диск c:."), 1);
    // The settings file serves as an existing regular file. It tests that the check asks for a
    // folder, not merely for something that exists.
    row(
        "drive z: a file", [](Fixture& f) { return f.inputs.driveZ = f.settings, true; }, E,
        QStringLiteral("по параметру DriveZ диск z: заменяет %R/console.ini, но это обычный файл, а не каталог. "
                       "Исправьте параметр DriveZ в файле настроек %R/console.ini."),
        1);
    // The root exists and is a folder, so the plain tests pass it. It needs a refusal of its own,
    // and the snapshot afterwards covers the fixture's tree only.
    row(
        "drive z: the root", [](Fixture& f) { return f.inputs.driveZ = QStringLiteral("/"), true; }, E,
        QStringLiteral(
            "по параметру DriveZ диск z: заменяет / — корень файловой системы: консоль создала бы папку игры "
            "/resource, а общим диском станций стал бы весь компьютер. Укажите в параметре DriveZ в файле "
            "настроек %R/console.ini папку общего диска."),
        1);
    // The path has to be resolved before it is compared with the root. The message still shows the
    // path as it was set, which is what the administrator will look for.
    row(
        "drive z: a link to the root",
        [](Fixture& f) {
            f.inputs.driveZ = f.root + QStringLiteral("/top");
            return QFile::link(QStringLiteral("/"), *f.inputs.driveZ);
        },
        E, QStringLiteral("по параметру DriveZ диск z: заменяет %R/top — корень файловой системы"), 1);
    // The first of three rows where drive z: and the working folder are one directory. Here the
    // two paths are equal as text, the simplest case.
    row(
        "drive z: the working directory", [](Fixture& f) { return f.inputs.driveZ = f.game.work, true; }, E,
        QStringLiteral(
            "рабочий каталог консоли %W — тот же каталог, что заменяет диск z: (параметр DriveZ, %W): каждая "
            "станция увидела бы на общем диске пароль администратора pdadsdw, стартовые количества rfefsf и "
            "журнал игр. Укажите рабочий каталог вне общего диска."),
        1);
    // For a folder named work this gives ".../work/../work": a different text for the same
    // directory, so comparing the strings is not enough.
    row(
        "drive z: the working directory by another name",
        [](Fixture& f) {
            f.inputs.driveZ = f.game.work + QStringLiteral("/../") + QFileInfo(f.game.work).fileName();
            return true;
        },
        E, QStringLiteral("рабочий каталог консоли %W — тот же каталог, что заменяет диск z: (параметр DriveZ, %W/../"),
        1);
    // A link has a path with nothing in common with the working folder. Together with the row
    // above, it requires the comparison to be made on the directories themselves.
    row(
        "drive z: the working directory through a link",
        [](Fixture& f) {
            f.inputs.driveZ = f.root + QStringLiteral("/share");
            return QFile::link(f.game.work, *f.inputs.driveZ);
        },
        E,
        QStringLiteral("рабочий каталог консоли %W — тот же каталог, что заменяет диск z: (параметр DriveZ, "
                       "%R/share)"),
        1);
    row(
        "working directory missing",
        [](Fixture& f) { return f.inputs.workDir = f.root + QStringLiteral("/elsewhere"), true; }, E,
        QStringLiteral("нет рабочего каталога %R/elsewhere"), 1);
    // Moved out of the drive to root/r, not deleted, so one rename takes away the teams and the
    // market together.
    row(
        "resource folder missing",
        [](Fixture& f) { return QDir().rename(f.game.z + QStringLiteral("/resource"), f.root + QStringLiteral("/r")); },
        E,
        QStringLiteral("нет папки %Z/resource. Создайте её: в ней должны быть папка команд team и три файла биржи "
                       "rfefsfbir, rfefsfcen и rfefsfel, а доску новостей news консоль создаст сама. Всё это создаёт "
                       "torvalen-new-game --drive-z."),
        1);
    // The folder behind the link is complete and usable. The link as such is the fault, because
    // the console does not follow links inside the game's folders.
    row(
        "resource folder a link", [](Fixture& f) { return Link(f, f.game.z + QStringLiteral("/resource")); }, E,
        QStringLiteral("папка %Z/resource — символическая ссылка: консоль не проходит по ссылкам внутри папок игры."),
        1);

    // The folders the console writes.
    row(
        "working directory read-only", [](Fixture& f) { return f.MakeReadOnly(f.game.work); }, E,
        QStringLiteral("консоль не может писать в рабочий каталог %W: "), 1);
    // The folder passes a bare test for write permission here, yet no file can be created in it.
    // The same message is expected as for a read-only folder.
    row(
        "working directory not enterable", [](Fixture& f) { return f.MakeUnenterable(f.game.work); }, E,
        QStringLiteral("консоль не может писать в рабочий каталог %W: "), 1);
    // The text stops at the colon because the system's reason follows, and that differs: a
    // read-only file system under root's mount, a denied permission where modes are used.
    row(
        "resource folder read-only", [](Fixture& f) { return f.MakeReadOnly(f.game.z + QStringLiteral("/resource")); },
        E, QStringLiteral("консоль не может писать в папку %Z/resource: "), 1);
    row(
        "team folder read-only", [](Fixture& f) { return f.MakeReadOnly(f.File(GameFacts::kTeamFolder)); }, E,
        QStringLiteral("консоль не может писать в папку команд %Z/resource/team: "), 1);

    // rfefsf.
    row(
        "rfefsf missing", [](Fixture& f) { return Remove(f.Work(GameFacts::kStartingQuantitiesFile)); }, W,
        QStringLiteral("нет файла стартовых количеств rfefsf в рабочем каталоге %W: команды, зарегистрированные "
                       "сейчас, не получат ни денег, ни товаров. Задайте количества в окне «Установка первоначального "
                       "количества ресурсов» и нажмите «Установить»."),
        0);
    // The plant writes through the bare file name, relative to the current folder, and the message
    // expects it in the working folder. Seventeen zeros are readable numbers, so this is a warning
    // and the game may start.
    row(
        "rfefsf all zero",
        [](Fixture&) {
            return WriteSlots(GameFacts::kStartingQuantitiesFile, 1, ResourceKind::Money, kLastGood,
                              std::vector<double>(17, 0.0)),
                   true;
        },
        W,
        QStringLiteral("в файле стартовых количеств %W/rfefsf все 17 количеств — нули: команды, зарегистрированные "
                       "сейчас, не получат ни денег, ни товаров."),
        0);
    // One byte less than the 152 needed: the closest case to a good file. The last number is
    // incomplete while those before it are intact.
    row(
        "rfefsf short", [](Fixture& f) { return Truncate(f.Work(GameFacts::kStartingQuantitiesFile), 151); }, E,
        QStringLiteral("файл стартовых количеств %W/rfefsf короче, чем нужно: в нём 151 байт вместо 152, и записаны не "
                       "все 17 количеств."),
        1);
    // A single bad value, so the singular wording is expected with the resource's name and the
    // value in brackets.
    row(
        "rfefsf NaN",
        [](Fixture& f) {
            return SetSlot(f.Work(GameFacts::kStartingQuantitiesFile), 1, ResourceKind::MotorVehicles, kNaN);
        },
        E,
        QStringLiteral("в файле стартовых количеств %W/rfefsf не конечным числом записано количество ресурса: "
                       "«Автотранспорт» (NaN)."),
        1);
    // Two bad values switch the message to the plural. They are listed in slot order, Money before
    // Rubber, and the sign of an infinity is put into words.
    row(
        "rfefsf infinities",
        [](Fixture& f) {
            return SetSlot(f.Work(GameFacts::kStartingQuantitiesFile), 1, ResourceKind::Money, kInf) &&
                   SetSlot(f.Work(GameFacts::kStartingQuantitiesFile), 1, ResourceKind::Rubber, -kInf);
        },
        E,
        QStringLiteral("не конечным числом записаны количества ресурсов: «Деньги» (бесконечность), «Каучук» (минус "
                       "бесконечность)."),
        1);
    row(
        "rfefsf a link", [](Fixture& f) { return Link(f, f.Work(GameFacts::kStartingQuantitiesFile)); }, E,
        QStringLiteral(
            "на месте файла стартовых количеств %W/rfefsf — символическая ссылка, а не обычный файл: консоль "
            "не проходит по символическим ссылкам в папках игры. Удалите её и задайте количества"),
        1);
    row(
        "rfefsf a folder", [](Fixture& f) { return Folder(f.Work(GameFacts::kStartingQuantitiesFile)); }, E,
        QStringLiteral("на месте файла стартовых количеств %W/rfefsf — папка, а не обычный файл: консоль открывает "
                       "только обычные файлы."),
        1);
    // Reading a FIFO without a writer would hang the check, so its type has to be found out before
    // it is opened.
    row(
        "rfefsf a FIFO", [](Fixture& f) { return Fifo(f.Work(GameFacts::kStartingQuantitiesFile)); }, E,
        QStringLiteral("на месте файла стартовых количеств %W/rfefsf — именованный канал, а не обычный файл"), 1);
    // 13 is the error number for a denied permission on Linux. The system's own wording comes
    // after the colon and is left out of the comparison.
    row(
        "rfefsf unreadable", [](Fixture& f) { return f.MakeUnreadable(f.Work(GameFacts::kStartingQuantitiesFile)); }, E,
        QStringLiteral("файл стартовых количеств %W/rfefsf не читается: 13: "), 1);

    // The teams.
    row(
        "team folder missing", [](Fixture& f) { return QDir(f.File(GameFacts::kTeamFolder)).removeRecursively(); }, E,
        QStringLiteral("нет папки команд %Z/resource/team. Создайте её и зарегистрируйте команды в окне «Регистрация "
                       "команд»."),
        1);
    row(
        "team folder a link", [](Fixture& f) { return Link(f, f.File(GameFacts::kTeamFolder)); }, E,
        QStringLiteral("папка команд %Z/resource/team — символическая ссылка"), 1);
    // The folder has to go first, since a copy cannot take the name of an existing one. Any
    // regular file would do, and the settings file is at hand.
    row(
        "team folder a file",
        [](Fixture& f) {
            return QDir(f.File(GameFacts::kTeamFolder)).removeRecursively() &&
                   QFile::copy(f.settings, f.File(GameFacts::kTeamFolder));
        },
        E,
        QStringLiteral("на месте папки команд %Z/resource/team — обычный файл, а не папка. Удалите его и создайте "
                       "вместо него папку. Затем зарегистрируйте команды в окне «Регистрация команд»."),
        1);
    // The folder itself can still be examined from its parent; what fails is listing it. Hence the
    // message says that it cannot be read.
    row(
        "team folder unlisted", [](Fixture& f) { return f.MakeUnreachable(f.File(GameFacts::kTeamFolder)); }, E,
        QStringLiteral("папка команд %Z/resource/team не читается: 13: "), 1);
    // With the parent closed even the type of the team folder cannot be asked for. The expected
    // wording is therefore "not accessible" and differs from the row above.
    row(
        "resource folder closed", [](Fixture& f) { return f.MakeUnreachable(f.game.z + QStringLiteral("/resource")); },
        E, QStringLiteral("папка команд %Z/resource/team недоступна: 13: "), 1);
    // An existing but empty folder must not be taken for a good one: with both files gone the
    // check has nothing to play with and the status is 1.
    row(
        "no team",
        [](Fixture& f) { return Remove(f.Team(QStringLiteral("Альфа"))) && Remove(f.Team(QStringLiteral("Бета"))); }, E,
        QStringLiteral("не зарегистрировано ни одной команды: в папке команд %Z/resource/team нет ни одного файла "
                       "команды. Зарегистрируйте команды в окне «Регистрация команд»."),
        1);
    // One byte short of the 161 that a team file has. Only this file is damaged, and one bad team
    // is enough to make the status 1.
    row(
        "team file short", [](Fixture& f) { return Truncate(f.Team(QStringLiteral("Альфа")), 160); }, E,
        QStringLiteral("файл команды «Альфа» (%Z/resource/team/Альфа) короче, чем нужно: в нём 160 байт вместо 161. "
                       "Зарегистрируйте команду заново в окне «Регистрация команд»."),
        1);
    // Two zero bytes at offset 0 replace the type code 8 of a string record. The length of the
    // file stays right, so the fault is found by reading the record.
    row(
        "team file empty record", [](Fixture& f) { return Patch(f.Team(QStringLiteral("Бета")), 0, U16(0)); }, E,
        QStringLiteral("в начале файла команды «Бета» (%Z/resource/team/Бета) нет записи пароля: код типа 0 вместо 8."),
        1);
    // Code 3 instead of 8, again with a file of the right size. The number found is repeated in
    // the message and not assumed to be zero.
    row(
        "team file other type code", [](Fixture& f) { return Patch(f.Team(QStringLiteral("Альфа")), 0, U16(3)); }, E,
        QStringLiteral("нет записи пароля: код типа 3 вместо 8."), 1);
    // Bytes 2 and 3 hold the password's length. With 6 in place of 5 the text would reach one byte
    // into the quantities behind it, so the file is refused though its type code is right.
    row(
        "team password too long", [](Fixture& f) { return Patch(f.Team(QStringLiteral("Альфа")), 2, U16(6)); }, E,
        QStringLiteral("запись пароля в файле команды «Альфа» (%Z/resource/team/Альфа) длиной 6 байт заходит на "
                       "стартовые количества: пароль не может быть длиннее 5 байт."),
        1);
    // A third name is used, so the two good teams remain and the error can only come from the
    // FIFO. The check has to classify an entry before it opens it.
    row(
        "team file a FIFO", [](Fixture& f) { return Fifo(f.Team(QStringLiteral("Гамма"))); }, E,
        QStringLiteral(
            "на месте файла команды «Гамма» (%Z/resource/team/Гамма) — именованный канал, а не обычный файл: "
            "консоль открывает только обычные файлы. Удалите его и зарегистрируйте команду заново"),
        1);
    row(
        "team file a link", [](Fixture& f) { return Link(f, f.Team(QStringLiteral("Бета"))); }, E,
        QStringLiteral("на месте файла команды «Бета» (%Z/resource/team/Бета) — символическая ссылка"), 1);
    row(
        "team file a folder", [](Fixture& f) { return Folder(f.Team(QStringLiteral("Дельта"))); }, E,
        QStringLiteral("на месте файла команды «Дельта» (%Z/resource/team/Дельта) — папка"), 1);
    row(
        "team file unreadable", [](Fixture& f) { return f.MakeUnreadable(f.Team(QStringLiteral("Альфа"))); }, E,
        QStringLiteral("файл команды «Альфа» (%Z/resource/team/Альфа) не читается"), 1);

    // All seventeen amounts of one team are zero while the other keeps its own. Registration
    // before the quantities were set gives this result, so it is a warning and leaves the status
    // at 0.
    row(
        "team without money or goods",
        [](Fixture& f) {
            return WriteSlots(f.Team(QStringLiteral("Бета")), SlotFile::kTeamBase, ResourceKind::Money, kLastGood,
                              std::vector<double>(17, 0.0)),
                   true;
        },
        W,
        QStringLiteral("команда «Бета» (%Z/resource/team/Бета) зарегистрирована без денег и товаров: все 17 количеств "
                       "в её файле — нули. Задайте стартовые количества и зарегистрируйте команду заново."),
        0);
    // Any pupil could trade for it at the classroom exchange.
    row(
        "team with an empty password",
        [](Fixture& f) { return TeamFile::Register(f.game.drives, QStringLiteral("Бета"), QString()), true; }, W,
        QStringLiteral("у команды «Бета» (%Z/resource/team/Бета) пустой пароль: за неё мог бы торговать любой ученик, "
                       "поэтому биржа класса её не пустит. Зарегистрируйте команду заново с паролем в окне "
                       "«Регистрация команд»."),
        0);
    // The hard link gives a third valid team file whose name cannot be produced through a QString.
    // It counts as a team, and its name is decoded with a note on the encoding.
    row(
        "team named in Windows-1251",
        [](Fixture& f) {
            // «Гамма» as another program of the game would write it: not a name in the system's UTF-8.
            const QByteArray name = f.game.File(GameFacts::kTeamFolder).toUtf8() + "/\xC3\xE0\xEC\xEC\xE0";
            // The second byte, 0xE0, cannot follow 0xC3 in UTF-8, so the name is invalid there. A
            // hard link is used because a symbolic one would be refused for what it is.
            return ::link(Name(f.Team(QStringLiteral("Альфа"))).constData(), name.constData()) == 0;
        },
        O, QStringLiteral("зарегистрировано команд: 3 («Альфа», «Бета», «Гамма [имя в кодировке Windows-1251]»)."), 0);
    row(
        "team named in Windows-1251 too short",
        [](Fixture& f) {
            // The path in brackets is the file's own, without the note on its name.
            const QByteArray name = f.game.File(GameFacts::kTeamFolder).toUtf8() + "/\xC3\xE0\xEC\xEC\xE0";
            // Created with a raw call because the file name is a string of bytes that no QString
            // stands for. O_EXCL makes sure that the file is new.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            const bool written = fd >= 0 && ::write(fd, "short", 5) == 5;
            // close comes first in the expression so that it runs whether or not the write
            // succeeded. If the file could not be opened, close fails on -1 and the plant reports
            // failure.
            return ::close(fd) == 0 && written;
        },
        E,
        QStringLiteral("файл команды «Гамма [имя в кодировке Windows-1251]» (%Z/resource/team/Гамма) короче, чем "
                       "нужно"),
        1);

    // The administrator's password store.
    row(
        "no password store", [](Fixture& f) { return Remove(f.Work(GameFacts::kAdminStoreFile)); }, W,
        QStringLiteral(
            "пароль администратора не задан (файла %W/pdadsdw нет): консоль пускает в меню с пустым паролем. "
            "Задайте пароль кнопкой «Изменить» в окне входа консоли."),
        0);
    // A store of zero bytes means an empty password, not a damaged file, so the result is a
    // warning.
    row(
        "password store empty", [](Fixture& f) { return WriteAll(f.Work(GameFacts::kAdminStoreFile), {}), true; }, W,
        QStringLiteral("пароль администратора не задан (в файле %W/pdadsdw пустой пароль)"), 0);
    // A well-formed record: type 8, then length 0. The size 4 is passed explicitly because the
    // array would otherwise end at its first zero byte.
    row(
        "password store holds the empty password",
        [](Fixture& f) {
            return WriteAll(f.Work(GameFacts::kAdminStoreFile), QByteArray("\x08\x00\x00\x00", 4)), true;
        },
        W, QStringLiteral("пароль администратора не задан (в файле %W/pdadsdw пустой пароль)"), 0);
    // Type code 7 where 8 belongs, then seven letters: nine bytes in total, given explicitly
    // because the second is zero. Unlike an absent store this locks everyone out, hence an error.
    row(
        "password store damaged",
        [](Fixture& f) { return WriteAll(f.Work(GameFacts::kAdminStoreFile), QByteArray("\x07\x00garbage", 9)), true; },
        E,
        QStringLiteral(
            "файл пароля администратора %W/pdadsdw повреждён: консоль не примет ни одного пароля. Восстановите "
            "его из резервной копии или удалите и задайте пароль заново кнопкой «Изменить» в окне входа."),
        1);
    // The cost field m counts KiB, so the record asks for close to a tebibyte of memory. The check
    // must judge it by its parameters, as computing the digest is out of the question.
    row(
        "password digest the console refuses",
        [](Fixture& f) {
            // The digest tag with a record of too high a cost: the console never computes it.
            const QByteArray record = "2A$argon2id$v=19$m=999999999,t=3,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                                      "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g" +
                                      QByteArray(1, '\0');
            // The zero byte was appended as an array of one, since adding the literal "\0" would
            // add nothing.
            return WriteAll(f.Work(GameFacts::kAdminStoreFile), record), true;
        },
        E, QStringLiteral("файл пароля администратора %W/pdadsdw повреждён"), 1);
    row(
        "password store a FIFO", [](Fixture& f) { return Fifo(f.Work(GameFacts::kAdminStoreFile)); }, E,
        QStringLiteral("на месте файла пароля администратора %W/pdadsdw — именованный канал, а не обычный файл"), 1);
    row(
        "password store a link", [](Fixture& f) { return Link(f, f.Work(GameFacts::kAdminStoreFile)); }, E,
        QStringLiteral("на месте файла пароля администратора %W/pdadsdw — символическая ссылка, а не обычный файл"), 1);
    row(
        "password store a folder", [](Fixture& f) { return Folder(f.Work(GameFacts::kAdminStoreFile)); }, E,
        QStringLiteral("на месте файла пароля администратора %W/pdadsdw — папка"), 1);
    row(
        "password store unreadable", [](Fixture& f) { return f.MakeUnreadable(f.Work(GameFacts::kAdminStoreFile)); }, E,
        QStringLiteral("файл пароля администратора %W/pdadsdw не читается"), 1);

    // The news board and the market.
    row(
        "news board there",
        [](Fixture& f) { return WriteAll(f.File(GameFacts::kNewsBoardFile), QByteArray(4500, '\0')), true; }, O,
        QStringLiteral("доска новостей %Z/resource/news на месте."), 0);
    // A clean game has no board, and that is fine because the console makes one. A folder under
    // the name would prevent this, so it is an error although a missing file is not.
    row(
        "news board a folder", [](Fixture& f) { return Folder(f.File(GameFacts::kNewsBoardFile)); }, E,
        QStringLiteral("на месте доски новостей %Z/resource/news — папка, а не обычный файл: консоль открывает только "
                       "обычные файлы. Удалите её, и консоль создаст доску сама, когда опубликует первый заголовок."),
        1);
    // The board is written first because the clean game has none and Link needs a file to move.
    row(
        "news board a link",
        [](Fixture& f) {
            WriteAll(f.File(GameFacts::kNewsBoardFile), QByteArray(4500, '\0'));
            return Link(f, f.File(GameFacts::kNewsBoardFile));
        },
        E, QStringLiteral("на месте доски новостей %Z/resource/news — символическая ссылка, а не обычный файл"), 1);
    row(
        "news board a FIFO", [](Fixture& f) { return Fifo(f.File(GameFacts::kNewsBoardFile)); }, E,
        QStringLiteral("на месте доски новостей %Z/resource/news — именованный канал"), 1);
    // Again the file must exist before it can be protected. Missing, it would be reported as a
    // board still to be created, not as one that refuses writing.
    row(
        "news board read-only",
        [](Fixture& f) {
            WriteAll(f.File(GameFacts::kNewsBoardFile), QByteArray(4500, '\0'));
            return f.MakeReadOnly(f.File(GameFacts::kNewsBoardFile));
        },
        E, QStringLiteral("консоль не может писать в доску новостей %Z/resource/news: "), 1);
    row(
        "quantities missing", [](Fixture& f) { return Remove(f.File(GameFacts::kQuantityFile)); }, E,
        QStringLiteral("нет файла количеств биржи %Z/resource/rfefsfbir. Консоль создала бы пустой файл и прочла бы в "
                       "нём нули, а это испортит рынок: восстановите файл до начала игры (в полной игре его ведут "
                       "программы биржи; для игры без них стартовый рынок записывает torvalen-new-game --drive-z)."),
        1);
    row(
        "prices a link", [](Fixture& f) { return Link(f, f.File(GameFacts::kPriceFile)); }, E,
        QStringLiteral("на месте файла цен биржи %Z/resource/rfefsfcen — символическая ссылка, а не обычный файл"), 1);
    row(
        "prices a folder", [](Fixture& f) { return Folder(f.File(GameFacts::kPriceFile)); }, E,
        QStringLiteral("на месте файла цен биржи %Z/resource/rfefsfcen — папка"), 1);
    row(
        "elasticities a FIFO", [](Fixture& f) { return Fifo(f.File(GameFacts::kElasticityFile)); }, E,
        QStringLiteral("на месте файла эластичностей цен %Z/resource/rfefsfel — именованный канал"), 1);
    // The last of the 152 bytes is gone. The console would take the incomplete number for zero
    // instead of failing, so the file's size has to be checked beforehand.
    row(
        "prices short", [](Fixture& f) { return Truncate(f.File(GameFacts::kPriceFile), 151); }, E,
        QStringLiteral("файл цен биржи %Z/resource/rfefsfcen короче, чем нужно: в нём 151 байт вместо 152, и значения "
                       "последних товаров консоль прочла бы как нули."),
        1);
    // The value is in one slot only, and the message names the good as well as the file, so the
    // singular wording is tested here too.
    row(
        "elasticity NaN",
        [](Fixture& f) { return SetSlot(f.File(GameFacts::kElasticityFile), 1, ResourceKind::PreciousMetals, kNaN); },
        E,
        QStringLiteral("в файле эластичностей цен %Z/resource/rfefsfel не конечным числом записана эластичность цены "
                       "товара: «Драг. металлы» (NaN)."),
        1);
    row(
        "quantity infinite",
        [](Fixture& f) { return SetSlot(f.File(GameFacts::kQuantityFile), 1, ResourceKind::Rubber, kInf); }, E,
        QStringLiteral("в файле количеств биржи %Z/resource/rfefsfbir не конечным числом записано количество товара: "
                       "«Каучук» (бесконечность)."),
        1);
    // Reported as unreadable and not as short or missing: the file's name and size can still be
    // seen, only its contents cannot.
    row(
        "prices unreadable", [](Fixture& f) { return f.MakeUnreadable(f.File(GameFacts::kPriceFile)); }, E,
        QStringLiteral("файл цен биржи %Z/resource/rfefsfcen не читается: 13: "), 1);
    // A link without a target looks like a missing file to a test that follows links. The message
    // must say what is there, because the link has to be removed before the file can be restored.
    row(
        "quantities a dangling link",
        [](Fixture& f) {
            return Remove(f.File(GameFacts::kQuantityFile)) &&
                   QFile::link(f.root + QStringLiteral("/gone"), f.File(GameFacts::kQuantityFile));
        },
        E,
        QStringLiteral("на месте файла количеств биржи %Z/resource/rfefsfbir — символическая ссылка, а не обычный "
                       "файл: консоль не проходит по символическим ссылкам в папках игры. Удалите её и восстановите "
                       "файл до начала игры."),
        1);
    row(
        "prices read-only", [](Fixture& f) { return f.MakeReadOnly(f.File(GameFacts::kPriceFile)); }, E,
        QStringLiteral("консоль не может писать в файл цен биржи %Z/resource/rfefsfcen: "), 1);
    // The row looks for a warning, yet the status is 1: the missing elasticity file is an error on
    // a line of its own. Playing the events on an incomplete market would only add misleading
    // faults.
    row(
        "faulty market skips the rehearsal", [](Fixture& f) { return Remove(f.File(GameFacts::kElasticityFile)); }, W,
        QStringLiteral("прогон игры на копии рынка не выполнен: сначала исправьте файлы биржи."), 1);

    // The hook scripts.
    row(
        "hook missing", [](Fixture& f) { return Remove(f.Hook(QStringLiteral("ccc7.bat"))); }, E,
        QStringLiteral("нет сценария c:\\sobyt\\ccc7.bat (%C/sobyt/ccc7.bat): консоль остановила бы на нём игру. "
                       "Положите сценарий на место (он может ничего не делать)."),
        1);
    // The script after the last event has its own name outside the numbered ones, so a loop over 1
    // to 27 alone would not find it missing.
    row(
        "final hook missing", [](Fixture& f) { return Remove(f.Hook(QStringLiteral("cccend.bat"))); }, E,
        QStringLiteral("нет сценария c:\\sobyt\\cccend.bat (%C/sobyt/cccend.bat)"), 1);
    // The remedy differs from that for a missing script: something has the name and must be
    // replaced, not just added.
    row(
        "hook a folder", [](Fixture& f) { return Folder(f.Hook(QStringLiteral("ccc3.bat"))); }, E,
        QStringLiteral("сценарий c:\\sobyt\\ccc3.bat (%C/sobyt/ccc3.bat) — папка, а не обычный файл: консоль не "
                       "запустила бы его и остановила бы игру. Замените её файлом сценария."),
        1);
    row(
        "hook a FIFO", [](Fixture& f) { return Fifo(f.Hook(QStringLiteral("ccc27.bat"))); }, E,
        QStringLiteral("сценарий c:\\sobyt\\ccc27.bat (%C/sobyt/ccc27.bat) — именованный канал, а не обычный файл"), 1);
    // A link is accepted as a hook, unlike the game's data files. The fault here is its missing
    // target, and the wording says so.
    row(
        "hook a dangling link",
        [](Fixture& f) {
            return Remove(f.Hook(QStringLiteral("ccc5.bat"))) &&
                   QFile::link(f.root + QStringLiteral("/gone.bat"), f.Hook(QStringLiteral("ccc5.bat")));
        },
        E,
        QStringLiteral("сценарий c:\\sobyt\\ccc5.bat (%C/sobyt/ccc5.bat) — символическая ссылка на несуществующий "
                       "файл"),
        1);
    // The counterpart of the row above: links whose target exists are fine, even if 28 names lead
    // to one script.
    row(
        "hooks links to one script",
        [](Fixture& f) {
            const QString script = f.root + QStringLiteral("/one.bat");
            // Copied before the loop, because ccc1.bat is itself among the files that are removed
            // and replaced by links.
            if (!QFile::copy(f.Hook(QStringLiteral("ccc1.bat")), script))
                return false;
            // The final script plus the 27 numbered ones below make up the 28 names in the
            // expected message.
            QStringList names = {QStringLiteral("cccend.bat")};
            for (int n = 1; n <= 27; ++n)
                names << QStringLiteral("ccc%1.bat").arg(n);
            for (const QString& name : names)
                if (!Remove(f.Hook(name)) || !QFile::link(script, f.Hook(name)))
                    return false;
            return true;
        },
        O, QStringLiteral("все 28 сценариев событий на месте (%C/sobyt)."), 0);
    row(
        "hook folder missing", [](Fixture& f) { return QDir(f.game.c + QStringLiteral("/sobyt")).removeRecursively(); },
        E,
        QStringLiteral("нет папки сценариев событий %C/sobyt (c:\\sobyt). Создайте её и положите в неё сценарии "
                       "ccc1.bat … ccc27.bat и cccend.bat."),
        1);
    row(
        "hook unreadable", [](Fixture& f) { return f.MakeUnreadable(f.Hook(QStringLiteral("ccc9.bat"))); }, E,
        QStringLiteral("сценарий c:\\sobyt\\ccc9.bat (%C/sobyt/ccc9.bat) не читается"), 1);

    // The rehearsal. Petrol is first moved by event 2 (cut 15 %) and then by event 7 (raise 25 %): with elasticity 10
    // its price goes 45 -> 45 + 45 * 1.5 = 112.5 -> 112.5 - 112.5 * 2.5 = -168.75; with elasticity 4, event 7 takes
    // the whole price, whatever event 2 left.
    row(
        "price negative",
        [](Fixture& f) { return SetSlot(f.File(GameFacts::kElasticityFile), 1, ResourceKind::Petrol, 10); }, E,
        QStringLiteral("при прогоне игры на копии рынка событие 7 «Уменьшились мировые цены на нефть» делает цену "
                       "товара «Бензин» отрицательной (-168.75). Такой рынок испортил бы игру: проверьте количества, "
                       "цены и эластичности цен в файлах биржи до начала игры."),
        1);
    // Event 2 raises the price from 45 to 45 + 45 * 0.15 * 4 = 72. Event 7 then takes 72 * 0.25 *
    // 4 = 72, which leaves exactly zero, and a price must stay above that.
    row(
        "price zero",
        [](Fixture& f) { return SetSlot(f.File(GameFacts::kElasticityFile), 1, ResourceKind::Petrol, 4); }, E,
        QStringLiteral("событие 7 «Уменьшились мировые цены на нефть» делает цену товара «Бензин» нулевой."), 1);
    // A market that starts at nothing or below is the file's fault, not that of the first event to meet it.
    row(
        "quantity zero", [](Fixture& f) { return SetSlot(f.File(GameFacts::kQuantityFile), 1, ResourceKind::Coal, 0); },
        E,
        QStringLiteral("в файле количеств биржи %Z/resource/rfefsfbir записано количество товара не больше нуля: "
                       "«Уголь» (0). С таким рынком игра пойдёт неверно: исправьте файл до начала игры"),
        1);
    // Below zero is reported in the same words as zero, with the value in brackets. The minus sign
    // shows which of the two it is.
    row(
        "quantity negative",
        [](Fixture& f) { return SetSlot(f.File(GameFacts::kQuantityFile), 1, ResourceKind::Computers, -5); }, E,
        QStringLiteral("в файле количеств биржи %Z/resource/rfefsfbir записано количество товара не больше нуля: "
                       "«Компьютеры» (-5)."),
        1);
    // Two faulty prices bring the plural wording, listed in slot order. The first shows that
    // decimals are kept, the second that a bare 0 is printed without any.
    row(
        "price negative in its file",
        [](Fixture& f) {
            return SetSlot(f.File(GameFacts::kPriceFile), 1, ResourceKind::Grain, -3.12) &&
                   SetSlot(f.File(GameFacts::kPriceFile), 1, ResourceKind::Soya, 0);
        },
        E,
        QStringLiteral("в файле цен биржи %Z/resource/rfefsfcen записаны цены товаров не больше нуля: «Зерно» "
                       "(-3.12), «Соя» (0)."),
        1);
    // For elasticities the limit lies one step lower than for quantities and prices: below zero is
    // a fault, while zero itself is accepted by the next row.
    row(
        "elasticity negative",
        [](Fixture& f) { return SetSlot(f.File(GameFacts::kElasticityFile), 1, ResourceKind::Steel, -0.5); }, E,
        QStringLiteral("в файле эластичностей цен %Z/resource/rfefsfel записана эластичность цены товара меньше нуля: "
                       "«Сталь» (-0.5)."),
        1);
    // With elasticity 0 the events move the quantity and leave the price where it was. The market
    // stays positive and finite, so the rehearsal passes.
    row(
        "elasticity zero",
        [](Fixture& f) { return SetSlot(f.File(GameFacts::kElasticityFile), 1, ResourceKind::Steel, 0); }, O,
        QStringLiteral("прогон всех 27 событий на копии рынка в памяти прошёл"), 0);
    // Meat is first raised by event 1 (20 %): 1.7e308 * 1.2 overflows; elasticity 1e10 makes its price move overflow.
    row(
        "quantity overflows",
        [](Fixture& f) { return SetSlot(f.File(GameFacts::kQuantityFile), 1, ResourceKind::Meat, 1.7e308); }, E,
        QStringLiteral(
            "событие 1 «В Великобритании выявлены многочисленные заболевания ящуром крупного рогатого скота» "
            "делает количество товара «Мясо» не конечным числом. Консоль остановила бы на нём игру"),
        1);
    // The move is 1e308 * 0.2 * 1e10, about 2e317, beyond the largest double of about 1.8e308. The
    // quantity stays ordinary, so the message must blame the price.
    row(
        "price overflows",
        [](Fixture& f) {
            return SetSlot(f.File(GameFacts::kPriceFile), 1, ResourceKind::Meat, 1e308) &&
                   SetSlot(f.File(GameFacts::kElasticityFile), 1, ResourceKind::Meat, 1e10);
        },
        E,
        QStringLiteral(
            "событие 1 «В Великобритании выявлены многочисленные заболевания ящуром крупного рогатого скота» "
            "делает цену товара «Мясо» не конечным числом."),
        1);
    row(
        "the last event",
        [](Fixture& f) {
            // Motor vehicles are moved by events 10, 25, 26 and 27, the last a raise of 20 %: with elasticity 5 it
            // takes the whole price, and the three before leave it positive.
            return SetSlot(f.File(GameFacts::kElasticityFile), 1, ResourceKind::MotorVehicles, 5);
        },
        E,
        QStringLiteral("событие 27 «Горьковский автомобильный завод открыл несколько новых конвееров» делает цену "
                       "товара «Автотранспорт» нулевой."),
        1);

    // The journal.
    row(
        "interrupted game", [](Fixture& f) { return PlayWithJournal(f, false), true; }, W,
        QStringLiteral("(проведено событий: 4 из 27). Консоль может её продолжить: после нажатия «Начать генерацию» "
                       "она спросит, продолжить эту игру или начать новую."),
        0);
    // The game is stopped at the same place, then its run is marked in the database. The count of
    // events stays 4 and only the advice changes, from an offer to continue to a new game.
    row(
        "interrupted game that cannot go on",
        [](Fixture& f) {
            PlayWithJournal(f, false);
            return Sql(QStringLiteral("UPDATE run SET continuable = 0"));
        },
        W,
        QStringLiteral("(проведено событий: 4 из 27). Продолжить её консоль не сможет: после нажатия «Начать "
                       "генерацию» начнётся новая игра."),
        0);
    row(
        "game being played",
        [](Fixture& f) {
            PlayWithJournal(f, false);
            // Clearing the outcome and the end time makes the run look unfinished, as it does
            // during play. The lock below is what tells a game in progress from one that broke
            // off.
            if (!Sql(QStringLiteral("UPDATE run SET outcome = NULL, ended = NULL")))
                return false;
            // As while a console plays: its lock held, and the journal open, with its side files beside it.
            f.lock = std::make_unique<QLockFile>(f.Work(SqliteJournal::kFileName + QStringLiteral(".lock")));
            // Held through a shared pointer because std::function needs a copyable lambda. The
            // undo action drops the last reference, and the database is closed before the lock is
            // let go.
            auto db = std::make_shared<ScratchJournal>(SqliteJournal::kFileName, ScratchJournal::Access::Write);
            f.undo.push_back([db]() mutable { db.reset(); });
            // tryLock(0) does not wait. The query makes SQLite really open the file, after which
            // its shared memory file exists; if it does not, the imitation is incomplete and the
            // plant fails.
            return f.lock->tryLock(0) && db->Value(QStringLiteral("SELECT count(*) FROM run")).isValid() &&
                   Exists(f.Work(SqliteJournal::kFileName + QStringLiteral("-shm")));
        },
        W,
        QStringLiteral("в журнале %W/journal.sqlite записана игра, которую сейчас играет консоль (проведено событий: 4 "
                       "из 27). Не начинайте другую игру, пока идёт эта."),
        0);
    row(
        "completed game", [](Fixture& f) { return PlayWithJournal(f, true), true; }, O,
        QStringLiteral("журнал игр %W/journal.sqlite читается; прерванной игры в нём нет."), 0);
    // The last lesson's market and teams, against the starting market torvalen-new-game keeps.
    row(
        "market at its start", [](Fixture& f) { return KeepStartingMarket(f); }, O,
        QStringLiteral("рынок на общем диске — стартовый: файлы рынка совпадают с копией стартового рынка "
                       "%W/start-market."),
        0);
    // The copy is made before the price is changed. In the other order the copy would hold 13 as
    // well, and the two would match. Only the file that differs is named in brackets.
    row(
        "market left by the last game",
        [](Fixture& f) {
            return KeepStartingMarket(f) && SetSlot(f.File(GameFacts::kPriceFile), 1, ResourceKind::Grain, 13);
        },
        W,
        QStringLiteral("рынок остался после прошлой игры: файлы рынка (rfefsfcen) не совпадают с копией стартового "
                       "рынка %W/start-market, и новый класс начал бы с цен и количеств, которыми закончил прошлый. "
                       "Верните стартовый рынок командой torvalen-new-game --next-lesson %R."),
        0);
    // Here the copy is altered, not the market: a number is written one slot after the last good,
    // which lengthens the file. It must be 1, as a 0 would equal what is read past the shorter
    // file's end.
    row(
        "market shorter than its copy",
        [](Fixture& f) {
            // Zeros past the end of a shorter file are what the stations read: a copy one slot longer still differs.
            return KeepStartingMarket(f) &&
                   SetSlot(f.Work(GameFacts::kStartMarketFolder + QStringLiteral("/rfefsfbir")), 1,
                           ResourceKind(Index(kLastGood) + 1), 1);
        },
        W, QStringLiteral("рынок остался после прошлой игры: файлы рынка (rfefsfbir) не совпадают"), 0);
    // The expected text stops at the bracket because the time of the last game follows, which
    // changes from run to run.
    row(
        "teams of the last lesson",
        [](Fixture& f) {
            // «Альфа» registered two hours before the game, «Бета» an hour after it began: only one is old.
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            // Both times are set before the game is played, so the run starts at `now` or shortly
            // after and falls between them.
            if (!SetModified(f.Team(QStringLiteral("Альфа")), now - 7200) ||
                !SetModified(f.Team(QStringLiteral("Бета")), now + 3600))
                return false;
            PlayWithJournal(f, true);
            return true;
        },
        W,
        QStringLiteral("зарегистрированы команды прошлого урока: 1 команда — «Альфа», их файлы старше начала "
                       "последней игры ("),
        0);
    // The classroom exchange's ledger, beside the journal.
    row(
        "exchange ledger with unfinished trades", [](Fixture& f) { return PlantLedger(f, false); }, W,
        QStringLiteral("в книге сделок биржи %W/exchange.sqlite есть незавершённые сделки (2: «Альфа»: покупка 5 "
                       "единиц товара «Зерно», «Бета»: продажа 1 единицы товара «Каучук»): биржа была остановлена "
                       "посреди сделки, и файлы команд и рынка могут хранить её не до конца. Запустите биржу класса до "
                       "начала игры: при запуске она доведёт каждую такую сделку до конца или отменит её."),
        0);
    // The same two trades as in the row above, now with outcomes. It shows that the warning
    // depends on open trades and not on the ledger having entries.
    row(
        "exchange ledger settled", [](Fixture& f) { return PlantLedger(f, true); }, O,
        QStringLiteral("книга сделок биржи %W/exchange.sqlite читается; незавершённых сделок в ней нет."), 0);
    // A run of the letter x has no SQLite header. The reason in brackets comes from the database
    // library, so the comparison ends before it.
    row(
        "exchange ledger not a database",
        [](Fixture& f) { return WriteAll(f.Work(GameFacts::kExchangeLedgerFile), QByteArray(4096, 'x')), true; }, W,
        QStringLiteral("книга сделок биржи %W/exchange.sqlite не читается ("), 0);
    // A valid database that can be opened and read, but is not a ledger. It may well belong to
    // someone, so the advice is to rename it or delete it.
    row(
        "exchange ledger another database", [](Fixture& f) { return PlantLedgerOfAnotherProgram(f); }, W,
        QStringLiteral("книга сделок биржи %W/exchange.sqlite не читается (файл — не книга сделок биржи): биржа "
                       "класса с ней не запустится. Если биржей не пользуются, переименуйте или удалите этот файл."),
        0);
    // The reason in brackets repeats the path, as it comes from the refusal to open it. The game
    // can be played without the exchange, so this remains a warning.
    row(
        "exchange ledger a FIFO", [](Fixture& f) { return Fifo(f.Work(GameFacts::kExchangeLedgerFile)); }, W,
        QStringLiteral("книга сделок биржи %W/exchange.sqlite не читается (на месте %W/exchange.sqlite"), 0);
    row(
        "journal not a database",
        [](Fixture& f) { return WriteAll(f.Work(SqliteJournal::kFileName), QByteArray(8192, 'x')), true; }, W,
        QStringLiteral("журнал игр %W/journal.sqlite не читается ("), 0);
    // SQLite takes a file of zero bytes for a new, empty database. It is no damage, and the
    // console simply begins its journal in it.
    row(
        "journal empty", [](Fixture& f) { return WriteAll(f.Work(SqliteJournal::kFileName), QByteArray()), true; }, O,
        QStringLiteral("журнал игр %W/journal.sqlite пуст: консоль начнёт его заново при первой игре."), 0);
    // A journal that cannot be used does not prevent a game, it only costs the chance to continue
    // one. That is why the journal's faults are warnings with status 0.
    row(
        "journal a FIFO", [](Fixture& f) { return Fifo(f.Work(SqliteJournal::kFileName)); }, W,
        QStringLiteral(
            "на месте журнала игр %W/journal.sqlite — именованный канал, а не обычный файл: консоль не "
            "станет его открывать и сыграет без журнала, а прерванную игру нельзя будет продолжить. Удалите его, и "
            "консоль заведёт новый журнал."),
        0);
    // The journal behind the link is a good one with an interrupted game. It still must not be
    // read through the link, so the line speaks of the link and not of the game.
    row(
        "journal a link",
        [](Fixture& f) {
            PlayWithJournal(f, false);
            return Link(f, f.Work(SqliteJournal::kFileName));
        },
        W, QStringLiteral("на месте журнала игр %W/journal.sqlite — символическая ссылка"), 0);
    // What another program planted in the journal, which the console refuses: the check names it, and never runs it.
    const QString planted = QStringLiteral("журнал игр %W/journal.sqlite нельзя использовать: в журнале есть то, чего "
                                           "консоль не создаёт: %1 (журнал меняли вручную или другой программой). "
                                           "Консоль его не откроет: консоль сыграет без журнала, и прерванную игру "
                                           "нельзя будет продолжить. Удалите или переименуйте этот файл.");
    // The view has the name and columns of the real table, but joins it with a recursion that has
    // no end. A SELECT on it might not return, so the check has to examine the schema before it
    // reads data.
    row(
        "journal with an endless view",
        [](Fixture& f) {
            PlayWithJournal(f, false);
            return Sql(QStringLiteral("ALTER TABLE draw RENAME TO drawn")) &&
                   Sql(QStringLiteral("CREATE VIEW draw AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                      "FROM c) SELECT d.game, d.slot, d.number, d.run, d.accepted FROM drawn d, c"));
        },
        W, planted.arg(QStringLiteral("представление «draw»")), 0);
    // The trigger would mark a new run as completed as soon as it was inserted. Its presence alone
    // is reported; nothing needs to be inserted to find it.
    row(
        "journal with a trigger",
        [](Fixture& f) {
            PlayWithJournal(f, false);
            return Sql(QStringLiteral("CREATE TRIGGER finished AFTER INSERT ON run BEGIN UPDATE run SET outcome = "
                                      "'completed' WHERE id = NEW.id; END"));
        },
        W, planted.arg(QStringLiteral("триггер «finished»")), 0);
    // One above the version 2 that this program knows. Guessing at an unknown layout could misread
    // the game, so the journal is left alone. The doubled bracket comes from a reason that has
    // brackets itself.
    row(
        "journal of the next version",
        [](Fixture& f) {
            PlayWithJournal(f, false);
            return Sql(QStringLiteral("PRAGMA user_version = 3"));
        },
        W,
        QStringLiteral("журнал игр %W/journal.sqlite не читается (журнал записан более новой версией консоли (версия "
                       "схемы 3, эта программа знает версию 2))"),
        0);
    // The files SQLite and QLockFile would open beside it and wait on, as a FIFO: refused before either does.
    for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral(".lock.rmlock")})
        row(
            qPrintable(QStringLiteral("journal's %1 a FIFO").arg(suffix)),
            [suffix](Fixture& f) {
                // The suffix is captured by value: the plant runs long after the loop variable is
                // gone. The journal itself is good, so the FIFO beside it is the one thing to
                // object to.
                PlayWithJournal(f, false);
                return Fifo(f.Work(SqliteJournal::kFileName + suffix));
            },
            W,
            QStringLiteral("журнал игр %W/journal.sqlite нельзя использовать: на месте %W/journal.sqlite%1 именованный "
                           "канал. Консоль его не откроет")
                .arg(suffix),
            0);

    // The drive's game lock: what stands in its place stops every game, in the console's own words.
    const auto lockFile = [](Fixture& f) { return f.File(GameFacts::kGameLockFile); };
    row(
        "game lock a link",
        [lockFile](Fixture& f) {
            // A clean game has no lock file, so an empty one is made for Link to move.
            WriteAll(lockFile(f), {});
            return Link(f, lockFile(f));
        },
        E,
        QStringLiteral("на месте файла блокировки игры %Z/resource/torvalen.lock символическая ссылка; удалите её, и "
                       "консоль создаст этот файл сама. Пока это так, консоль игру не начнёт."),
        1);
    // Opening this to take the lock could wait for the other end, so its type must be known first.
    // The line is an error because no game can begin.
    row(
        "game lock a FIFO", [lockFile](Fixture& f) { return Fifo(lockFile(f)); }, E,
        QStringLiteral("на месте файла блокировки игры %Z/resource/torvalen.lock именованный канал; удалите его"), 1);
    row(
        "game lock a folder", [lockFile](Fixture& f) { return Folder(lockFile(f)); }, E,
        QStringLiteral("на месте файла блокировки игры %Z/resource/torvalen.lock папка; удалите её"), 1);
    row(
        "game lock not writable",
        [lockFile](Fixture& f) {
            // Root could open the file for writing in spite of mode 0444, so the row is left to
            // the unprivileged run.
            if (Root())
                return false;
            // The file is free: it has a number written in it but nobody holds a lock. The refused
            // permission is the only fault, and the text ends before the owner's name, which
            // depends on the account.
            WriteAll(lockFile(f), "4242           \n");
            return ::chmod(Name(lockFile(f)).constData(), 0444) == 0;
        },
        E, QStringLiteral("файл блокировки игры %Z/resource/torvalen.lock нельзя открыть для записи: его владелец "),
        1);
    // A process number left in the file does not make a game: without a held lock the drive gets
    // its ordinary line and the status stays 0.
    row(
        "game lock of a console that died", [lockFile](Fixture& f) { return WriteAll(lockFile(f), "4242\n"), true; }, O,
        QStringLiteral("лежит на "), 0);

    // A real small file system (root only): the thresholds themselves are in freeSpaceThresholds.
    row(
        "working directory full",
        [](Fixture& f) {
            // Read before the mount, which hides the file, and written back afterwards. The teams
            // are on drive z: and are not affected.
            const QByteArray rfefsf = ReadAll(f.Work(GameFacts::kStartingQuantitiesFile));
            if (!f.SmallFileSystem(f.game.work))
                return false;
            WriteAll(f.Work(GameFacts::kStartingQuantitiesFile), rfefsf);
            return true;
        },
        E, QStringLiteral("на файловой системе рабочего каталога %W свободно всего "), 1);
    row(
        "shared drive full",
        [](Fixture& f) {
            // The mount empties drive z:, so the demo game and both teams are laid out again on
            // the small file system. Otherwise missing folders would be reported and the free
            // space might not be reached.
            if (!f.SmallFileSystem(f.game.z))
                return false;
            DemoGame::Create(f.root);
            f.RegisterTeams();
            return true;
        },
        E, QStringLiteral("на файловой системе общего диска z: %Z свободно всего "), 1);
}

// Makes one fault in a fresh game, runs the check and asks for one line of the right severity that
// contains the message, then for the exit status. A snapshot on each side shows that the check
// changed nothing.
void TestCheck::faultFound() {
    QFETCH(Plant, plant);
    QFETCH(Severity, severity);
    QFETCH(QString, message);
    QFETCH(int, status);

    Fixture f;
    // False has two causes: modes that do not stop root, or a mount that is not allowed. The
    // unprivileged run settles the first, and the skip remains for the second.
    if (!plant(f)) {
        // Root reads every file: a row that needs an account the modes stop runs again as nobody.
        TORVALEN_RUN_UNPRIVILEGED();
        QSKIP("this fault cannot be made here (root ignores modes; mounting needs root)");
    }
    const QString expected = Expand(message, f);
    // Taken after the plant, so the fault itself belongs to the picture and only what the check
    // does can make a difference.
    const QStringList before = Snapshot(f.root);
    const auto lines = RunPreGameCheck(f.inputs);
    const QStringList after = Snapshot(f.root);
    // Compared before the messages, because a check that repaired or created something would be
    // wrong even if its line were right.
    QCOMPARE(after, before);

    const QString report = CheckReport(lines);
    // Severity and text must be met by the same line. Further lines are allowed, since one fault
    // can bring others with it.
    const bool found = std::any_of(lines.begin(), lines.end(), [&](const CheckLine& line) {
        return line.severity == severity && line.text.contains(expected);
    });
    // The report is printed only on failure. noquote keeps its line breaks and Cyrillic letters
    // readable instead of escaping them.
    if (!found)
        qWarning().noquote() << "\nexpected: " + Prefix(severity) + expected + "\nreport:\n" + report;
    QVERIFY(found);
    // The status is that of the report as a whole, so a warning row fails here if its fault also
    // caused an unexpected error.
    QCOMPARE(CheckExitStatus(lines), status);

    // Its own message: a clean game says nothing of the kind.
    if (severity != Severity::Ok)
        QVERIFY(!clean_.contains(message));
}

void TestCheck::freeSpaceThresholds_data() {
    // The file system is passed as an int, and so needs no type declaration of its own; the test
    // casts it back.
    QTest::addColumn<int>("which");
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<Severity>("severity");
    QTest::addColumn<QString>("text");
    const int work = static_cast<int>(FileSystemOf::WorkDir);
    const int shared = static_cast<int>(FileSystemOf::SharedDrive);
    // Held in 64 bits so that the products below do not overflow: 5632 MiB is 5 905 580 032 bytes,
    // more than 32 bits can hold.
    const quint64 MiB = 1 << 20;
    const QString workError = QStringLiteral("на файловой системе рабочего каталога /srv/t свободно всего %1, меньше 1 "
                                             "МиБ: консоль не сможет записать журнал игры. Освободите место до начала "
                                             "игры.");
    const QString workWarning = QStringLiteral("на файловой системе рабочего каталога /srv/t свободно всего %1, меньше "
                                               "100 МиБ: места может не хватить журналу игры. Освободите место до "
                                               "начала игры.");
    const QString workOk = QStringLiteral("на файловой системе рабочего каталога /srv/t свободно %1.");
    // This row and the next two also fix the Russian plural of the word for byte: 0 and 21 take
    // the same form, and 3 another.
    QTest::newRow("nothing") << work << quint64{0} << Severity::Error << workError.arg(QStringLiteral("0 байт"));
    QTest::newRow("3 bytes") << work << quint64{3} << Severity::Error << workError.arg(QStringLiteral("3 байта"));
    QTest::newRow("21 bytes") << work << quint64{21} << Severity::Error << workError.arg(QStringLiteral("21 байт"));
    // 1 048 575 bytes are 1023.99 KiB, shown rounded down. Rounding up would give "1 MiB, less
    // than 1 MiB", which contradicts itself.
    QTest::newRow("1 MiB less a byte") << work << MiB - 1 << Severity::Error
                                       << workError.arg(QStringLiteral("1023 КиБ"));
    // The limit itself belongs to the better side: exactly 1 MiB is already a warning and no
    // longer an error.
    QTest::newRow("1 MiB") << work << MiB << Severity::Warning << workWarning.arg(QStringLiteral("1 МиБ"));
    // The same pair of cases at the upper limit. One byte below 100 MiB is shown as 99 and warned
    // about, and the next row with the full 100 is in order.
    QTest::newRow("100 MiB less a byte") << work << 100 * MiB - 1 << Severity::Warning
                                         << workWarning.arg(QStringLiteral("99 МиБ"));
    QTest::newRow("100 MiB") << work << 100 * MiB << Severity::Ok << workOk.arg(QStringLiteral("100 МиБ"));
    // 5632 / 1024 = 5.5: from this size on the unit changes and one decimal is shown, with a point
    // as the C locale writes it.
    QTest::newRow("5.5 GiB") << work << 5632 * MiB << Severity::Ok << workOk.arg(QStringLiteral("5.5 ГиБ"));
    // The shared drive has the same limits but other consequences, so the second half of the text
    // differs from that of the working folder.
    QTest::newRow("shared, 512 bytes")
        << shared << quint64{512} << Severity::Error
        << QStringLiteral("на файловой системе общего диска z: /srv/t свободно всего 512 байт, меньше 1 МиБ: консоль "
                          "не сможет записать доску новостей и файлы биржи. Освободите место до начала игры.");
    QTest::newRow("shared, 50 MiB")
        << shared << 50 * MiB << Severity::Warning
        << QStringLiteral("на файловой системе общего диска z: /srv/t свободно всего 50 МиБ, меньше 100 МиБ: места "
                          "может не хватить файлам игры. Освободите место до начала игры.");
}

void TestCheck::freeSpaceThresholds() {
    QFETCH(int, which);
    QFETCH(quint64, bytes);
    QFETCH(Severity, severity);
    QFETCH(QString, text);
    // The number of free bytes is an argument, so the limits can be tested to the byte without
    // filling a disk. The path is only text for the message and need not exist.
    const CheckLine line = FreeSpaceLine(static_cast<FileSystemOf>(which), QStringLiteral("/srv/t"), bytes);
    QCOMPARE(line.severity, severity);
    QCOMPARE(line.text, text);
}

void TestCheck::lockReach_data() {
    QTest::addColumn<QString>("name");
    // Stored as a number for the same reason as in the free space table, and cast back in the
    // test.
    QTest::addColumn<int>("reach");
    QTest::addColumn<Severity>("severity");
    QTest::addColumn<QString>("text");
    using Reach = Fs::FileSystemType::Reach;
    QTest::newRow("a disk of this computer")
        << "ext2/ext3/ext4" << int(Reach::ThisComputer) << Severity::Ok
        << QStringLiteral("общий диск z: /srv/z лежит на файловой системе ext2/ext3/ext4 этого компьютера: блокировку "
                          "идущей игры видит каждая консоль, которая открывает его.");
    // In order, though with a condition: whether the locks travel depends on how other computers
    // mounted the drive, and that cannot be seen from here. A warning would stand in each
    // correctly set up class.
    QTest::newRow("NFS") << "nfs" << int(Reach::Network) << Severity::Ok
                         << QStringLiteral("общий диск z: /srv/z лежит на сетевой файловой системе nfs: блокировку "
                                           "идущей игры видят консоли других компьютеров, только если каждый из них "
                                           "смонтировал диск с блокировками (NFS без nolock, CIFS без nobrl); по "
                                           "самому диску этого не узнать.");
    // Repeats the case with another name to show that the name is passed through. The rest of the
    // sentence is already fixed by the row above.
    QTest::newRow("CIFS") << "cifs" << int(Reach::Network) << Severity::Ok
                          << QStringLiteral("лежит на сетевой файловой системе cifs: ");
    // The one kind that gets a warning: with a file system run by a program, a lock may stay on
    // that path, and a console reaching the same files another way would not see it.
    QTest::newRow("a FUSE mirror")
        << "fuse" << int(Reach::UserSpace) << Severity::Warning
        << QStringLiteral("общий диск z: /srv/z лежит на файловой системе FUSE (fuse: bindfs, sshfs и подобные): "
                          "блокировка идущей игры может остаться на этом пути к диску, и консоль, которая открывает "
                          "диск другим путём или с другого компьютера, начнёт вторую игру. Ведите игру через один "
                          "путь к диску или смонтируйте сам общий ресурс (NFS, CIFS).");
    // The name is a number in hexadecimal because there is no word for this type. Not knowing is
    // said openly and does not count as a fault.
    QTest::newRow("one the check does not know")
        << "0x9fa0" << int(Reach::Unknown) << Severity::Ok
        << QStringLiteral("общий диск z: /srv/z лежит на файловой системе, которой проверка не знает (0x9fa0): видят "
                          "ли блокировку идущей игры консоли других компьютеров, сказать нельзя.");
}

void TestCheck::lockReach() {
    QFETCH(QString, name);
    QFETCH(int, reach);
    QFETCH(Severity, severity);
    QFETCH(QString, text);
    // The type is built by hand from name and reach, so network and FUSE drives can be tested on a
    // machine that has neither.
    const CheckLine line =
        LockReachLine(QStringLiteral("/srv/z"), {name, static_cast<Fs::FileSystemType::Reach>(reach)});
    QCOMPARE(line.severity, severity);
    // A search and not an equality, since some rows give only the part that matters to them.
    QVERIFY2(line.text.contains(text), qPrintable(line.text));
    // How far a lock reaches says nothing about whether one is held, so this line must not change
    // the closing words of the report.
    QVERIFY(!line.gameRunning);
}

void TestCheck::reportAndExitStatus() {
    const std::vector<CheckLine> fine = {{Severity::Ok, QStringLiteral("раз.")},
                                         {Severity::Warning, QStringLiteral("два.")}};
    // With warnings alone the report still permits the game, and the status is 0. The count is put
    // after the word, which avoids declining it.
    QCOMPARE(CheckReport(fine), QStringLiteral("В порядке: раз.\nВНИМАНИЕ: два.\nИтог: ошибок нет, предупреждений — 1. "
                                               "Игру можно начинать.\n"));
    QCOMPARE(CheckExitStatus(fine), 0);
    // Two errors around one warning: the lines must keep the order they were given in and not be
    // grouped by severity, while the last line sums them up as 2 and 1.
    const std::vector<CheckLine> bad = {{Severity::Error, QStringLiteral("три.")},
                                        {Severity::Warning, QStringLiteral("два.")},
                                        {Severity::Error, QStringLiteral("четыре.")}};
    QCOMPARE(CheckReport(bad), QStringLiteral("ОШИБКА: три.\nВНИМАНИЕ: два.\nОШИБКА: четыре.\nИтог: ошибок — 2, "
                                              "предупреждений — 1. Исправьте ошибки до начала игры.\n"));
    QCOMPARE(CheckExitStatus(bad), 1);
}

void TestCheck::inputsFromSettings() {
    // The settings file the console reads, in this test's own configuration folder.
    const QString path = Settings::FilePath();
    // Refuses to go on if a settings file is already there, because the lines below would
    // overwrite it and then delete it.
    QVERIFY(!QFileInfo::exists(path));
    QDir().mkpath(QFileInfo(path).path());
    // The QVERIFY and QCOMPARE macros leave the function on failure. A destructor still removes
    // the file then, so it cannot disturb the next test, which reads the same path.
    struct Gone {
        QString path;
        ~Gone() { QFile::remove(path); }
    } gone{path};
    // QSettings reads an unquoted comma as a separator and returns a list instead of a path. The
    // folder's true name can no longer be told, so the value must be refused and not cut at the
    // comma.
    WriteAll(path, "[General]\nDriveZ=/srv/z, 2\nDriveC=/srv/c\n");
    const CheckInputs in = CheckInputsFromSettings(QStringLiteral("/srv/work"));
    QCOMPARE(in.settingsFile, path);
    // The refused value is left out entirely, while drive c: on the next line of the file comes
    // through unharmed.
    QVERIFY(!in.driveZ.has_value());
    QCOMPARE(in.driveC, std::optional<QString>(QStringLiteral("/srv/c")));
    QCOMPARE(in.workDir, QStringLiteral("/srv/work"));
    QVERIFY(in.driveCProblem.isEmpty());
    // The folders under /srv need not exist, so other errors may be in the report. Only the two
    // statements about DriveZ are examined.
    const auto lines = RunPreGameCheck(in);
    const QString report = CheckReport(lines);
    QVERIFY2(report.contains(
                 QStringLiteral("ОШИБКА: значение параметра DriveZ в файле настроек %1 содержит запятую").arg(path)),
             qPrintable(report));
    // A value that was refused is not an unset one. Saying so would send the administrator looking
    // for a line that is there.
    QVERIFY2(!report.contains(QStringLiteral("не задан параметр DriveZ")), qPrintable(report));
}

void TestCheck::teamNamesShownSafely() {
    Fixture f;
    // A name that would colour the terminal and ring its bell if it were written as it is.
    const QByteArray name = f.game.File(GameFacts::kTeamFolder).toUtf8() + "/\x1b[31m\x07Red";
    // A hard link to a good team file, so this name appears in the list of registered teams, which
    // is one of the places where names are printed.
    QVERIFY(::link(Name(f.Team(QStringLiteral("Альфа"))).constData(), name.constData()) == 0);
    // Cut to 20 bytes and then renamed, this one gets an error line. There the name occurs twice,
    // in quotes and inside the path, and both have to be escaped.
    Truncate(f.Team(QStringLiteral("Бета")), 20);
    QVERIFY(::rename(Name(f.Team(QStringLiteral("Бета"))).constData(),
                     (f.game.File(GameFacts::kTeamFolder).toUtf8() + "/Bad\x1b]0;title\x07").constData()) == 0);
    const QString report = CheckReport(RunPreGameCheck(f.inputs));
    // Searches the whole report for the two raw control characters, ESC and BEL, wherever they
    // might have come through.
    QVERIFY2(!report.contains(QChar(0x1b)) && !report.contains(QChar(0x07)), qPrintable(report));
    // The doubled backslashes are C++ escapes: the report shows the visible characters \x1B in
    // place of the control character.
    QVERIFY2(report.contains(QStringLiteral("«\\x1B[31m\\x07Red»")), qPrintable(report));
    QVERIFY2(
        report.contains(QStringLiteral("ОШИБКА: файл команды «Bad\\x1B]0;title\\x07» (%1/resource/team/Bad\\x1B]0;title"
                                       "\\x07) короче, чем нужно")
                            .arg(f.game.z)),
        qPrintable(report));
}

void TestCheck::manyTeamsSummarised() {
    Fixture f;
    // One valid file is copied for the many good teams, which spares a registration for each.
    const QByteArray team = ReadAll(f.Team(QStringLiteral("Альфа")));
    // The number is padded to four digits, from team0000 to team0999, so the names sort in the
    // order of their numbers.
    for (int n = 0; n < 1000; ++n)
        WriteAll(f.Team(QStringLiteral("team%1").arg(n, 4, 10, QLatin1Char('0'))), team);
    // Ten bytes are far fewer than a team file has, so these 30 are faulty. Their names sort
    // before the others, and they therefore fill the twenty places in the list.
    for (int n = 0; n < 30; ++n)
        WriteAll(f.Team(QStringLiteral("short%1").arg(n, 2, 10, QLatin1Char('0'))), QByteArray(10, '\0'));
    const auto lines = RunPreGameCheck(f.inputs);
    const QString report = CheckReport(lines);
    // 1032 teams: the count, twenty names and how many more; twenty of the thirty faults and a line for the rest.
    QVERIFY2(report.contains(QStringLiteral("В порядке: зарегистрировано команд: 1032 («short00», «short01», ")),
             qPrintable(report.left(2000)));
    // 1000 good, 30 short and the fixture's own two make 1032; less the twenty shown, 1012 remain.
    QVERIFY2(report.contains(QStringLiteral("«short19» и ещё 1012).\n")), qPrintable(report.left(2000)));
    // Twenty of the 30 faults are written out. The line tested next speaks for the other ten and
    // is itself an error.
    QCOMPARE(report.count(QStringLiteral("короче, чем нужно")), 20);
    QVERIFY2(report.contains(QStringLiteral("ОШИБКА: и ещё 10 ошибок или предупреждений в папке команд")),
             qPrintable(report.left(4000)));
    // However many teams there are, no single line may grow with their number.
    for (const QString& line : report.split(QLatin1Char('\n')))
        QVERIFY2(line.size() < 1000, qPrintable(line.left(200)));
}

void TestCheck::settingsFifoNeverBlocks() {
    // The settings file the programs read, in this test's own configuration folder, a FIFO that nobody writes.
    const QString path = Settings::FilePath();
    QDir().mkpath(QFileInfo(path).path());
    // The file's place is taken without a regular file having been there, which Fifo allows.
    QVERIFY(Fifo(path));
    struct Gone {
        QString path;
        ~Gone() { QFile::remove(path); }
    } gone{path};
    QElapsedTimer clock;
    clock.start();
    const CheckInputs in = CheckInputsFromSettings(QStringLiteral("/srv/work"));
    // Nothing was read, so the drive is absent, not filled with some default.
    QVERIFY(!in.driveZ);
    const QString report = CheckReport(RunPreGameCheck(in));
    // An open that waited for a writer would not come back at all. The limit also catches one that
    // gives up after a while, which would still make the console seem frozen.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY2(report.contains(QStringLiteral("ОШИБКА: на месте файла настроек %1 — именованный канал, а не обычный "
                                            "файл")
                                 .arg(path)),
             qPrintable(report));
    // The console asks this function about its settings, so it has to name the same obstacle as
    // the check does.
    QVERIFY(Settings::FilesProblem().contains(QStringLiteral("именованный канал")));
}

void TestCheck::settingsLinesRefused_data() {
    QTest::addColumn<QByteArray>("tail"); // after the drives, the working folder and the login; %W the working folder
    QTest::addColumn<QString>("says");    // %S the settings file
    QTest::addColumn<QString>("never");   // what the check must not say instead
    // «й» in Windows-1251 (0xE9) after the folder's name: Qt's reader drops it and takes the folder without it.
    QTest::newRow("WorkDir with a Windows-1251 byte")
        << QByteArray("WorkDir=%W\xe9\n")
        << QStringLiteral("ОШИБКА: значение параметра WorkDir в файле настроек %S (строка 5) содержит байты не в "
                          "кодировке UTF-8")
        << QStringLiteral("проверяется рабочий каталог");
    QTest::newRow("DriveZ again in a second [General]")
        << QByteArray("[Other]\nX=1\n[General]\nDriveZ=/srv/elsewhere\n")
        << QStringLiteral("ОШИБКА: параметр DriveZ задан в файле настроек %S несколько раз, в строках 2 и 9")
        << QStringLiteral("/srv/elsewhere, который");
    QTest::newRow("an empty AdminLogin= after a set one")
        << QByteArray("AdminLogin=\n")
        << QStringLiteral("ОШИБКА: параметр AdminLogin задан в файле настроек %S несколько раз, в строках 4 и 6")
        << QStringLiteral("не задан параметр AdminLogin");
}

// What the settings file says twice, or in bytes that are not UTF-8, is an error of the check, naming the key: the
// console refuses it too.
void TestCheck::settingsLinesRefused() {
    QFETCH(QByteArray, tail);
    QFETCH(QString, says);
    QFETCH(QString, never);
    // Supplies real folders only. The settings come from the file written below, so faults can
    // arise from its lines and not from a missing drive.
    Fixture f;
    const QString path = Settings::FilePath();
    QDir().mkpath(QFileInfo(path).path());
    struct Gone {
        QString path;
        ~Gone() { QFile::remove(path); }
    } gone{path};
    WriteAll(path, "[General]\nDriveZ=" + Name(f.game.z) + "\nDriveC=" + Name(f.game.c) + "\nAdminLogin=admin\n" +
                       (tail.contains("WorkDir") ? QByteArray() : "WorkDir=" + Name(f.game.work) + "\n") +
                       tail.replace("%W", Name(f.game.work)));
    // The working folder is chosen from the settings as the programs do it, so a faulty WorkDir
    // line takes the full way and is not bypassed by a path given here.
    const auto lines = RunPreGameCheck(CheckInputsFromSettings(Settings::ChooseWorkDir()));
    const QString report = CheckReport(lines);
    // Works on a copy, because replace changes the string it is called on.
    QVERIFY2(report.contains(QString(says).replace(QStringLiteral("%S"), path)), qPrintable(report));
    // Guards against the milder outcome: reading on with a shortened path, with the later of two
    // values or with an empty login, and reporting that as the fault.
    QVERIFY2(!report.contains(never), qPrintable(report));
    QCOMPARE(CheckExitStatus(lines), 1);
}

void TestCheck::workDirNamedWithItsOrigin() {
    Fixture f;
    const QString setting = QStringLiteral("параметр WorkDir в файле настроек %1").arg(f.settings);
    // The three ways a working folder can be chosen. The text is passed through as it is and
    // appears in brackets after the path; in the clean game, where it is empty, there are no
    // brackets.
    for (const QString& from : {setting, QStringLiteral("параметр --workdir"), QStringLiteral("текущий каталог")}) {
        f.inputs.workDirFrom = from;
        const QString report = CheckReport(RunPreGameCheck(f.inputs));
        QVERIFY2(
            report.contains(
                QStringLiteral("В порядке: проверяется рабочий каталог консоли %1 (%2).\n").arg(f.game.work, from)),
            qPrintable(report));
    }
}

void TestCheck::gameRunningOnTheDrive() {
    Fixture f;
    // The same game is checked before the lock is taken, so the differences found later come from
    // the lock and from nothing else in the fixture.
    const QString clean = CheckReport(RunPreGameCheck(f.inputs));
    QVERIFY2(clean.endsWith(QStringLiteral("Игру можно начинать.\n")), qPrintable(clean));
    QVERIFY(!clean.contains(QStringLiteral("сейчас идёт игра")));
    // A console (this process, alive) holds the shared drive's game lock.
    DriveLock lock(f.game.drives.File(GameFacts::kGameLockFile));
    // If the lock could not be taken, the rest would test a free drive, so the result is verified
    // first.
    QCOMPARE(lock.TakeRange(DriveLock::Range::Game), DriveLock::Result::Taken);
    const auto lines = RunPreGameCheck(f.inputs);
    const QString report = CheckReport(lines);
    // The number in brackets is that of this process, since it holds the lock. It lets the teacher
    // find the console that is playing.
    QVERIFY2(report.contains(QStringLiteral("ВНИМАНИЕ: на общем диске %1 сейчас идёт игра: её ведёт консоль (процесс "
                                            "%2). Новую игру не начинайте, пока эта не закончится.\n")
                                 .arg(f.game.z)
                                 .arg(QCoreApplication::applicationPid())),
             qPrintable(report));
    // The usual closing sentence would contradict the warning, so it has to be gone and not merely
    // followed by another.
    QVERIFY2(!report.contains(QStringLiteral("Игру можно начинать")), qPrintable(report));
    QVERIFY(report.endsWith(QStringLiteral("Итог: ошибок нет, предупреждений — 1. Сейчас идёт игра: новую начинать "
                                           "нельзя, пока она не закончится.\n")));
    // A running game is no fault of the setup, so it is a warning and the status stays 0. A caller
    // that looks at the status alone does not learn of it.
    QCOMPARE(CheckExitStatus(lines), 0);
    // Once it is released nothing is said of it.
    lock.ReleaseRange(DriveLock::Range::Game);
    // The lock file may remain on the drive after the release. A held lock decides, not the
    // presence of the file, so the line must vanish at once.
    QVERIFY(!CheckReport(RunPreGameCheck(f.inputs)).contains(QStringLiteral("сейчас идёт игра")));
}

QTEST_MAIN(TestCheck)
#include "tst_check.moc"

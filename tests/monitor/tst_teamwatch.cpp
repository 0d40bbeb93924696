// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's watch on the team folder: a team file added, written in place or removed is seen among any number
// of others, lost events and a folder put back in place end in a whole reading, and one kernel watch serves it all.
#include "support/Support.h"

#include "files/GameFacts.h"
#include "monitor/MonitorFeed.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// A team file's bytes as the stations read them, written here by hand: the password as a text record (type 8, its
// byte count, its bytes) at offset 0, and money, the first slot of the team base, at offset 9 (position 10).
QByteArray TeamBytes(const QByteArray& password, double money) {
    QByteArray bytes(9 + 17 * 9 - 1, '\0');
    qToLittleEndian<quint16>(8, bytes.data());
    qToLittleEndian<quint16>(static_cast<quint16>(password.size()), bytes.data() + 2);
    std::memcpy(bytes.data() + 4, password.constData(), static_cast<std::size_t>(password.size()));
    qToLittleEndian<double>(money, bytes.data() + 9);
    return bytes;
}

QString Name(int i) {
    return QStringLiteral("team%1").arg(i, 6, 10, QLatin1Char('0'));
}

void MakeTeams(const QString& folder, int count, double money) {
    QVERIFY(QDir().mkpath(folder));
    const QByteArray bytes = TeamBytes("12345", money);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QLatin1Char('/') + Name(i));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
}

// Money written over its slot in place, as the exchange writes a trade, and the file's time put back to the
// nanosecond: neither size nor time tells of the change.
void WriteMoneyInPlace(const QString& path, double money) {
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(9));
        char slot[8];
        qToLittleEndian<double>(money, slot);
        QCOMPARE(file.write(slot, 8), qint64(8));
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

const TeamFile::Entry* Find(const MonitorFeed& feed, const QString& name) {
    for (const TeamFile::Entry& entry : feed.Last().teams)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

std::optional<double> MoneyOf(const MonitorFeed& feed, const QString& name) {
    const TeamFile::Entry* entry = Find(feed, name);
    return entry ? std::optional<double>(entry->money) : std::nullopt;
}

bool Sorted(const MonitorFeed& feed) {
    const QList<TeamFile::Entry>& teams = feed.Last().teams;
    return std::is_sorted(teams.begin(), teams.end(),
                          [](const TeamFile::Entry& a, const TeamFile::Entry& b) { return a.name < b.name; });
}

// The kernel's own count of the watches an inotify descriptor holds.
int WatchesOf(int descriptor) {
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(descriptor));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(info.readAll().count("inotify wd:"));
}

} // namespace

class TestTeamWatch : public QObject {
    Q_OBJECT
private slots:
    void changesSeenAmongMany_data();
    void changesSeenAmongMany();
    void lostEventsReadEverything();
    void folderPutBack_data();
    void folderPutBack();
    void watchWaitsForTheFirstReading();
};

void TestTeamWatch::changesSeenAmongMany_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("1") << 1;
    QTest::newRow("1000") << 1000;
    QTest::newRow("20000") << 20000;
    QTest::newRow("100000") << 100000;
}

void TestTeamWatch::changesSeenAmongMany() {
    QFETCH(int, count);
    TempGame game;
    const QString folder = game.File(GameFacts::kTeamFolder);
    MakeTeams(folder, count, 1000.0);
    MonitorFeed feed({game.drives, game.work});
    QCOMPARE(feed.Last().teams.size(), count);
    QCOMPARE(feed.GameFolder(), MonitorFeed::Watch::Notified);
    QCOMPARE(WatchesOf(feed.TeamWatch().Descriptor()), 1);

    // Added: last by name, then in the middle.
    QFile added(folder + QStringLiteral("/zz new"));
    QVERIFY(added.open(QIODevice::WriteOnly) && added.write(TeamBytes("1", 250.5)) > 0);
    added.close();
    QTRY_COMPARE(MoneyOf(feed, QStringLiteral("zz new")), std::optional<double>(250.5));
    QFile middle(folder + QLatin1Char('/') + Name(count / 2) + QStringLiteral("a"));
    QVERIFY(middle.open(QIODevice::WriteOnly) && middle.write(TeamBytes("2", 75.25)) > 0);
    middle.close();
    QTRY_COMPARE(MoneyOf(feed, Name(count / 2) + QStringLiteral("a")), std::optional<double>(75.25));
    QCOMPARE(feed.Last().teams.size(), count + 2);
    QVERIFY(Sorted(feed));

    // Written in place, size and time as they were.
    const QString changed = Name(count - 1);
    WriteMoneyInPlace(folder + QLatin1Char('/') + changed, 4321.0);
    QTRY_COMPARE(MoneyOf(feed, changed), std::optional<double>(4321.0));
    if (count > 1)
        QCOMPARE(MoneyOf(feed, Name(0)), std::optional<double>(1000.0));

    // Removed.
    QVERIFY(QFile::remove(folder + QLatin1Char('/') + Name(0)));
    QTRY_VERIFY(!Find(feed, Name(0)));
    QCOMPARE(feed.Last().teams.size(), count + 1);
    QVERIFY(Sorted(feed));
    QCOMPARE(WatchesOf(feed.TeamWatch().Descriptor()), 1);
}

void TestTeamWatch::lostEventsReadEverything() {
    TempGame game;
    const QString folder = game.File(GameFacts::kTeamFolder);
    MakeTeams(folder, 1000, 1000.0);
    MonitorFeed feed({game.drives, game.work});
    QCOMPARE(feed.Last().teams.size(), 1000);
    // The events of these writes are lost, as when the kernel's queue overflows: neither size nor time tells of
    // them, so only a reading of every file finds both.
    feed.TeamWatch().LoseEventsForTest();
    WriteMoneyInPlace(folder + QLatin1Char('/') + Name(10), 11.0);
    WriteMoneyInPlace(folder + QLatin1Char('/') + Name(900), 99.0);
    QTRY_COMPARE(MoneyOf(feed, Name(10)), std::optional<double>(11.0));
    QTRY_COMPARE(MoneyOf(feed, Name(900)), std::optional<double>(99.0));
    QCOMPARE(MoneyOf(feed, Name(500)), std::optional<double>(1000.0));
}

void TestTeamWatch::folderPutBack_data() {
    QTest::addColumn<bool>("renamed");
    QTest::newRow("renamed away") << true;
    QTest::newRow("removed") << false;
}

void TestTeamWatch::folderPutBack() {
    QFETCH(bool, renamed);
    TempGame game;
    const QString folder = game.File(GameFacts::kTeamFolder);
    MakeTeams(folder, 100, 1000.0);
    MonitorFeed feed({game.drives, game.work});
    QCOMPARE(feed.Last().teams.size(), 100);
    // A new team folder with three teams takes the old one's place.
    const QString fresh = folder + QStringLiteral(".new");
    MakeTeams(fresh, 3, 500.0);
    if (renamed)
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".old")));
    else
        QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().rename(fresh, folder));
    QTRY_COMPARE(feed.Last().teams.size(), 3);
    QCOMPARE(MoneyOf(feed, Name(2)), std::optional<double>(500.0));
    // The watch is on the new folder: a file written in place there is seen, and one watch is held.
    WriteMoneyInPlace(folder + QLatin1Char('/') + Name(1), 42.0);
    QTRY_COMPARE(MoneyOf(feed, Name(1)), std::optional<double>(42.0));
    QCOMPARE(WatchesOf(feed.TeamWatch().Descriptor()), 1);
    if (renamed) {
        // The old folder, renamed away, is no longer watched.
        WriteMoneyInPlace(folder + QStringLiteral(".old/") + Name(1), 7.0);
        QTest::qWait(200);
        QCOMPARE(MoneyOf(feed, Name(1)), std::optional<double>(42.0));
    }
}

// A window whose first frame shows no team sets the folder's watch with their first reading, not before it; a file
// written between the start and that reading is read all the same, and one written after it is told.
void TestTeamWatch::watchWaitsForTheFirstReading() {
    TempGame game;
    const QString folder = game.File(GameFacts::kTeamFolder);
    MakeTeams(folder, 3, 1000.0);
    MonitorFeed feed({game.drives, game.work}, nullptr, MonitorFeed::First::AllButTeams);
    QVERIFY(feed.Last().teams.empty());
    QVERIFY(!feed.TeamWatch().Watching());
    WriteMoneyInPlace(folder + QLatin1Char('/') + Name(1), 555.0);
    feed.Poll();
    QCOMPARE(feed.Last().teams.size(), std::size_t(3));
    QCOMPARE(MoneyOf(feed, Name(1)), std::optional<double>(555.0));
    QVERIFY(feed.TeamWatch().Watching());
    QCOMPARE(WatchesOf(feed.TeamWatch().Descriptor()), 1);
    WriteMoneyInPlace(folder + QLatin1Char('/') + Name(2), 777.0);
    QTRY_COMPARE(MoneyOf(feed, Name(2)), std::optional<double>(777.0));
}

QTEST_GUILESS_MAIN(TestTeamWatch)
#include "tst_teamwatch.moc"

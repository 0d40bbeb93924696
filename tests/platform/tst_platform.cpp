#include "support/Support.h"

#include "demo/DemoGame.h"
#include "files/SlotFile.h"
#include "platform/Cp1251.h"
#include "platform/Numbers.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <limits>

namespace {

bool WaitForFile(const QString& path, int milliseconds = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!Exists(path) || ReadAll(path).isEmpty()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Settings of this test alone, in a folder of its own.
class TempSettings {
public:
    TempSettings() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path()); }
    QSettings Open() const {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("torvalen"),
                         QStringLiteral("console"));
    }
    QTemporaryDir dir;
};

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void nativePath_data();
    void nativePath();

    void fromText_data();
    void fromText();
    void toText_data();
    void toText();
    void roundToInt16_data();
    void roundToInt16();

    void cp1251_data();
    void cp1251();
    void cp1251DecodesEveryByte();

    void hookRunsDetachedInWorkingDirectory();
    void missingHookIsFailureWithErrno();

    void settingsFileIsUserIni();
    void unsetDriveIsStartupError_data();
    void unsetDriveIsStartupError();
    void demoGameIsPlayable();
    void demoLeavesExistingSettingsAlone();
};

void TestPlatform::nativePath_data() {
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("native");
    QTest::newRow("news") << QStringLiteral("z:\\resource\\news") << QStringLiteral("/srv/game/z/resource/news");
    QTest::newRow("hook") << QStringLiteral("c:\\sobyt\\ccc7.bat") << QStringLiteral("/opt/c/sobyt/ccc7.bat");
    QTest::newRow("upper-case drive") << QStringLiteral("Z:\\resource\\rfefsfel")
                                      << QStringLiteral("/srv/game/z/resource/rfefsfel");
    QTest::newRow("team with spaces") << QStringLiteral("z:\\resource\\team\\Red Bears")
                                      << QStringLiteral("/srv/game/z/resource/team/Red Bears");
    QTest::newRow("relative") << QStringLiteral("rfefsf") << QStringLiteral("rfefsf");
}

void TestPlatform::nativePath() {
    QFETCH(QString, windows);
    QFETCH(QString, native);
    const Drives drives(QStringLiteral("/srv/game/z/"), QStringLiteral("/opt/c"));
    QCOMPARE(drives.Native(windows), native);
}

void TestPlatform::fromText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    const QString c = QStringLiteral("C");
    const QString ru = QStringLiteral("ru_RU");
    QTest::newRow("whole") << c << QStringLiteral("1000") << true << 1000.0;
    QTest::newRow("blanks and zeros") << c << QStringLiteral("  007 ") << true << 7.0;
    QTest::newRow("negative fraction") << c << QStringLiteral("-2.5") << true << -2.5;
    QTest::newRow("exponent") << c << QStringLiteral("1e3") << true << 1000.0;
    QTest::newRow("plus sign") << c << QStringLiteral("+4") << true << 4.0;
    QTest::newRow("russian comma") << ru << QStringLiteral("0,5") << true << 0.5;
    QTest::newRow("grouping is not decimal") << c << QStringLiteral("1,5") << false << 0.0;
    QTest::newRow("russian point") << ru << QStringLiteral("0.5") << false << 0.0;
    QTest::newRow("empty") << c << QString() << false << 0.0;
    QTest::newRow("blank") << c << QStringLiteral("   ") << false << 0.0;
    QTest::newRow("word") << c << QStringLiteral("сто") << false << 0.0;
    QTest::newRow("trailing junk") << c << QStringLiteral("12abc") << false << 0.0;
    QTest::newRow("nan") << c << QStringLiteral("nan") << false << 0.0;
    QTest::newRow("inf") << c << QStringLiteral("inf") << false << 0.0;
    QTest::newRow("too large") << c << QStringLiteral("1e400") << false << 0.0;
}

void TestPlatform::fromText() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QLocale::setDefault(QLocale(locale));
    const auto number = Numbers::FromText(text);
    QCOMPARE(number.has_value(), ok);
    if (ok)
        QCOMPARE(*number, value);
}

void TestPlatform::toText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const QString c = QStringLiteral("C");
    QTest::newRow("whole") << c << 1000.0 << QStringLiteral("1000");
    QTest::newRow("zero") << c << 0.0 << QStringLiteral("0");
    QTest::newRow("fraction") << c << 0.1 << QStringLiteral("0.1");
    QTest::newRow("no grouping") << c << 1234567.891 << QStringLiteral("1234567.891");
    QTest::newRow("15 digits") << c << 123456789012345678.0 << QStringLiteral("1.23456789012346e+17");
    QTest::newRow("16 digits rounded") << c << 0.1234567890123456 << QStringLiteral("0.123456789012346");
    QTest::newRow("large") << c << 1e20 << QStringLiteral("1e+20");
    QTest::newRow("negative") << c << -50.0 << QStringLiteral("-50");
    QTest::newRow("russian") << QStringLiteral("ru_RU") << 1234.5 << QStringLiteral("1234,5");
}

void TestPlatform::toText() {
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(Numbers::ToText(value), text);
    // What the box shows reads back as the same text.
    QCOMPARE(Numbers::ToText(Numbers::FromText(text).value_or(std::nan(""))), text);
}

void TestPlatform::roundToInt16_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("whole");
    QTest::newRow("2.5 to even") << 2.5 << true << 2;
    QTest::newRow("3.5 to even") << 3.5 << true << 4;
    QTest::newRow("-2.5 to even") << -2.5 << true << -2;
    QTest::newRow("2.6 up") << 2.6 << true << 3;
    QTest::newRow("top") << 32767.4 << true << 32767;
    QTest::newRow("just past the top") << 32767.5 << false << 0;
    QTest::newRow("bottom tie is even") << -32768.5 << true << -32768;
    QTest::newRow("past the bottom") << -32768.6 << false << 0;
    QTest::newRow("huge") << 1e300 << false << 0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << 0;
}

void TestPlatform::roundToInt16() {
    QFETCH(double, value);
    QFETCH(bool, ok);
    QFETCH(int, whole);
    const auto rounded = Numbers::RoundToInt16(value);
    QCOMPARE(rounded.has_value(), ok);
    if (ok)
        QCOMPARE(int(*rounded), whole);
}

void TestPlatform::cp1251_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("latin") << QStringLiteral("abc") << true << QByteArray("abc");
    QTest::newRow("cyrillic") << QStringLiteral("Привет") << true << QByteArray::fromHex("cff0e8e2e5f2");
    QTest::newRow("yo") << QStringLiteral("Ёё") << true << QByteArray::fromHex("a8b8");
    QTest::newRow("euro sign") << QStringLiteral("€") << true << QByteArray::fromHex("88");
    QTest::newRow("zero char") << QString(2, QChar(0)) << true << QByteArray(2, '\0');
    QTest::newRow("chinese") << QStringLiteral("a漢b") << false << QByteArray();
    QTest::newRow("latin with accent not in page") << QStringLiteral("ő") << false << QByteArray();
    QTest::newRow("emoji") << QStringLiteral("x\U0001F600") << false << QByteArray();
}

void TestPlatform::cp1251() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    QVERIFY(Cp1251::Available());
    const auto encoded = Cp1251::Encode(text);
    QCOMPARE(encoded.has_value(), ok);
    QCOMPARE(Cp1251::Representable(text), ok);
    if (ok) {
        QCOMPARE(*encoded, bytes);
        QCOMPARE(Cp1251::Decode(bytes), text);
    }
}

void TestPlatform::cp1251DecodesEveryByte() {
    // One character per byte, and every one of them encodes back to the same byte.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QString text = Cp1251::Decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(Cp1251::Encode(text).value_or(QByteArray()), all);
}

void TestPlatform::hookRunsDetachedInWorkingDirectory() {
    TempGame game;
    const QString marker = game.z + QStringLiteral("/started");
    WriteAll(game.c + QStringLiteral("/sobyt/ccc3.bat"),
             ("#!/bin/sh\nsleep 0.2\necho \"$# $(pwd)\" > '" + marker + "'\n").toUtf8());
    ProcessHookStarter starter(game.drives);
    QElapsedTimer clock;
    clock.start();
    starter.Start(QStringLiteral("c:\\sobyt\\ccc3.bat"));
    QVERIFY2(clock.elapsed() < 150, "the start waited for the script");
    QVERIFY(WaitForFile(marker));
    QCOMPARE(QString::fromUtf8(ReadAll(marker)).trimmed(), QStringLiteral("0 ") + QDir(game.work).canonicalPath());
}

void TestPlatform::missingHookIsFailureWithErrno() {
    TempGame game;
    ProcessHookStarter starter(game.drives);
    try {
        starter.Start(QStringLiteral("c:\\sobyt\\ccc9.bat"));
        QFAIL("a missing script was started");
    } catch (const PlatformError& error) {
        QCOMPARE(error.Number(), ENOENT);
        QVERIFY(error.Text().contains(game.c + QStringLiteral("/sobyt/ccc9.bat")));
    }
}

void TestPlatform::settingsFileIsUserIni() {
    TempSettings settings;
    QCOMPARE(Settings::FilePath(), settings.dir.path() + QStringLiteral("/torvalen/console.ini"));
    QVERIFY(!Settings::Value(Settings::kAdminLogin).has_value());
    settings.Open().setValue(QStringLiteral("AdminLogin"), QStringLiteral("Админ"));
    QCOMPARE(Settings::Value(Settings::kAdminLogin).value_or(QString()), QStringLiteral("Админ"));
}

void TestPlatform::unsetDriveIsStartupError_data() {
    QTest::addColumn<QString>("driveZ");
    QTest::addColumn<QString>("driveC");
    QTest::addColumn<QString>("missingKey");
    QTest::newRow("no DriveZ") << QString() << QStringLiteral("/c") << QStringLiteral("DriveZ");
    QTest::newRow("blank DriveZ") << QStringLiteral("  ") << QStringLiteral("/c") << QStringLiteral("DriveZ");
    QTest::newRow("no DriveC") << QStringLiteral("/z") << QString() << QStringLiteral("DriveC");
}

void TestPlatform::unsetDriveIsStartupError() {
    QFETCH(QString, driveZ);
    QFETCH(QString, driveC);
    QFETCH(QString, missingKey);
    TempSettings settings;
    {
        QSettings ini = settings.Open();
        if (!driveZ.isNull())
            ini.setValue(QStringLiteral("DriveZ"), driveZ);
        if (!driveC.isNull())
            ini.setValue(QStringLiteral("DriveC"), driveC);
    }
    try {
        Drives::FromSettings();
        QFAIL("started without a drive");
    } catch (const StartupError& error) {
        QVERIFY(error.Message().contains(missingKey));
        QVERIFY(error.Message().contains(Settings::FilePath()));
    }
}

void TestPlatform::demoGameIsPlayable() {
    QTemporaryDir folder;
    TempGame game;
    const QString work = DemoGame::Create(folder.path());
    QVERIFY(QDir(work).exists());
    QVERIFY(QDir(folder.path() + QStringLiteral("/z/resource/team")).exists());
    for (const char* name : {"rfefsfbir", "rfefsfcen", "rfefsfel"}) {
        const QString path = folder.path() + QStringLiteral("/z/resource/") + QLatin1String(name);
        QCOMPARE(ReadAll(path).size(), 152);
        for (double value : ReadSlots(path, 1, kFirstGood, kLastGood))
            QVERIFY(value > 0);
    }
    // The scripts start like the game's own and leave their name in the demo log.
    const Drives drives(folder.path() + QStringLiteral("/z"), folder.path() + QStringLiteral("/c"));
    ProcessHookStarter starter(drives);
    starter.Start(QStringLiteral("c:\\sobyt\\ccc27.bat"));
    const QString log = folder.path() + QStringLiteral("/hooks.log");
    QVERIFY(WaitForFile(log));
    QVERIFY(ReadAll(log).startsWith("ccc27.bat "));
    for (int n = 1; n <= 26; ++n)
        QVERIFY(Exists(folder.path() + QStringLiteral("/c/sobyt/ccc%1.bat").arg(n)));
    QVERIFY(Exists(folder.path() + QStringLiteral("/c/sobyt/cccend.bat")));
}

void TestPlatform::demoLeavesExistingSettingsAlone() {
    TempSettings settings;
    QStandardPaths::setTestModeEnabled(true);
    QDir(DemoGame::Folder()).removeRecursively();
    // First run: the demo is made and the settings point at it.
    const QString work = DemoGame::Ensure();
    QVERIFY(work.startsWith(DemoGame::Folder()));
    QCOMPARE(Settings::Value(Settings::kAdminLogin).value_or(QString()), QStringLiteral("admin"));
    QCOMPARE(Settings::Value(Settings::kDriveZ).value_or(QString()), DemoGame::Folder() + QStringLiteral("/z"));
    // Later runs use the settings as they are, even when they point elsewhere.
    settings.Open().setValue(QStringLiteral("DriveZ"), QStringLiteral("/mnt/game"));
    QDir(DemoGame::Folder() + QStringLiteral("/z")).removeRecursively();
    DemoGame::Ensure();
    QCOMPARE(Settings::Value(Settings::kDriveZ).value_or(QString()), QStringLiteral("/mnt/game"));
    QVERIFY(!QDir(DemoGame::Folder() + QStringLiteral("/z")).exists());
    QDir(DemoGame::Folder()).removeRecursively();
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"

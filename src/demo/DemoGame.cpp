// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoGame.h"

#include "files/GameFacts.h"
#include "files/ResourceKind.h"
#include "files/SlotFile.h"
#include "platform/Drives.h"
#include "platform/DurableSave.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <array>
#include <cerrno>

namespace {

// Lays out a small playable game under one folder: a sample market, the hook scripts and a working
// directory. Ensure is the entry for a normal start and goes by the settings file alone: when
// there is one it only makes sure of the working directory, otherwise it calls Create and then
// writes settings that name the folders Create used. The settings come last, so a layout that
// fails with an exception leaves none behind and the next start lays everything out again. Create
// can also be called alone for any folder.
struct Good {
    double quantity;
    double price;
    double elasticity;
};

// Goods 1 to 16 in catalogue order: a market that a few dozen events move visibly but do not empty.
constexpr std::array<Good, 16> kMarket = {{
    {5000, 45, 1.2},  // petrol
    {8000, 12, 0.8},  // grain
    {6000, 20, 0.9},  // coal
    {1500, 140, 1.5}, // furs and leather
    {400, 2500, 1.1}, // motor vehicles
    {300, 4000, 1.3}, // armament
    {7000, 8, 0.7},   // paper
    {900, 1200, 1.6}, // computers
    {200, 9000, 2.0}, // precious metals
    {6500, 15, 1.0},  // fruit
    {2500, 60, 0.6},  // medicines
    {4000, 35, 0.9},  // steel
    {5500, 30, 1.1},  // meat
    {4500, 25, 1.0},  // building materials
    {7500, 10, 0.8},  // soya
    {3000, 40, 1.2},  // rubber
}};

// mkpath also makes missing parents and succeeds when the folder is already there, so a repeated
// layout passes through here without an error.
void MakePath(const QString& path) {
    if (!QDir().mkpath(path))
        throw PlatformError(EACCES, QStringLiteral("Не удалось создать каталог %1").arg(path));
}

void WriteText(const QString& path, const QByteArray& text, bool executable) {
    DurableSave::Replace(path, text);
    // Done after the replace, because the permissions are read from the file now at the path; the
    // owner's execute bit is added to those it already has.
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

QByteArray ShellQuoted(const QString& text) {
    QByteArray bytes = QFile::encodeName(text);
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens it again: a'b becomes 'a'\''b'.
    bytes.replace('\'', "'\\''");
    return '\'' + bytes + '\'';
}

void WriteHook(const QString& folder, const QString& name, const QString& log) {
    // The date command is written out as text and runs at each start of the hook, not now. The
    // name stands inside double quotes unescaped, so it must hold no character special to the
    // shell; names such as ccc1.bat do not.
    const QByteArray script = "#!/bin/sh\n# Demo hook: notes its own start in the demo game's log.\necho \"" +
                              name.toUtf8() + " $(date '+%Y-%m-%d %H:%M:%S')\" >> " + ShellQuoted(log) + "\n";
    WriteText(folder + QLatin1Char('/') + name, script, true);
}

// The member pointer picks one column of the market, so the same loop serves quantity, price and
// elasticity.
void WriteMarketFile(const QString& path, double Good::*field) {
    std::array<double, 16> values{};
    for (std::size_t i = 0; i < kMarket.size(); ++i)
        values[i] = kMarket[i].*field;
    // The array starts at petrol, not at money: values[0] goes to resource 1, at byte offset 1 - 1
    // + 9 * 1 = 9. Rubber, resource 16, starts at 144, so a new file ends up 152 bytes long and
    // its money slot reads as zero.
    WriteSlots(path, SlotFile::kStartingBase, kFirstGood, kLastGood, values);
}

} // namespace

namespace DemoGame {

QString Folder() {
    // The generic location carries no application name, so the folder does not depend on what name
    // the application has set.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("torvalen/console/demo"));
}

QString Create(const QString& folder) {
    const QDir root(folder);
    const QString work = root.filePath(QStringLiteral("work"));
    const Drives drives(root.filePath(QStringLiteral("z")), root.filePath(QStringLiteral("c")));
    const QString sobyt = drives.Native(GameFacts::kHookFolder);
    MakePath(work);
    // This also makes the resource folder above it, where the three market files are written next.
    MakePath(drives.Native(GameFacts::kTeamFolder));
    MakePath(sobyt);

    WriteMarketFile(drives.Native(GameFacts::kQuantityFile), &Good::quantity);
    WriteMarketFile(drives.Native(GameFacts::kPriceFile), &Good::price);
    WriteMarketFile(drives.Native(GameFacts::kElasticityFile), &Good::elasticity);

    const QString log = root.filePath(QStringLiteral("hooks.log"));
    // Runs from 1 to 27 inclusive, ccc1.bat to ccc27.bat; the draw's numbers 28 and 29 name no
    // event and get no script.
    for (int n = 1; n <= GameFacts::kEvents; ++n)
        WriteHook(sobyt, GameFacts::EventHookName(n), log);
    WriteHook(sobyt, GameFacts::kFinalHookName, log);
    return work;
}

QString Ensure() {
    const QString folder = Folder();
    const QString work = QDir(folder).filePath(QStringLiteral("work"));
    if (QFileInfo::exists(Settings::FilePath())) {
        MakePath(work);
        return work;
    }
    Create(folder);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("torvalen"),
                       QStringLiteral("console"));
    // These two paths must stay the same as those Create gives to Drives, or the console would
    // look for the game where nothing was laid out.
    settings.setValue(QLatin1String(Settings::kDriveZ), QDir(folder).filePath(QStringLiteral("z")));
    settings.setValue(QLatin1String(Settings::kDriveC), QDir(folder).filePath(QStringLiteral("c")));
    settings.setValue(QLatin1String(Settings::kAdminLogin), QStringLiteral("admin"));
    // setValue may only keep the values in memory; sync writes them out, so the status below tells
    // of the write itself.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw PlatformError(EIO, QStringLiteral("Не удалось записать файл настроек %1").arg(settings.fileName()));
    return work;
}

} // namespace DemoGame

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "GameFileRead.h"
#include "ResourceKind.h"
#include "SlotFile.h"

#include <array>
#include <span>

class ByteFile;

class Drives;

// One team's file z:\resource\team\<name>, read by the player stations: the team password as a text record at
// position 1, then the 17 starting quantities as slots from position 10.
namespace TeamFile {

inline constexpr int kMaxPasswordBytes = 5; // the record must end before the first slot at position 10
// A whole team file ends with the last slot.
inline constexpr qint64 kBytes = SlotFile::End(SlotFile::kTeamBase, kLastGood);

// The team name rule: a name the rule refuses is treated as no name at all.
bool NameAllowed(const QString& name);

// Why a team name or password cannot be registered, in words for the administrator; empty when it can.
QString Refusal(const QString& name, const QString& password);

// Copies the starting quantities stored in rfefsf into the team's file with its password, in one opening of
// the file. The name must pass NameAllowed and Refusal must be empty.
void Register(const Drives& drives, const QString& name, const QString& password);
// The same with the quantities given (17, money first) instead of those of rfefsf.
void Write(const Drives& drives, const QString& name, const QString& password, std::span<const double> quantities);

// Deletes every file of the team folder (links and FIFOs included, never followed; folders stay), going on past
// any that cannot be deleted and ignoring every failure; nothing is deleted when the team folder is itself a link.
void DeleteAll(const Drives& drives);

struct Entry {
    QString name;
    double money = 0;
    QString problem; // why the file could not be read ("number: text"); empty when it was
    std::array<double, kResourceCount> quantities{}; // the starting quantities, money first
    int recordBytes = 0; // the password record's length as its file gives it: type, count and text
};

// How many of the 17 slots, money first, a password record of `recordBytes` runs into: their bytes are the
// password's, not numbers.
int SlotsUnderPassword(int recordBytes);

// The registered teams, sorted by name, each with its starting money, for a display: files are opened read-only,
// nothing is created, and only regular files count (links, folders and FIFOs are passed over). An empty or
// missing folder gives none; a team folder that cannot be opened (a link, no drive) throws PlatformError.
QList<Entry> List(const Drives& drives);

// One team of the list read again, as List reads it: for a display that was told this one file changed.
Entry Read(const Drives& drives, const QString& name);

// A team's name from its file's name: UTF-8, or else Windows-1251 as another program of the game may write it
// (`foreign` then).
QString NameFromFile(const QByteArray& raw, bool* foreign);

// One team file as a read-only reading found it: its password record's type code and byte count as the file
// gives them, and the 17 starting quantities, money first, zero past the end of a short file.
struct TeamRead {
    QString name;             // NameFromFile of the file's name
    bool foreignName = false; // the name's bytes are not UTF-8
    GameFileRead file;
    quint16 type = 0;   // the record's type code: a text record's is VariantStringRecord::kText
    quint16 length = 0; // its byte count
    std::array<double, kResourceCount> quantities{};

    // Long enough to hold every slot.
    bool Whole() const { return file.size >= kBytes; }
    bool TextRecord() const;
    // The record's length: type, count and text; a record of any other type holds no text.
    int RecordBytes() const { return TextRecord() ? 4 + length : 4; }
};

// The password record at the head of an open team file, as ReadTeam reads it, with its text when it is a text
// record (at most kMaxPasswordBytes + 1 bytes of it: enough to tell one that is too long).
struct PasswordRecord {
    quint16 type = 0;
    quint16 length = 0;
    QByteArray text;
    bool TextRecord() const;
    int RecordBytes() const { return TextRecord() ? 4 + length : 4; }
};
PasswordRecord ReadPassword(ByteFile& file);

// The file `raw` of the open team folder at `folderPath`, by the name's own bytes.
TeamRead ReadTeam(const FolderHandle& folder, const QString& folderPath, const QByteArray& raw);

} // namespace TeamFile

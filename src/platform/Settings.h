// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// The installation settings: an INI file in the user's configuration folder (torvalen/console.ini), with the
// system-wide file behind it: a key the user's file lacks is read from the system-wide one.
// A settings file is opened without blocking and looked at on the open descriptor before it is read: a FIFO or a
// device standing there is never read, and a file swapped in between cannot be read instead.
namespace Settings {

inline constexpr const char* kDriveZ = "DriveZ";
inline constexpr const char* kDriveC = "DriveC";
inline constexpr const char* kAdminLogin = "AdminLogin";
inline constexpr const char* kWorkDir = "WorkDir";

// The user's settings file, whether or not it exists yet.
QString FilePath();
// The system-wide settings file, whether or not it exists.
QString SystemFilePath();

// What is wrong with the settings file at `path` as a file: not a regular file, or not readable; the message
// names it. Empty when it is a readable regular file or there is none.
QString FileProblem(const QString& path);
// FileProblem of the user's file, then of the system-wide one.
QString FilesProblem();

// A key's text, or nothing when it is unset or holds no single text (see Problem).
std::optional<QString> Value(const char* key);

// The file that gives `key` its value: the user's, or the system-wide one behind it; empty when neither does.
QString FileHolding(const char* key);

// What is wrong with a key's value as the file holds it, naming the key and the file; empty when nothing is.
QString Problem(const char* key);

// The console's working folder: the one that holds rfefsf, pdadsdw and the journal, where hook scripts start.
struct WorkDir {
    enum class From { Setting, CommandLine, Current };
    QString path;    // absolute; set even when `problem` is not empty (the folder that would be used)
    From from = From::Current;
    QString problem; // why it cannot serve, naming the key and the file; empty when it can
};

// `commandLine` (the monitor's --workdir, already absolute) wins; then WorkDir; then `current`, unless that is
// `home`, the home folder, where a desktop menu starts programs.
WorkDir ChooseWorkDir(const QString& commandLine, const QString& current, const QString& home);
// The same from the process's own current folder and home folder.
WorkDir ChooseWorkDir(const QString& commandLine = {});

// Where the folder came from, as a check line says it: "параметр WorkDir в файле настроек …", "параметр
// --workdir", "текущий каталог".
QString Origin(const WorkDir& workDir);

} // namespace Settings

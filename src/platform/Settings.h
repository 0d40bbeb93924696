// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// The installation settings: an INI file in the user's configuration folder
// (torvalen/console.ini), with the system-wide file behind it as QSettings does by itself.
namespace Settings {

inline constexpr const char* kDriveZ = "DriveZ";
inline constexpr const char* kDriveC = "DriveC";
inline constexpr const char* kAdminLogin = "AdminLogin";

// The user's settings file, whether or not it exists yet.
QString FilePath();

// A key's text, or nothing when it is unset or holds no single text (see Problem).
std::optional<QString> Value(const char* key);

// What is wrong with a key's value as the file holds it, naming the key and the file; empty when nothing is.
QString Problem(const char* key);

} // namespace Settings

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "GamePath.h"

#include <QString>

#include "PlatformError.h"

// The game names its files by Windows paths (z:\resource\news, c:\sobyt\ccc1.bat). Where there are no drive
// letters, two directories of the installation settings stand for z: and c:.
class Drives {
public:
    Drives() = default;
    Drives(QString driveZ, QString driveC);

    // From the installation settings; a missing or empty key is a StartupError naming the file and the key.
    static Drives FromSettings();

    // z:\resource\news -> <DriveZ>/resource/news; a relative path stays relative to the working directory.
    QString Native(const QString& windowsPath) const;

    // The same file as a game path: the drive's folder is its trusted root, and nothing below it is followed
    // through a link (z:\resource\news -> root <DriveZ>, below it resource/news).
    GamePath File(const QString& windowsPath) const;

    // Why the share is not there, in a sentence that names the setting and the folder: the folder DriveZ names is
    // missing, or holds no resource/ (a share not mounted leaves its empty mount point). Empty when both are there.
    QString ShareProblem() const;

private:
    QString z_;
    QString c_;
};

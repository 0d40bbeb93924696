// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileKind.h"

#include <sys/stat.h>

// Sorts the type bits of a mode into one kind of file and gives the Russian noun and pronouns a
// message needs for that kind. Neither step touches the disk: the caller has read the mode
// already. A link is recognised only in a mode from lstat or a no-follow fstatat, since plain stat
// reports the link's target instead.
FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
#ifdef S_ISSOCK
    if (S_ISSOCK(mode))
        return FileKind::Socket;
#endif
#ifdef S_ISBLK
    if (S_ISBLK(mode))
        return FileKind::Device;
#endif
    if (S_ISCHR(mode))
        return FileKind::Device;
    return FileKind::Unknown;
}

FileKindWords WordsFor(FileKind kind) {
    switch (kind) {
    case FileKind::Regular:
        return {QStringLiteral("обычный файл"), QStringLiteral("его"), QStringLiteral("него")};
    case FileKind::Link:
        return {QStringLiteral("символическая ссылка"), QStringLiteral("её"), QStringLiteral("неё")};
    case FileKind::Folder:
        return {QStringLiteral("папка"), QStringLiteral("её"), QStringLiteral("неё")};
    case FileKind::Fifo:
        return {QStringLiteral("именованный канал"), QStringLiteral("его"), QStringLiteral("него")};
    case FileKind::Socket:
        return {QStringLiteral("сокет"), QStringLiteral("его"), QStringLiteral("него")};
    case FileKind::Device:
        return {QStringLiteral("устройство"), QStringLiteral("его"), QStringLiteral("него")};
    // Missing, Unreachable and Unknown end here; the first two cannot come from KindOfMode, which
    // needs a mode that was actually read.
    default:
        return {QStringLiteral("файл неизвестного типа"), QStringLiteral("его"), QStringLiteral("него")};
    }
}

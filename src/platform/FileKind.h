// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <sys/types.h>

// What kind of file stands at a path, told from the mode a stat or lstat answered, and the Russian words every
// message uses for it: the check's lines, the hook starter's refusal, the durable save, the game files, the journal.
enum class FileKind { Missing, Regular, Link, Folder, Fifo, Socket, Device, Unknown, Unreachable };

FileKind KindOfMode(mode_t mode);

// The kind's name, and the pronoun that stands for it: "Удалите её", "вместо неё".
struct FileKindWords {
    QString name;
    QString it;
    QString afterPreposition;
};

FileKindWords WordsFor(FileKind kind);

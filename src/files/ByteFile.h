// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/GamePath.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// One opening of a game file under the shared rules: opened for reading and writing, created empty when
// missing (also for a read), bytes past the end read as zero, writing past the end fills the gap with zeros,
// never shortened. Closed when the object goes. Failures throw PlatformError with the system's number.
// No symbolic link below the path's trusted root is followed, and only a regular file is ever opened: a link,
// a folder, a FIFO or a device where a game file should be is refused, and nothing is created through it.
class ByteFile {
public:
    enum class Mode {
        ReadWrite, // the game's own rule: created when missing
        ReadOnly,  // for a display: a missing file is an error (ENOENT) and nothing is created
        Existing,  // read and written, but a missing file is an error (ENOENT) and nothing is created
    };

    // `created` is the mode a missing file is created with (less the umask).
    explicit ByteFile(const GamePath& path, Mode mode = Mode::ReadWrite, unsigned created = 0666);
    // Read-only, a file of a folder already open, by the name's own bytes: a name that is not in the system's
    // encoding is still the file another program wrote. `shown` names it in errors.
    ByteFile(const FolderHandle& folder, const QByteArray& name, const QString& shown);
    ~ByteFile();
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    // `length` bytes from the 0-based `offset`; whatever lies past the end of the file is zero.
    QByteArray Read(std::int64_t offset, int length);
    void Write(std::int64_t offset, const QByteArray& bytes);
    // Flushes what was written to the disk itself, for a writer that records the write as done afterwards.
    void Sync();
    // Closes now and reports what the system says of it (a network share may only fail here).
    void Close();

    // True when this opening brought the file into existence.
    bool Created() const { return created_; }
    // Closes the file and, when this opening created it, removes it again; ignores every failure. For a writer
    // that failed half-way and must not leave a file behind that others would take for a whole one.
    void Discard() noexcept;

    const QString& Path() const { return path_; }

private:
    void Open(const FolderHandle& folder, Mode mode, unsigned created);

    QString path_;
    QByteArray name_;
    FolderHandle folder_; // the folder a path named, for Discard; none when the folder was given open
    Descriptor file_;
    bool created_ = false;
};

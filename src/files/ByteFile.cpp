// SPDX-License-Identifier: GPL-3.0-or-later
#include "ByteFile.h"

#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

#include <QFile>

#include <cerrno>

namespace {

[[noreturn]] void Refuse(const FolderHandle& folder, const QByteArray& name, int number, const QString& path) {
    if (Fs::LookAt(folder, name).kind == FileKind::Link)
        throw PlatformError(ELOOP, GameFiles::LinkRefusal(path));
    throw PlatformError::FromErrno(number, path);
}

} // namespace

ByteFile::ByteFile(const GamePath& path, Mode mode, unsigned created)
    : path_(path.Full()), name_(QFile::encodeName(path.Name())) {
    folder_ = GameFiles::OpenFolder(path.Parent(), path_);
    Open(folder_, mode, created);
}

ByteFile::ByteFile(const FolderHandle& folder, const QByteArray& name, const QString& shown)
    : path_(shown), name_(name) {
    Open(folder, Mode::ReadOnly, 0);
}

void ByteFile::Open(const FolderHandle& folder, Mode mode, unsigned created) {
    const QByteArray& name = name_;
    // Looked at before it is opened, so that a device planted in its place is never opened at all.
    if (const FileLook seen = Fs::LookAt(folder, name); seen.Exists()) {
        if (seen.kind == FileKind::Link)
            throw PlatformError(ELOOP, GameFiles::LinkRefusal(path_));
        if (seen.kind == FileKind::Folder)
            throw PlatformError::FromErrno(EISDIR, path_);
        if (seen.kind != FileKind::Regular)
            throw PlatformError(EINVAL, GameFiles::NotRegularRefusal(path_));
    }
    if (mode == Mode::ReadOnly) {
        file_ = Fs::OpenAt(folder, name, Fs::Access::Read);
    } else if (mode == Mode::Existing) {
        file_ = Fs::OpenAt(folder, name, Fs::Access::ReadWrite);
    } else {
        // Other programs of the game open the same files between our operations: no lock, default sharing.
        // Created exclusively first, so that the opening knows whether the file is its own.
        for (int attempt = 0; attempt < 3 && !file_.Valid(); ++attempt) {
            file_ = Fs::OpenAt(folder, name, Fs::Access::ReadWrite, Fs::Create::Exclusive, created);
            if (file_.Valid()) {
                created_ = true;
                break;
            }
            if (errno != EEXIST)
                break;
            file_ = Fs::OpenAt(folder, name, Fs::Access::ReadWrite);
            if (!file_.Valid() && errno != ENOENT) // ENOENT: it went meanwhile, try again
                break;
        }
    }
    if (!file_.Valid())
        Refuse(folder, name, errno, path_);
    const FileLook opened = Fs::LookAt(file_);
    if (opened.kind == FileKind::Unreachable) {
        Discard();
        throw PlatformError::FromErrno(opened.error, path_);
    }
    if (opened.kind != FileKind::Regular) {
        Discard();
        throw PlatformError(opened.kind == FileKind::Folder ? EISDIR : EINVAL, GameFiles::NotRegularRefusal(path_));
    }
}

ByteFile::~ByteFile() = default;

void ByteFile::Close() {
    if (const int number = file_.Close())
        throw PlatformError::FromErrno(number, path_);
}

void ByteFile::Sync() {
    // A file system that cannot sync (some network shares answer EINVAL) still holds the bytes written.
    if (const int number = Fs::SyncData(file_); number != 0 && number != EINVAL && number != ENOTSUP)
        throw PlatformError::FromErrno(number, path_);
}

void ByteFile::Discard() noexcept {
    file_ = Descriptor();
    if (created_ && folder_.Valid())
        Fs::RemoveAt(folder_, name_);
    created_ = false;
}

QByteArray ByteFile::Read(std::int64_t offset, int length) {
    QByteArray bytes(length, '\0');
    // Whatever lies past the end of the file stays zero.
    if (Fs::ReadAt(file_, bytes.data(), length, offset) < 0)
        throw PlatformError::FromErrno(errno, path_);
    return bytes;
}

void ByteFile::Write(std::int64_t offset, const QByteArray& bytes) {
    if (const int number = Fs::WriteAt(file_, bytes.constData(), bytes.size(), offset))
        throw PlatformError::FromErrno(number, path_);
}

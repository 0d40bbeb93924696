// SPDX-License-Identifier: GPL-3.0-or-later
#include "ByteFile.h"

#include "platform/FileKind.h"
#include "platform/PlatformError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
long long ReadAt(int fd, char* data, int length, std::int64_t offset) {
    if (_lseeki64(fd, offset, SEEK_SET) < 0)
        return -1;
    return _read(fd, data, static_cast<unsigned>(length));
}
long long WriteAt(int fd, const char* data, int length, std::int64_t offset) {
    if (_lseeki64(fd, offset, SEEK_SET) < 0)
        return -1;
    return _write(fd, data, static_cast<unsigned>(length));
}
int CloseFd(int fd) {
    return _close(fd);
}
#else
long long ReadAt(int fd, char* data, int length, std::int64_t offset) {
    return ::pread(fd, data, static_cast<size_t>(length), static_cast<off_t>(offset));
}
long long WriteAt(int fd, const char* data, int length, std::int64_t offset) {
    return ::pwrite(fd, data, static_cast<size_t>(length), static_cast<off_t>(offset));
}
int CloseFd(int fd) {
    return ::close(fd);
}

// O_NOFOLLOW refuses a link as the file itself; O_NONBLOCK keeps a FIFO from holding the console, and O_NOCTTY a
// terminal from becoming its own; neither changes anything for a regular file.
constexpr int kSafe = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

[[noreturn]] void Refuse(int folder, const QByteArray& name, int number, const QString& path) {
    struct stat info {};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        KindOfMode(info.st_mode) == FileKind::Link)
        throw PlatformError(ELOOP, GameFiles::LinkRefusal(path));
    throw PlatformError::FromErrno(number, path);
}
#endif

} // namespace

ByteFile::ByteFile(const GamePath& path, Mode mode, unsigned created) : path_(path.Full()), name_(path.Name()) {
#ifdef _WIN32
    Q_UNUSED(created);
    // Other programs of the game open the same files between our operations: no lock, default sharing.
    const int flags = mode == Mode::ReadOnly ? _O_RDONLY | _O_BINARY : _O_RDWR | _O_CREAT | _O_BINARY;
    fd_ = _wsopen(reinterpret_cast<const wchar_t*>(path_.utf16()), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (fd_ < 0)
        throw PlatformError::FromErrno(errno, path_);
#else
    folder_ = GameFiles::OpenFolder(path.Parent(), path_);
    const QByteArray name = QFile::encodeName(name_);
    // Looked at before it is opened, so that a device planted in its place is never opened at all.
    struct stat seen {};
    if (::fstatat(folder_.Fd(), name.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0) {
        const FileKind kind = KindOfMode(seen.st_mode);
        if (kind == FileKind::Link)
            throw PlatformError(ELOOP, GameFiles::LinkRefusal(path_));
        if (kind == FileKind::Folder)
            throw PlatformError::FromErrno(EISDIR, path_);
        if (kind != FileKind::Regular)
            throw PlatformError(EINVAL, GameFiles::NotRegularRefusal(path_));
    }
    if (mode == Mode::ReadOnly) {
        fd_ = ::openat(folder_.Fd(), name.constData(), O_RDONLY | kSafe);
    } else {
        // Other programs of the game open the same files between our operations: no lock, default sharing.
        // Created exclusively first, so that the opening knows whether the file is its own.
        for (int attempt = 0; attempt < 3 && fd_ < 0; ++attempt) {
            fd_ = ::openat(folder_.Fd(), name.constData(), O_RDWR | O_CREAT | O_EXCL | kSafe,
                           static_cast<mode_t>(created));
            if (fd_ >= 0) {
                created_ = true;
                break;
            }
            if (errno != EEXIST)
                break;
            fd_ = ::openat(folder_.Fd(), name.constData(), O_RDWR | kSafe);
            if (fd_ < 0 && errno != ENOENT) // ENOENT: it went meanwhile, try again
                break;
        }
    }
    if (fd_ < 0)
        Refuse(folder_.Fd(), name, errno, path_);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int number = errno;
        Discard();
        throw PlatformError::FromErrno(number, path_);
    }
    if (const FileKind kind = KindOfMode(info.st_mode); kind != FileKind::Regular) {
        Discard();
        throw PlatformError(kind == FileKind::Folder ? EISDIR : EINVAL, GameFiles::NotRegularRefusal(path_));
    }
#endif
}

ByteFile::~ByteFile() {
    if (fd_ >= 0)
        CloseFd(fd_);
}

void ByteFile::Close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && CloseFd(fd) != 0)
        throw PlatformError::FromErrno(errno, path_);
}

void ByteFile::Sync() {
#ifdef _WIN32
    if (_commit(fd_) != 0)
        throw PlatformError::FromErrno(errno, path_);
#else
    while (::fdatasync(fd_) != 0) {
        if (errno == EINTR)
            continue;
        // A file system that cannot sync (some network shares answer EINVAL) still holds the bytes written.
        if (errno == EINVAL || errno == ENOTSUP)
            return;
        throw PlatformError::FromErrno(errno, path_);
    }
#endif
}

void ByteFile::Discard() noexcept {
    if (fd_ >= 0)
        CloseFd(fd_);
    fd_ = -1;
#ifndef _WIN32
    if (created_ && folder_.Fd() >= 0)
        ::unlinkat(folder_.Fd(), QFile::encodeName(name_).constData(), 0);
#else
    if (created_)
        _wunlink(reinterpret_cast<const wchar_t*>(path_.utf16()));
#endif
    created_ = false;
}

QByteArray ByteFile::Read(std::int64_t offset, int length) {
    QByteArray bytes(length, '\0');
    int done = 0;
    while (done < length) {
        const long long n = ReadAt(fd_, bytes.data() + done, length - done, offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::FromErrno(errno, path_);
        }
        if (n == 0)
            break; // end of file: the rest stays zero
        done += static_cast<int>(n);
    }
    return bytes;
}

void ByteFile::Write(std::int64_t offset, const QByteArray& bytes) {
    int done = 0;
    while (done < bytes.size()) {
        const long long n =
            WriteAt(fd_, bytes.constData() + done, static_cast<int>(bytes.size()) - done, offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::FromErrno(errno, path_);
        }
        done += static_cast<int>(n);
    }
}

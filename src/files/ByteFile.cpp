#include "ByteFile.h"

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
int OpenRw(const QString& path) {
    return _wsopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDWR | _O_CREAT | _O_BINARY, _SH_DENYNO,
                   _S_IREAD | _S_IWRITE);
}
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
int OpenRw(const QString& path) {
    // Other programs of the game open the same files between our operations: no lock, default sharing.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}
long long ReadAt(int fd, char* data, int length, std::int64_t offset) {
    return ::pread(fd, data, static_cast<size_t>(length), static_cast<off_t>(offset));
}
long long WriteAt(int fd, const char* data, int length, std::int64_t offset) {
    return ::pwrite(fd, data, static_cast<size_t>(length), static_cast<off_t>(offset));
}
int CloseFd(int fd) {
    return ::close(fd);
}
#endif

} // namespace

ByteFile::ByteFile(const QString& path) : path_(path) {
    fd_ = OpenRw(path);
    if (fd_ < 0)
        throw PlatformError::FromErrno(errno, path);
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

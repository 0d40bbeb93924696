// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every call of the file system the programs make, in one place: the one safe opening and the descriptor it
// returns, the look at a path that never follows a link, a file's identity, the few questions about a folder
// (room left, access, the kind of file system), and the record locks of an open file. Calls interrupted by a signal
// are retried here; a failure returns the system's error number (or an invalid descriptor with errno set), so that
// each caller words it its own way.

#include "platform/FileKind.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// An open descriptor of the system, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now: 0, or the system's error number (a network share may report a failed write only here).
    int Close();
    // Hands the descriptor over to whatever closes it instead (a folder stream).
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Where a file lies (device and inode) and when its contents and its inode last changed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool SameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// What stands at a path itself. `kind` is Missing when nothing does, Unreachable when the look failed otherwise
// (`error` then holds the system's number).
struct FileLook {
    FileKind kind = FileKind::Missing;
    int error = 0;
    unsigned mode = 0; // the permission bits and the type, as the system gives them
    std::int64_t size = 0;
    unsigned owner = 0;
    unsigned links = 0;
    FileIdentity identity;

    bool Exists() const { return kind != FileKind::Missing && kind != FileKind::Unreachable; }
};

namespace Fs {

// A link is looked at as itself (lstat).
FileLook Look(const QString& path);
// A link is followed to what it names (stat), for a folder that an installation may reach through a link.
FileLook LookThrough(const QString& path);
// An entry of an open folder, as itself.
FileLook LookAt(const Descriptor& folder, const QByteArray& name);
// An open file.
FileLook LookAt(const Descriptor& file);

enum class Access { Read, Write, ReadWrite };
enum class Create { No, Exclusive };

// The one opening: a link as the file itself is refused (ELOOP), a FIFO never holds the caller (O_NONBLOCK), a
// terminal never becomes the caller's own, and the descriptor closes on exec. Invalid, with errno, on failure.
Descriptor Open(const QString& path, Access access, Create create = Create::No, unsigned mode = 0666);
// The same where the installation chose the path and a link to it is its own choice (the settings file).
Descriptor OpenFollowing(const QString& path, Access access);
Descriptor OpenAt(const Descriptor& folder, const QByteArray& name, Access access, Create create = Create::No,
                  unsigned mode = 0666);
// A folder to walk through, for the *At calls: the trusted folder a path starts at (a link to it is followed), and
// a folder below an open one (a link in its place is refused). Such a descriptor passes through a folder; it does
// not list it (ListingOf does).
Descriptor OpenFolder(const QString& path);
Descriptor OpenFolderAt(const Descriptor& folder, const QByteArray& name);
// The open folder again, for reading its entries.
Descriptor ListingOf(const Descriptor& folder);

// Whole reads and writes at a 0-based offset. Read returns the bytes read (fewer at the end of the file) or -1
// with errno; Write returns 0 or the system's error number.
std::int64_t ReadAt(const Descriptor& file, char* data, std::int64_t length, std::int64_t offset);
int WriteAt(const Descriptor& file, const char* data, std::int64_t length, std::int64_t offset);
// Appends at the file's own position, whole: 0 or the system's error number.
int WriteAll(const Descriptor& file, const QByteArray& bytes);
// The file's data (SyncData) or everything of it (Sync) on the disk itself: 0 or the system's error number.
int SyncData(const Descriptor& file);
int Sync(const Descriptor& file);
int ChangeMode(const Descriptor& file, unsigned mode);
// `mode` less what the user's umask takes away: the mode a program's newly created file has.
unsigned Umasked(unsigned mode);

int Remove(const QString& path);
int RemoveAt(const Descriptor& folder, const QByteArray& name);
// `from` of an open folder renamed to `to` of the same folder, never over anything standing at `to` (EEXIST then).
int RenameAt(const Descriptor& folder, const QByteArray& from, const QByteArray& to);
// Cut back to `length` bytes, for a writer taking back what it appended: 0 or the system's error number.
int Truncate(const Descriptor& file, std::int64_t length);
int MakeFolder(const QString& path, unsigned mode = 0777);
// An empty folder.
int RemoveFolder(const QString& path);

// Whether this process may use `path` so (access(2), the real user's rights): kRead, kWrite and kSearch together,
// or 0 for whether it exists at all; false with errno when not.
inline constexpr int kRead = 4;
inline constexpr int kWrite = 2;
inline constexpr int kSearch = 1;
bool May(const QString& path, int rights);

// Whether the file system that holds `path` has no block left for this process; nothing when it cannot be asked.
std::optional<bool> NoRoomLeft(const QString& path);
// Whether `path` lies on a network share or a user-space (FUSE) file system, where another computer's writes may
// be seen late; false when it cannot be asked.
bool OnNetworkFileSystem(const QString& path);

// The kind of file system that holds a path (statfs), as far as the system's number for it tells: its name, and how
// far a record lock taken on it reaches.
struct FileSystemType {
    enum class Reach {
        ThisComputer, // a disk of this computer: every process of it sees one lock
        Network,      // a share: other computers see the lock where the mount keeps locking (NFS without nolock,
                      // CIFS without nobrl), which no call can tell
        UserSpace,    // FUSE (bindfs, sshfs): the lock may stay on this mount alone
        Unknown,
    };
    QString name; // "ext2/ext3/ext4", "nfs", "cifs", "fuse"; the number in hexadecimal when it is not known here
    Reach reach = Reach::Unknown;
};
// Nothing, with errno, when the file system cannot be asked.
std::optional<FileSystemType> TypeOf(const QString& path);

// Open-file-description locks (fcntl F_OFD_*) on `length` bytes from `start`: a lock belongs to the open file it was
// taken through, so it excludes any other opening of the file, in this process or another, and goes when the last
// descriptor of that opening closes, however its process ends. LockRange takes an exclusive lock without waiting:
// 0, EAGAIN while another opening holds one on the range, or the system's error number (ENOLCK, EINVAL where the
// file system keeps no such locks).
int LockRange(const Descriptor& file, std::int64_t start, std::int64_t length);
int UnlockRange(const Descriptor& file, std::int64_t start, std::int64_t length);
// Whether another opening holds a lock on the range (the system does not say which process): 0 with `held` set,
// or the system's error number. It takes nothing, and works on a file opened for reading.
int RangeHeld(const Descriptor& file, std::int64_t start, std::int64_t length, bool* held);

// A file the installation may link into place (the settings file), opened read-only through a link, as Open opens
// anything else: it never blocks nor becomes the caller's terminal. Invalid, with errno, on failure.
Descriptor OpenThrough(const QString& path);
// The bytes this process may still write on the file system that holds `path`: 0, or the system's error number.
int RoomLeft(const QString& path, std::uint64_t& bytes);

// A new folder in an open one, and an empty one of it removed: 0, or the system's error number (EEXIST when anything
// stands at `name`, a link too: nothing is made through it).
int MakeFolderAt(const Descriptor& folder, const QByteArray& name, unsigned mode = 0777);
int RemoveFolderAt(const Descriptor& folder, const QByteArray& name);

} // namespace Fs

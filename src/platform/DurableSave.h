// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces a whole file through a temporary file in its folder (QSaveFile), so that a reader sees the old
// contents or the new ones, never a mix, and a failure never passes for a success. Qt's commit() alone renames
// the temporary file over the old one even when its last write failed; here every step is checked first.
//   - Nothing is replaced through a symbolic link, nor where a folder, a FIFO or a device stands: PlatformError
//     naming the path, and neither the link nor its target is touched.
//   - Any failure before the rename removes the temporary file, leaves the old file byte for byte and throws
//     PlatformError with the failing call's errno and the system's text, naming the file; when the temporary
//     file cannot be created, naming its folder.
//   - A new file is readable and writable by its owner only (0600); a replaced file keeps its mode.
//   - After the rename the folder is synced. If that fails, the new contents are already in place and are what
//     every reader sees, but the rename may not survive a power loss, which would bring the old file back
//     (whole: the new one was synced before the rename). PlatformError says exactly that, so the caller learns
//     that the change is made but not yet safe. A file system that cannot sync folders (EINVAL, ENOTSUP) is not
//     a failure.
namespace DurableSave {

enum class Step { Open, Permissions, Write, Flush, Sync, Commit, FolderSync };

// For tests: asked before each step; a non-zero errno fails that step as if the system had answered it.
using Fault = std::function<int(Step)>;

void Replace(const QString& path, const QByteArray& bytes, const Fault& fault = {});

} // namespace DurableSave

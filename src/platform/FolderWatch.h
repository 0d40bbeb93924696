// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

// One kernel watch (inotify) on one folder, told in the event loop: which of its files were made, written (also in
// place, at an offset, with the size and time left as they were), renamed or removed. One watch holds the whole
// folder, whatever the number of its files; a watch per file runs into the kernel's limit and costs a look-up per
// file to set up. When the kernel's queue overflows, or the folder itself is removed or renamed, what changed is
// unknown: the holder reads the whole folder again (and watches again once a folder stands at the path).
class FolderWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;

    // Watches the folder at `path` instead of any before; false (with errno) when the kernel refuses: no such
    // folder, a link, no right, or out of watches. A folder already watched at the same path is kept as it is.
    bool Watch(const QString& path);
    void Stop();
    bool Watching() const { return wd_ >= 0; }
    const QString& Path() const { return path_; }
    // The inotify descriptor, -1 when there is none: for a look at /proc/self/fdinfo.
    int Descriptor() const { return fd_; }

    // Hands the next events over as if the kernel had lost some: what a test cannot make the kernel do at will.
    void LoseEventsForTest() { loseNext_ = true; }

signals:
    // Files of the folder, by their names' bytes, that changed since the last report; each name once.
    void FilesChanged(const QList<QByteArray>& names);
    // What changed is unknown (events lost, the folder gone or replaced): read it all again.
    void WholeChanged();

private:
    void Readable();

    int fd_ = -1;
    int wd_ = -1;
    QString path_;
    QSocketNotifier* notifier_ = nullptr; // a child; it may go from within its own signal, so only later
    bool loseNext_ = false;
};

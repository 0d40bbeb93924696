#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// One opening of a game file under the shared rules: opened for reading and writing, created empty when
// missing (also for a read), bytes past the end read as zero, writing past the end fills the gap with zeros,
// never shortened. Closed when the object goes. Failures throw PlatformError with the system's number.
class ByteFile {
public:
    explicit ByteFile(const QString& path);
    ~ByteFile();
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    // `length` bytes from the 0-based `offset`; whatever lies past the end of the file is zero.
    QByteArray Read(std::int64_t offset, int length);
    void Write(std::int64_t offset, const QByteArray& bytes);
    // Closes now and reports what the system says of it (a network share may only fail here).
    void Close();

private:
    QString path_;
    int fd_ = -1;
};

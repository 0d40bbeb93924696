// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading a QR code back without the code that made it: modules to a picture, a picture to its text by zbarimg,
// and a terminal's half blocks to modules by what each glyph shows.

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace QrRead {

using Modules = std::vector<std::vector<bool>>; // dark, row by row

// Dark modules black, light white, `scale` pixels a module, and nothing around them: the quiet zone must be among
// the modules.
inline QImage Picture(const Modules& modules, int scale = 4) {
    const int rows = int(modules.size()), columns = rows ? int(modules[0].size()) : 0;
    QImage image(columns * scale, rows * scale, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (modules[std::size_t(y)][std::size_t(x)])
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.setPixel(x * scale + dx, y * scale + dy, qRgb(0, 0, 0));
    return image;
}

// What zbarimg reads in `image`; empty when it reads nothing.
inline QString Decode(const QImage& image) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path))
        return {};
    QProcess zbar;
    zbar.start(QStandardPaths::findExecutable(QStringLiteral("zbarimg")),
               {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), path});
    if (!zbar.waitForFinished(20000) || zbar.exitCode() != 0)
        return {};
    QByteArray out = zbar.readAllStandardOutput();
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

inline bool HaveDecoder() {
    return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}

// The terminal's lines back to modules, by what each glyph shows: its ink is light, its blank dark. `why` says
// what in the lines is not what a terminal should get.
inline Modules FromLines(const QStringList& lines, QString* why) {
    Modules modules;
    const QString begin = QString::fromLatin1("\x1b[40;37;1m"), end = QString::fromLatin1("\x1b[0m");
    for (QString line : lines) {
        if (!line.startsWith(begin) || !line.endsWith(end)) {
            *why = QStringLiteral("a line without its colours or their reset: ") + line;
            return {};
        }
        line = line.mid(begin.size(), line.size() - begin.size() - end.size());
        std::vector<bool> top, bottom;
        for (const QChar c : line) {
            const bool topLight = c == QChar(0x2588) || c == QChar(0x2580);
            const bool bottomLight = c == QChar(0x2588) || c == QChar(0x2584);
            if (!topLight && !bottomLight && c != QLatin1Char(' ')) {
                *why = QStringLiteral("not a half block: U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                return {};
            }
            top.push_back(!topLight);
            bottom.push_back(!bottomLight);
        }
        modules.push_back(top);
        modules.push_back(bottom);
    }
    return modules;
}

} // namespace QrRead

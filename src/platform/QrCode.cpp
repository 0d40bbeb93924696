// SPDX-License-Identifier: GPL-3.0-or-later
#include "QrCode.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

const char QrCode::kLineColours[] = "\033[40;37;1m";
const char QrCode::kLineReset[] = "\033[0m";

std::optional<QrCode> QrCode::Encode(const QString& text, QString* why) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.contains('\0')) {
        if (why)
            *why = QStringLiteral("нечего записать в QR-код");
        return std::nullopt;
    }
    // Version 0: the smallest symbol that holds the text; M: a smudge or a glare on a projected code still reads.
    errno = 0;
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        if (why)
            *why = errno == ERANGE ? QStringLiteral("адрес слишком длинный для QR-кода")
                                   : QStringLiteral("QR-код не составляется: %1")
                                         .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EINVAL)));
        return std::nullopt;
    }
    const int width = code->width;
    const int size = width + 2 * kQuietZone;
    std::vector<bool> dark(std::size_t(size) * std::size_t(size), false);
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            // The library's lowest bit of a module is its colour; the others say what the module is for.
            dark[std::size_t(y + kQuietZone) * std::size_t(size) + std::size_t(x + kQuietZone)] =
                (code->data[y * width + x] & 1) != 0;
    return QrCode(size, std::move(dark));
}

bool QrCode::Dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= size_ || y >= size_)
        return false;
    return dark_[std::size_t(y) * std::size_t(size_) + std::size_t(x)];
}

QStringList QrCode::TerminalLines() const {
    // The ink is the light modules and the background the dark ones, both coloured here: the terminal's own colours
    // may be either way round, and a code read the wrong way round does not scan everywhere.
    static const QString kBoth = QStringLiteral("█"), kTop = QStringLiteral("▀"), kBottom = QStringLiteral("▄"),
                         kNone = QStringLiteral(" ");
    QStringList lines;
    for (int y = 0; y < size_; y += 2) {
        QString line = QString::fromLatin1(kLineColours);
        for (int x = 0; x < size_; ++x) {
            const bool topLight = !Dark(x, y), bottomLight = !Dark(x, y + 1);
            line += topLight ? (bottomLight ? kBoth : kTop) : (bottomLight ? kBottom : kNone);
        }
        line += QString::fromLatin1(kLineReset);
        lines << line;
    }
    return lines;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stations' address as a QR code: libqrencode gives the modules, and the code is kept as a square of them with
// its quiet zone around, so that whoever draws it (a terminal, a window) draws every module and nothing else.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QrCode {
public:
    // Light modules on every side, as the symbol's standard asks for a reader to find it.
    static constexpr int kQuietZone = 4;

    // The code of `text` (its UTF-8 bytes, error correction M); nothing, with the reason in `why`, when it does not
    // fit a QR code or the library fails.
    static std::optional<QrCode> Encode(const QString& text, QString* why = nullptr);

    // Modules on a side, the quiet zone included.
    int Size() const { return size_; }
    // Whether the module at column x, row y is dark; outside the square everything is light.
    bool Dark(int x, int y) const;

    // The code for a terminal, as `qrencode -t ANSIUTF8` prints it: two module rows a line in half blocks (▀ ▄ █
    // and space), the ink drawing the light modules, with the colours set on every line (bright white on black) and
    // reset at its end, so that it scans in a light and in a dark terminal alike. An odd last row gets a light one
    // below it.
    QStringList TerminalLines() const;
    // What each line of TerminalLines() begins and ends with.
    static const char kLineColours[];
    static const char kLineReset[];

private:
    QrCode(int size, std::vector<bool> dark) : size_(size), dark_(std::move(dark)) {}

    int size_ = 0;
    std::vector<bool> dark_; // row by row
};

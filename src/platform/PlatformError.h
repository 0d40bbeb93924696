// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

// The one error that file and platform operations throw: the operating system's error number and its text,
// which the failure report shows to the administrator as "number: text".
class PlatformError : public std::runtime_error {
public:
    PlatformError(int number, const QString& text);

    // An error from the C library's errno, with the system's own text for it.
    static PlatformError FromErrno(int number, const QString& context = {});
    // The system's own text for an error number.
    static QString SystemText(int number);

    int Number() const { return number_; }
    const QString& Text() const { return text_; }
    QString Report() const { return QString::number(number_) + QStringLiteral(": ") + text_; }

private:
    int number_;
    QString text_;
};

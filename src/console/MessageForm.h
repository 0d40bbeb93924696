// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QWidget>

class Console;
class QLabel;
class QPushButton;

// A message with one button, "виноват, исправлюсь!!!", that ends the console: the wrong-password and
// bad-confirmation windows.
class MessageForm : public QWidget {
    Q_OBJECT
public:
    QLabel* Label1;
    QPushButton* Command1;

protected:
    // Geometry in twips: the client area, the message's label and the button.
    MessageForm(Console& console, const char* name, QSize client, const QString& message, QRect label,
                Qt::Alignment alignment, QRect button);

protected:
    // The window has no close control; a close from the window system does what its button does.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Command1_Click();

private:
    Console& console_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class Console;
class QLabel;
class QLineEdit;
class QPushButton;

// The administrator password change: the current password, the new one twice.
class Form8 : public QWidget {
    Q_OBJECT
public:
    explicit Form8(Console& console);

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QLabel* Label3;
    QLineEdit* Text3;
    QPushButton* Command1;
    QPushButton* Command2;

private slots:
    void Command1_Click();
    void Command2_Click();

private:
    Console& console_;
};

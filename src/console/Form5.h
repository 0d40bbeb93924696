// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class Console;
class QLabel;
class QListWidget;
class QPushButton;
namespace FormKit {
class Line;
}

// The list of registered teams, reached from team registration.
class Form5 : public QWidget {
    Q_OBJECT
public:
    explicit Form5(Console& console);

    QLabel* Label1;
    FormKit::Line* Line1;
    QListWidget* List1;
    QPushButton* Command3;
    QPushButton* Command1;
    QPushButton* Command2;

private slots:
    void Command3_Click();
    void Command1_Click();
    void Command2_Click();

private:
    Console& console_;
};

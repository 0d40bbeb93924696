// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class Console;
class QLabel;
class QLineEdit;
class QPushButton;
namespace FormKit {
class Line;
}

// Team registration: a team name and its access password make the team's file on the shared drive.
class Form3 : public QWidget {
    Q_OBJECT
public:
    explicit Form3(Console& console);

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    FormKit::Line* Line1;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* Text1;
    QLineEdit* Text2;
    FormKit::Line* Line1b; // the design's second Line1
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;

private slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Text1_Change();

private:
    Console& console_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <array>

class Console;
class QLabel;
class QLineEdit;
class QPushButton;
namespace FormKit {
class Line;
}

// The starting quantities of the 17 resources that every team registered afterwards gets (the file rfefsf).
class Form4 : public QWidget {
    Q_OBJECT
public:
    explicit Form4(Console& console);

    QLabel* Label1;
    FormKit::Line* Line1;
    FormKit::Line* Line2;
    // Index r holds resource r's label and box, Label2/Text2 (money) to Label18/Text18 (rubber).
    std::array<QLabel*, 17> ResourceLabels;
    std::array<QLineEdit*, 17> ResourceBoxes;
    QPushButton* Command1;
    QPushButton* Command3;
    QPushButton* Command2;

private slots:
    void Command1_Click();
    void Command3_Click();
    void Command2_Click();

private:
    Console& console_;
    // Index r + 1 holds resource r; index 0 is not used.
    std::array<double, 18> StartingQuantities{};
};

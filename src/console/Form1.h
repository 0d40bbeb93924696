// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class Console;
class QLabel;
class QLineEdit;
class QPushButton;

// The login window: the first window of the console and on screen for as long as it runs.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(Console& console);

    QLabel* Label4;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Text1;
    QLabel* Label3;
    QLineEdit* Text2;
    QPushButton* Command3;
    QPushButton* Command1;
    QPushButton* Command2;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

private:
    Console& console_;
};

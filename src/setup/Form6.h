// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class Console;
class QLabel;
class QPushButton;

// The confirmation before every team file is deleted.
class Form6 : public QWidget {
    Q_OBJECT
public:
    explicit Form6(Console& console);

    QLabel* Label1;
    QPushButton* Command1;
    QPushButton* Command2;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void Command1_Click();
    void Command2_Click();

private:
    Console& console_;
};

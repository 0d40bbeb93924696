// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class Console;
class QLabel;
class QPushButton;

// Shown when a generator run has drawn its last number.
class Form12 : public QWidget {
    Q_OBJECT
public:
    explicit Form12(Console& console);

    QLabel* Label1;
    QPushButton* Command1;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void Command1_Click();
};

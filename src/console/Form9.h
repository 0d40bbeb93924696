#pragma once

#include <QWidget>

class Console;
class QLabel;
class QPushButton;

// Shown when the two new passwords differ; its only button ends the console.
class Form9 : public QWidget {
    Q_OBJECT
public:
    explicit Form9(Console& console);

    QLabel* Label1;
    QPushButton* Command1;

private slots:
    void Command1_Click();

private:
    Console& console_;
};

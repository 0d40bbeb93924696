#pragma once

#include <QWidget>

class Console;
class QLabel;
class QPushButton;

// Shown for a wrong login name or password; its only button ends the console.
class Form10 : public QWidget {
    Q_OBJECT
public:
    explicit Form10(Console& console);

    QLabel* Label1;
    QPushButton* Command1;

private slots:
    void Command1_Click();

private:
    Console& console_;
};

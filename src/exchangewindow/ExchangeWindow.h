// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The exchange's window, for a teacher who starts it from the desktop menu: the address the stations open and its
// QR code for the pupils' phones, who is logged in, the trades so far, whether trading is open and why, the pause,
// and how to stop it all. It looks at the exchange once a second and never waits for a trade.

#include <QStringList>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QrView;
class Stations;

class ExchangeWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    // `addresses`: what the stations' browsers can open, the first shown at the start.
    ExchangeWindow(Stations& stations, const QStringList& addresses);

    QLabel* Label1;       // the title
    QComboBox* Addresses; // which address the code shows; only when there are several
    QLabel* Address;      // the address shown, large
    QrView* Code;
    QLabel* Status; // open, closed or paused
    QLabel* Why;
    QLabel* TeamsCount;
    QListWidget* Teams;
    QLabel* Trades;
    QPushButton* PauseButton;
    QLabel* StopHint;
    QPushButton* HelpButton; // the guide, as F1 opens it
    QAction* HelpAction;
    QTimer* Timer1;

public slots:
    void Timer1_Timer();

private slots:
    void PauseButton_Click();
    void Addresses_Change(int index);

private:
    QWidget* AddressSide(const QStringList& addresses);
    QWidget* TradingSide();

    Stations& stations_;
};

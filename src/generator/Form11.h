// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

// On screen while a generator run is in progress.
class Form11 : public QWidget {
    Q_OBJECT
public:
    Form11();

    QLabel* Label1;
};

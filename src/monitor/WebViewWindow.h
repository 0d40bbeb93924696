// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The class view served to the classroom's browsers from the monitor's own window, so that no terminal has to stay
// open for `--serve`: the address the browsers open with its QR code, and the button that stops it. The server is
// `--serve`'s own, in this process; closing the window stops it too.

#include "monitor/webview/Serve.h"

#include <QWidget>

class MonitorFeed;
class QComboBox;
class QLabel;
class QPushButton;
class QrView;

class WebViewWindow : public QWidget {
    Q_OBJECT
public:
    // The classroom's network, and a port beside the exchange's 8080, so that both serve from one computer.
    static constexpr char kEndpoint[] = "0.0.0.0:8081";

    explicit WebViewWindow(MonitorFeed& feed);
    ~WebViewWindow() override;

    // Starts serving at `endpoint` ("ADDRESS:PORT", or a port for this computer only); false with a Russian message.
    bool Start(const QString& endpoint, QString* why);
    bool Serving() const { return server_.Running(); }
    quint16 Port() const { return server_.Port(); }

    QLabel* Caption;
    QComboBox* Addresses; // which address the code shows; only when there are several
    QLabel* Address;      // the address shown, large
    QrView* Code;
    QLabel* Notes; // the firewall's port, and what the server had to say
    QPushButton* StopButton;

signals:
    void Stopped();

public slots:
    void StopButton_Click();

private slots:
    void Addresses_Change(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MonitorFeed& feed_;
    Web::ClassServer server_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClassView.h"
#include "MonitorFeed.h"
#include "WebViewWindow.h"

#include <QPointer>
#include <QWidget>

class EventCatalogue;
class QAction;
class PriceChart;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QSplitter;
class QTabWidget;

// The game master's window: the game, the news board, the market with its chart, the teams, what each event
// would do to today's market, and the pre-game check. It only looks at the game; nothing here writes a game file.
class MonitorWindow : public QWidget {
    Q_OBJECT
public:
    // What the window may leave for after its first frame: the tabs not on screen at the start, the market's with
    // its chart above all, the costliest of the window's widgets.
    enum class Build { Whole, FirstFrameFirst };
    MonitorWindow(MonitorFeed& feed, const EventCatalogue& catalogue, Build build = Build::Whole);
    ~MonitorWindow() override;

    QLabel* Label1; // the title
    QLabel* Status; // none yet / running / completed / interrupted
    QLabel* Counts; // events performed and left, numbers drawn
    QLabel* Stage;  // the stage of the event in progress
    QLabel* Times;  // to the next event, to the end
    QProgressBar* Progress;
    QListWidget* Headlines; // the last headlines, newest first
    QTabWidget* Tabs;
    QListWidget* Board;
    // The tabs' after the first: null until they are built (Complete).
    QTableWidget* MarketTable = nullptr;
    QLabel* MarketProblem = nullptr; // in the table's place while a market file cannot be read
    PriceChart* Chart = nullptr;
    QTableWidget* Teams = nullptr;
    QTableWidget* Catalogue = nullptr;
    QPushButton* Check = nullptr;
    QPlainTextEdit* CheckText = nullptr;
    QPushButton* ClassButton;
    QPushButton* ExportButton;
    QPushButton* WebButton;  // the class view in the classroom's browsers, served from this window
    QPushButton* HelpButton; // the guide, as F1 opens it
    QAction* HelpAction;

    // Builds what waits for the first frame, if anything still does: the window then holds every widget.
    void Complete();

    ClassView* Class() const { return class_; }
    WebViewWindow* WebView() const { return web_; }
    // Where WebButton serves; the classroom's network unless a test names another.
    void SetWebEndpoint(const QString& endpoint) { webEndpoint_ = endpoint; }

    // The debrief of the newest game into `folder`: its CSV, the chart's PNG, the teams' results and the exchange's
    // trades (CSV); the paths written, in that order, or the reason.
    QStringList ExportTo(const QString& folder, QString* why);

private slots:
    void Refresh();
    void Draw(unsigned changes);
    void RefreshMarket();
    void RefreshTeams();
    void RefreshCatalogue();
    void FillShownTab();
    void Tick();
    void Check_Click();
    void ClassButton_Click();
    void ExportButton_Click();
    void WebButton_Click();

private:
    QHBoxLayout* GameRow();
    QWidget* BoardTab();
    QWidget* Page();
    void BuildMarket();
    void BuildTeams();
    void BuildCatalogue();
    void BuildCheck();
    QHBoxLayout* ButtonRow();
    void FitMarketTable(); // the whole market in the table's height, its type as large as that allows

    MonitorFeed& feed_;
    const EventCatalogue& catalogue_;
    QPointer<ClassView> class_;
    QPointer<WebViewWindow> web_;
    QString webEndpoint_ = QLatin1String(WebViewWindow::kEndpoint);
    // The tabs' pages; what each shows is built into it.
    QWidget* marketTab_ = nullptr;
    QWidget* teamsTab_ = nullptr;
    QWidget* catalogueTab_ = nullptr;
    QWidget* checkTab_ = nullptr;
    QSplitter* marketSplitter_ = nullptr;
    bool sized_ = false; // the market table's share of its tab, set once
    static constexpr unsigned kMarketTab = 1, kTeamsTab = 2, kCatalogueTab = 4;
    unsigned stale_ = kMarketTab | kTeamsTab | kCatalogueTab; // tabs whose tables wait to be filled
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirstFrame.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QWidget>

namespace FirstFrame {

namespace {

class AfterPaint : public QObject {
public:
    AfterPaint(QWidget& window, std::function<void()> then) : QObject(&window), then_(std::move(then)) {
        window.installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { Run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint under way, and the flush of its frame.
            QTimer::singleShot(0, this, [this] { Run(); });
        }
        return false;
    }

private:
    void Run() {
        if (!then_)
            return;
        const std::function<void()> then = std::move(then_);
        then_ = nullptr;
        deleteLater();
        then();
    }
    std::function<void()> then_;
};

} // namespace

void Then(QWidget& window, std::function<void()> then) {
    new AfterPaint(window, std::move(then));
}

void SetEmblemIcon() {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ui/emblem.png")));
}

} // namespace FirstFrame

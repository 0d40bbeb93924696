// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormKit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace FormKit {

int Px(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

void SetClientSize(QWidget* window, int widthTwips, int heightTwips) {
    window->setFixedSize(Px(widthTwips), Px(heightTwips));
}

void Place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

QFont Font(const QString& family, double points, bool bold) {
    QFont font(family);
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    return font;
}

void SetColors(QWidget* control, const QColor& text, const QColor& background) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    if (background.isValid()) {
        palette.setColor(QPalette::Window, background);
        control->setAutoFillBackground(true);
    }
    control->setPalette(palette);
}

QLabel* Label(QWidget* parent, const QString& name, const QString& text, int left, int top, int width, int height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(label, left, top, width, height);
    return label;
}

void Look(QLabel* label, const QFont& font, const QColor& color, Qt::Alignment alignment) {
    label->setFont(font);
    SetColors(label, color);
    label->setAlignment(alignment);
}

QLabel* Wrapped(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

QLineEdit* TextBox(QWidget* parent, const QString& name, int left, int top, int width, int height, bool hidesTyping) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    if (hidesTyping)
        box->setEchoMode(QLineEdit::Password);
    Place(box, left, top, width, height);
    return box;
}

namespace {
// Return and Enter on a focused button press it, as they do in the Windows toolkit the stations' users know.
class CommandButton : public QPushButton {
public:
    CommandButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
            isEnabled()) {
            event->accept();
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};
} // namespace

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                    int height) {
    auto* button = new CommandButton(text, parent);
    button->setObjectName(name);
    Place(button, left, top, width, height);
    return button;
}

void SetFocusOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        control->setFocusPolicy(Qt::StrongFocus);
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
    if (controls.size() > 0)
        (*controls.begin())->setFocus(Qt::OtherFocusReason);
}

void InstallFontSubstitutes() {
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    // Comic Neue looks the part but has no Cyrillic letters, and a title half in one face and half in another reads
    // worse than a plain one. Liberation Sans is narrower than Comic Sans MS, so every title still fits its label.
    QFont::insertSubstitutions(
        QStringLiteral("Comic Sans MS"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
}

Line::Line(QWidget* parent, int x1, int y1, int x2, int y2, const QColor& color) : QWidget(parent), color_(color) {
    const QPoint a(Px(x1), Px(y1));
    const QPoint b(Px(x2), Px(y2));
    const QRect box = QRect(a, b).normalized().adjusted(0, 0, 1, 1);
    setGeometry(box);
    from_ = a - box.topLeft();
    to_ = b - box.topLeft();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Line::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(color_, 1));
    painter.drawLine(from_, to_);
}

} // namespace FormKit

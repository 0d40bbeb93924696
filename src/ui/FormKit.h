// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <initializer_list>

class QLabel;
class QLineEdit;
class QPushButton;

// The windows are laid out in twips, as the game's designs give them: 15 twips are one pixel at 96 dpi.
// Fonts are sized in pixels from their point size at 96 dpi, so that text keeps its proportion to the
// geometry whatever dpi the screen reports.
namespace FormKit {

int Px(int twips);

// Client area of a fixed-size window.
void SetClientSize(QWidget* window, int widthTwips, int heightTwips);
void Place(QWidget* control, int left, int top, int width, int height);

QFont Font(const QString& family, double points, bool bold = false);
inline QFont DialogFont() {
    return Font(QStringLiteral("MS Sans Serif"), 8.25);
}

void SetColors(QWidget* control, const QColor& text, const QColor& background = QColor());
QLabel* Label(QWidget* parent, const QString& name, const QString& text, int left, int top, int width, int height);
// A label's font, text colour and alignment in one go.
void Look(QLabel* label, const QFont& font, const QColor& color,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
// A label placed by a layout rather than in twips: its text wraps and starts at the top left.
QLabel* Wrapped(QWidget* parent, const QString& name, const QString& text = QString());
// A label's text set only when it differs: a text set again is laid out and drawn again.
void SetText(QLabel* label, const QString& text);
QLineEdit* TextBox(QWidget* parent, const QString& name, int left, int top, int width, int height,
                   bool hidesTyping = false);
QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                    int height);

// Keyboard focus order, the first control having the focus when the window first shows.
void SetFocusOrder(std::initializer_list<QWidget*> controls);

// The Windows fonts the designs name, with substitutes that carry Cyrillic glyphs.
void InstallFontSubstitutes();

// A straight line between two points given in twips within the parent's client area.
class Line : public QWidget {
    Q_OBJECT
public:
    Line(QWidget* parent, int x1, int y1, int x2, int y2, const QColor& color);
    QColor Color() const { return color_; }
    // The two end points in the parent's pixels.
    QLine Segment() const { return QLine(from_ + pos(), to_ + pos()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    QPoint from_;
    QPoint to_;
};

} // namespace FormKit

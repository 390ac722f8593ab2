#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QWidget>

namespace plastinka::inline platform::ui {

// A text label as the screens draw them: colour, font, alignment, an
// optional hard shadow at an offset, a line count (0 = as many as needed,
// wrapping at words) and, for one-line labels, shrinking the font to fit the
// width. Lets touches through.
class Label : public QWidget {
  public:
    explicit Label(QWidget* parent = nullptr);
    Label(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setTextColor(const QColor& color);
    const QColor& textColor() const { return color_; }
    void setFont(const QFont& font);
    const QFont& font() const { return font_; }
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return alignment_; }
    // A transparent colour draws no shadow.
    void setShadow(const QColor& color, QPointF offset);
    void setNumberOfLines(int lines);
    int numberOfLines() const { return lines_; }
    void setAdjustsFontSizeToFitWidth(bool on, qreal minimumPointSize = 8);
    void setBackgroundColor(const QColor& color);

    // A bold or plain system font of `points` size.
    static QFont systemFont(qreal points, bool bold = false);

    // What the label draws: a one-line text too long for the part of the
    // label that shows is cut there with "…". The part that shows ends at
    // the parent's edge too, so a row's title narrowed by the editing
    // controls still ends in "…" instead of being clipped mid-letter.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The label's area left of the parent's right edge.
    QRectF visibleArea() const;
    // The font after shrinking to fit, when asked to.
    QFont fittedFont(qreal width) const;

    QString text_;
    QColor color_ = Qt::black;
    QColor background_ = Qt::transparent;
    QFont font_ = systemFont(17);
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QColor shadowColor_ = Qt::transparent;
    QPointF shadowOffset_;
    int lines_ = 1;
    bool shrink_ = false;
    qreal minimumPointSize_ = 8;
};

}  // namespace plastinka::platform::ui

#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>

namespace plastinka::inline views {

// A count drawn in a pill-shaped badge, optionally outlined, over another
// control (the downloads button). A text too wide for the view is shortened
// two characters at a time and ends in "...". The view is transparent and
// lets touches through.
class BadgeView : public QWidget {
  public:
    enum Alignment { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };
    enum WidthMode { WidthAtLeast30 = 0, WidthOfText = 1 };

    // Measures a text's width in the badge font, in points.
    using TextMeasure = std::function<double(const QString&)>;

    static constexpr double badgeHeight = 20.0;

    explicit BadgeView(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    const QString& displayinText() const { return displayinText_; }
    void setTextColor(const QColor& color);
    const QColor& textColor() const { return textColor_; }
    void setBadgeColor(const QColor& color);
    const QColor& badgeColor() const { return badgeColor_; }
    void setOutline(bool outline);
    bool outline() const { return outline_; }
    void setOutlineColor(const QColor& color);
    const QColor& outlineColor() const { return outlineColor_; }
    void setOutlineWidth(double width);
    double outlineWidth() const { return outlineWidth_; }
    void setHorizontalAlignment(int alignment);
    int horizontalAlignment() const { return horizontalAlignment_; }
    void setWidthMode(int mode);
    int widthMode() const { return widthMode_; }
    void setShadow(bool on);
    bool shadow() const { return shadow_; }
    void setShadowOfOutline(bool on);
    bool shadowOfOutline() const { return shadowOfOutline_; }
    void setShadowOfText(bool on);
    bool shadowOfText() const { return shadowOfText_; }

    // The pill's rectangle inside the view.
    const QRectF& badgeFrame() const { return badgeFrame_; }

    // Replaces the text measure (tests use a fixed-width one).
    void setTextMeasure(TextMeasure measure);
    // The badge font: bold system font of 16 points.
    static QFont badgeFont();

    // The outlined look: gray text on white, outline 3 points wide.
    void applyOutlinedDefaults();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void computeWidth();
    void computePosition();

    QString text_;
    QString displayinText_;
    QColor textColor_ = Qt::white;
    QColor badgeColor_ = Qt::gray;
    bool outline_ = false;
    QColor outlineColor_ = QColor::fromRgbF(1.0, 1.0, 1.0, 0.65);
    double outlineWidth_ = 2.0;
    int horizontalAlignment_ = AlignCenter;
    int widthMode_ = WidthAtLeast30;
    bool shadow_ = false;
    bool shadowOfOutline_ = false;
    bool shadowOfText_ = false;
    QRectF badgeFrame_;
    TextMeasure measure_;
};

}  // namespace plastinka::views

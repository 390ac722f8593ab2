#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace plastinka::inline platform::ui {

class TableView;

// One row of a table. Screens subclass it or fill contentView() with their
// labels, images and buttons at fixed frames; the content moves right in
// editing mode to make room for the delete control. The table reuses cells
// by their reuse identifier.
class TableViewCell : public QWidget {
  public:
    explicit TableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    const QString& reuseIdentifier() const { return reuseIdentifier_; }
    QWidget* contentView() const { return content_; }

    // The plain background drawn under the content while the row is
    // selected. A transparent colour shows no selection.
    void setSelectedBackgroundColor(const QColor& color);
    const QColor& selectedBackgroundColor() const { return selectedColor_; }
    bool isSelected() const { return selected_; }

    bool isShowingDeleteControl() const;
    bool isShowingReorderControl() const;
    bool isShowingDeleteConfirmation() const;
    QString deleteConfirmationTitle() const;

    // Whether this is the row that has the keyboard in its table.
    bool hasKeyboardFocus() const;

    // Called before the table hands the cell out again.
    virtual void prepareForReuse() {}

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class TableView;
    class DeleteControl;
    class ReorderControl;
    class ConfirmButton;

    void setSelectionState(bool selected, qreal highlight);
    void setHighlight(qreal highlight);
    void setEditingControls(bool deleteControl, bool reorderControl);
    void setDeleteConfirmation(bool shown, const QString& title);
    void layoutParts();

    QString reuseIdentifier_;
    QWidget* content_;
    DeleteControl* deleteControl_;
    ReorderControl* reorderControl_;
    ConfirmButton* confirmButton_;
    TableView* table_ = nullptr;
    QColor selectedColor_ = QColor(0x6E, 0x88, 0x9E);
    bool selected_ = false;
    qreal highlight_ = 0.0;
};

}  // namespace plastinka::platform::ui

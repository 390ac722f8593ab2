#pragma once

#include <QString>

namespace plastinka::inline platform::ui {

class TableViewCell;

// A row's place: its section and its row within the section.
struct IndexPath {
    int section = 0;
    int row = 0;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

enum class EditingStyle { None, Delete, Insert };

// Where a row ends up when the table scrolls to it.
enum class ScrollPosition { None, Top, Middle, Bottom };

// What the table asks of the screen that fills it.
class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSectionsInTableView() { return 1; }
    virtual int numberOfRowsInSection(int section) = 0;
    // A configured cell for the row; take it from the table's
    // dequeueReusableCellWithIdentifier() when one is free.
    virtual TableViewCell* cellForRowAtIndexPath(IndexPath indexPath) = 0;
    // An empty title means the section has no header.
    virtual QString titleForHeaderInSection(int) { return {}; }
    // Whether the row shows a delete control in editing mode and may be
    // swiped to delete. Off unless the screen implements deleting.
    virtual bool canEditRowAtIndexPath(IndexPath) { return false; }
    // Whether the row shows a reorder handle in editing mode.
    virtual bool canMoveRowAtIndexPath(IndexPath) { return false; }
    // The user confirmed a delete. The table does not drop the row itself: the
    // screen reloads when its data has changed.
    virtual void commitEditingStyle(EditingStyle, IndexPath) {}
    // The user dragged a row to a new place (same section). The table already
    // shows the row there.
    virtual void moveRowAtIndexPath(IndexPath, IndexPath) {}
};

// What the table tells the screen, and the few looks it asks for.
class TableViewDelegate {
  public:
    virtual ~TableViewDelegate() = default;

    // A negative height means the table's rowHeight().
    virtual double heightForRowAtIndexPath(IndexPath) { return -1.0; }
    // A negative height means the default: 22 for a titled section, else 0.
    virtual double heightForHeaderInSection(int) { return -1.0; }
    virtual void didSelectRowAtIndexPath(IndexPath) {}
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(IndexPath) {
        return QStringLiteral("Удалить");
    }
    virtual EditingStyle editingStyleForRowAtIndexPath(IndexPath) { return EditingStyle::Delete; }

    // Scrolling: the user's drag begins, the offset changed (by a drag, the
    // wheel, the spring back or the program), the user's drag ended.
    virtual void scrollViewWillBeginDragging() {}
    virtual void scrollViewDidScroll() {}
    virtual void scrollViewDidEndDragging(bool /*willDecelerate*/) {}
};

}  // namespace plastinka::platform::ui

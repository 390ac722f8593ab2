/*
 * Builds a gallery sample of the track list. SampleTrackCell lays out the title, artist, status
 * image and mark button of a 50-point row. SampleTrackList::track makes fixed sample data from a
 * row index. SampleTrackList, a RefreshableListController, styles its table and refresh header and
 * fills each reused cell from track().
 */
#include "SampleTrackList.h"

#include "images/Artwork.h"

namespace plastinka::gallery {
namespace {

// One shadow colour and offset is shared by the cell labels and the refresh label.
const QColor kShadow(0, 0, 0);
const QPointF kShadowOffset(0.9, 1.2);

}  // namespace

// The cast in cellForRowAtIndexPath relies on every cell queued under this identifier being a
// SampleTrackCell.
SampleTrackCell::SampleTrackCell() : TableViewCell(QStringLiteral("Cell")) {
    QWidget* content = contentView();
    label = new ui::Label(QStringLiteral("Label"), content);
    label->setGeometry(8, 6, 265, 24);
    label->setFont(ui::Label::systemFont(17, true));
    label->setTextColor(Qt::white);
    label->setShadow(kShadow, kShadowOffset);
    detail_label = new ui::Label(QStringLiteral("Label"), content);
    detail_label->setGeometry(9, 28, 265, 14);
    detail_label->setFont(ui::Label::systemFont(10));
    detail_label->setTextColor(QColor("#F2F2F3"));
    detail_label->setShadow(kShadow, kShadowOffset);
    status_image = new ui::ImageView(content);
    status_image->setGeometry(294, 10, 14, 14);
    status_image->setAlpha(0.5);
    status_image->setAccessibleName(QStringLiteral("Состояние"));
    button = new ui::ImageButton(content);
    button->setAccessibleName(QStringLiteral("Отметить"));
    // The 46-point button spans x 270 to 316, covering the status image at x 294.
    button->setGeometry(270, 0, 46, 46);
    setSelectedBackgroundColor(QColor("#6E889E"));
}

// Titles cycle every eight rows. When numbered, row 9 becomes the second title with " (2)" (9 / 8
// + 1). The status is 1 when row % 5 is 1, otherwise 2 when row % 7 is 3, otherwise 0: row 6 gives
// 1 and row 10 gives 2.
SampleTrack SampleTrackList::track(int row, bool numbered) {
    static const char* const titles[] = {
        "Звезда по имени Солнце", "Группа крови",   "Кукушка",         "Восьмиклассница",
        "Пачка сигарет",          "Спокойная ночь", "Последний герой", "Кончится лето"};
    static const char* const artists[] = {"Кино", "Кино", "Кино", "Кино"};
    const int n = int(std::size(titles));
    SampleTrack t;
    t.title = QString::fromUtf8(titles[row % n]);
    if (numbered && row >= n) t.title += QStringLiteral(" (%1)").arg(row / n + 1);
    t.artist = QString::fromUtf8(artists[row % 4]);
    t.status = row % 5 == 1 ? 1 : row % 7 == 3 ? 2 : 0;
    return t;
}

SampleTrackList::SampleTrackList(MainQueue& queue, int rows, QWidget* parent)
    : RefreshableListController(queue, parent), rows_(rows) {
    // Indexed by status, whose only values from track() are 0, 1 and 2.
    statusImages_[0] = artwork::image(QStringLiteral("list1.png"));
    statusImages_[1] = artwork::image(QStringLiteral("list2.png"));
    statusImages_[2] = artwork::image(QStringLiteral("list3.png"));
    emptyMark_ = artwork::image(QStringLiteral("top_button17.png"));
    ui::TableView* table = tableView();
    table->setBackgroundColor(QColor("#3B5E7C"));
    table->setSeparatorColor(QColor("#6E889E"));
    table->setRowHeight(50);
    refreshLabel()->setTextColor(Qt::white);
    refreshLabel()->setShadow(kShadow, kShadowOffset);
    refreshSpinner()->setColor(Qt::white);
    // Reloaded after the styling, so the first cells are built with the 50-point row height.
    table->reloadData();
}

ui::TableViewCell* SampleTrackList::cellForRowAtIndexPath(ui::IndexPath indexPath) {
    auto* cell = static_cast<SampleTrackCell*>(
        tableView()->dequeueReusableCellWithIdentifier(QStringLiteral("Cell")));
    if (!cell) cell = new SampleTrackCell;
    const SampleTrack t = track(indexPath.row, numberTitles);
    cell->label->setText(t.title);
    // Both colours are set every time because cells are reused, so a cell that showed currentRow
    // must lose its highlight.
    cell->label->setTextColor(indexPath.row == currentRow ? QColor("#92B4D4") : QColor(Qt::white));
    cell->detail_label->setText(t.artist);
    cell->status_image->setImage(statusImages_[t.status]);
    // The row is recorded on the button and the mark image reset, since the button may come from a
    // cell used for another row.
    cell->button->setTag(indexPath.row);
    cell->button->setImage(emptyMark_);
    return cell;
}

}  // namespace plastinka::gallery

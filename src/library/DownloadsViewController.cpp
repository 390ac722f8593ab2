/*
 * Shows the downloads held in Shared. The screen is its own table data source, so the row count
 * and each row's title, artist and percentage are read from Shared::downloads and
 * Shared::downloadsStatus on every reload. update also writes the count to the main screen's badge
 * before reloading.
 */
#include "library/DownloadsViewController.h"

#include <QPainter>
#include <iterator>

#include "core/MainScreen.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "images/SharedImages.h"
#include "library/DownloadsListCell.h"
#include "library/TrackRecord.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "views/BadgeView.h"

namespace plastinka::inline library {

DownloadsViewController::DownloadsViewController(Shared& shared, const Services& services,
                                                 QWidget* parent)
    // No background: the screen paints its own (paintEvent).
    : SectionScreen(*services.mainQueue, {.title = QStringLiteral("Кэш")}, parent),
      shared_(shared),
      services_(services) {
    setFocusPolicy(Qt::StrongFocus);

    list_ = new ui::TableView(*services.mainQueue, this);
    list_->setGeometry(0, 46, 320, 416);
    list_->setBackgroundColor(ui::playerBlue());
    list_->setSeparatorColor(QColor(0x6E, 0x88, 0x9E));
    list_->setRowHeight(50);
    list_->setDataSource(this);
    list_->setAccessibleName(QStringLiteral("Закачанные"));
}

void DownloadsViewController::update() {
    const int count = static_cast<int>(shared_.downloads.size());
    if (shared_.viewController) {
        if (BadgeView* badge = shared_.viewController->badge()) {
            badge->setText(QString::asprintf("%d", count));
            badge->setHidden(count == 0);
        }
    }
    list_->reloadData();
}

void DownloadsViewController::paintEvent(QPaintEvent*) {
    // Painted rather than filled by Qt: an auto-filled screen counts as
    // opaque, and the main screen under it would then read as out of sight
    // to accessibility, everything on it included.
    QPainter(this).fillRect(rect(), Qt::black);
}

int DownloadsViewController::numberOfRowsInSection(int) {
    return static_cast<int>(shared_.downloads.size());
}

ui::TableViewCell* DownloadsViewController::cellForRowAtIndexPath(ui::IndexPath indexPath) {
    auto* cell = static_cast<DownloadsListCell*>(
        list_->dequeueReusableCellWithIdentifier(DownloadsListCell::kReuseIdentifier));
    // Cells are reused by identifier, and a new one is made only when the table has none free.
    if (!cell) cell = new DownloadsListCell(artwork::list_status_web());
    // A row out of range gets the cell as it stands: empty if new, or with the text of its last
    // use if reused.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(shared_.downloads.size())) {
        return cell;
    }
    // Row n is the nth entry in the container's iteration order; std::next walks n steps from the
    // start for every row drawn.
    auto entry = std::next(shared_.downloads.begin(), indexPath.row);
    const TrackRecord track(entry->second);
    cell->label()->setText(QString::fromStdString(track.title()));
    cell->detail_label()->setText(QString::fromStdString(track.artist()));
    auto status = shared_.downloadsStatus.find(entry->first);
    // A download with no status entry yet shows 0 %.
    const int percent = status == shared_.downloadsStatus.end() ? 0 : status->second;
    cell->num_label()->setText(QStringLiteral("%1 %").arg(percent));
    return cell;
}

}  // namespace plastinka::library

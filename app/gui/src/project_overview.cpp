/*
 * Builds a page that sums up the open project in labels and shows a two-column grid of large
 * buttons that mirror the given actions. The constructor lays out a title, three wrapped,
 * selectable labels and the buttons, then calls refresh once. The labels change only when refresh
 * runs again. Each refresh reads the document's store and photo manager afresh; with no store it
 * shows the no-project title and blanks the three labels.
 */
#include "project_overview.h"

#include "app_texts.h"
#include "core/time_zone.h"
#include "core/ui_text.h"
#include "document/document.h"
#include "logger/track_rows.h"
#include "store/settings.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

namespace pictrail {

ProjectOverview::ProjectOverview(CwayMarkDoc &doc, const QList<QAction *> &steps, QWidget *parent)
    : QWidget(parent), m_doc(doc)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(12);

    m_title = new QLabel;
    QFont titleFont = m_title->font();
    // The title is 1.6 times the default size, so a 9 pt font becomes 14.4 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    // The three summary labels are created in top-to-bottom order; word wrap keeps long summaries
    // from widening the window.
    for (QLabel **label : {&m_tracks, &m_photos, &m_placeMarks}) {
        *label = new QLabel;
        (*label)->setWordWrap(true);
        (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(*label);
    }
    layout->addSpacing(16);

    auto *buttons = new QGridLayout;
    buttons->setHorizontalSpacing(12);
    buttons->setVerticalSpacing(12);
    // The texts pair with `steps` by position, so index 0 is the read-log step.
    const int stepTexts[] = {kTextRoadReadLog, kTextRoadAddPhotos, kTextRoadWriteGps, kTextRoadExportKmz};
    int column = 0;
    for (QAction *step : steps) {
        // The action's look with the step's own text; its enabling follows the command's.
        auto *button = new QToolButton;
        button->setIcon(step->icon());
        // A fifth or later step has no entry in stepTexts and keeps the action's own text.
        button->setText(column < static_cast<int>(std::size(stepTexts)) ? UiText(stepTexts[column]) : step->text());
        button->setToolTip(step->toolTip());
        button->setEnabled(step->isEnabled());
        // With the button as the context object, Qt drops this connection when the button is
        // destroyed.
        connect(step, &QAction::changed, button, [button, step] { button->setEnabled(step->isEnabled()); });
        // A click triggers the action, so the command runs exactly as it does from its menu.
        connect(button, &QToolButton::clicked, step, &QAction::trigger);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(48, 48));
        button->setAutoRaise(false);
        // The button is at least 150 pixels wide, or wider if its text needs more.
        button->setMinimumWidth(std::max(150, button->sizeHint().width()));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Two by two: the road reads in order and fits beside the panes on a small screen.
        buttons->addWidget(button, column / 2, column % 2);
        ++column;
    }
    layout->addLayout(buttons);
    layout->addStretch(1);
    refresh();
}

void ProjectOverview::refresh()
{
    ObjStore *store = m_doc.store();
    m_title->setText(store != nullptr ? m_doc.title() : UiText(kTextNoProject));
    if (store == nullptr) {
        m_tracks->clear();
        m_photos->clear();
        m_placeMarks->clear();
        return;
    }

    // This is the standard bias in minutes of the display zone, or 0 when no bias is known.
    const int zoneBias = StandardBiasMinutes(GetPresetDispTimeZone()).value_or(0);
    const int units = GetDistanceUnit();
    std::size_t points = 0;
    TimeTicks first = 0;
    TimeTicks last = 0;
    const std::vector<Line *> tracks = store->liveObjects<Line>();
    // `first` becomes the smallest nonzero start, because a start of 0 counts as unknown; starts
    // 0, 500 and 300 give 300. `last` becomes the largest end.
    for (const Line *track : tracks) {
        const TrackRow_S row = TrackRowOf(*store, track, zoneBias, units);
        points += row.pointCount;
        if (row.start != 0 && (first == 0 || row.start < first))
            first = row.start;
        if (row.end > last)
            last = row.end;
    }
    m_tracks->setText(tracks.empty()
                          ? UiText(kTextOverviewNoTracks)
                          : UiText(kTextOverviewTracks)
                                .arg(tracks.size())
                                .arg(points)
                                .arg(DisplayDateTimeText(first, zoneBias), DisplayDateTimeText(last, zoneBias)));

    const CPhotoManager &photos = m_doc.photos();
    int placed = 0;
    int pending = 0;
    // A photo can count both as placed and as pending.
    for (const auto &photo : photos.photos()) {
        placed += photo->hasPosition ? 1 : 0;
        pending += photo->HasGpsToWrite() ? 1 : 0;
    }
    m_photos->setText(photos.count() == 0 ? UiText(kTextOverviewNoPhotos)
                                          : UiText(kTextOverviewPhotos).arg(photos.count()).arg(placed).arg(pending));
    // The place-mark count is shown even when it is zero, unlike tracks and photos, which have
    // texts of their own for none.
    m_placeMarks->setText(UiText(kTextOverviewPlaceMarks).arg(store->liveObjects<POI>().size()));
}

} // namespace pictrail

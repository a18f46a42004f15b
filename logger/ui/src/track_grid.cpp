/*
 * Holds the helpers that both track grids share. These read the display zone and units from the
 * options, format durations, convert style colours, size columns and apply the common view
 * settings. Column sizing runs in two steps: SetColumnWidths first sets the preset widths, then
 * WidenToContents runs once rows exist. Both steps take the larger of two widths.
 */
#include "track_grid_p.h"

#include "core/time_zone.h"
#include "store/settings.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace pictrail::logger_ui {

int DisplayZoneBias()
{
    // A zone with no standard bias falls back to zero minutes.
    return StandardBiasMinutes(GetPresetDispTimeZone()).value_or(0);
}

int DisplayUnitSystem()
{
    return GetDistanceUnit();
}

QString DurationText(std::int64_t seconds)
{
    // Negative spans show as 0:00:00. 3725 seconds gives 1:02:05, and 90000 gives 25:00:00 because
    // hours are not wrapped.
    const std::int64_t shown = std::max<std::int64_t>(seconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(shown / 3600)
        .arg(shown / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(shown % 60, 2, 10, QLatin1Char('0'));
}

QColor ColorOfStyle(std::uint32_t styleColor)
{
    // Red sits in the low byte, then green, then blue, and the top byte is ignored. For example,
    // 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
    return QColor(static_cast<int>(styleColor & 0xFFu), static_cast<int>((styleColor >> 8) & 0xFFu),
                  static_cast<int>((styleColor >> 16) & 0xFFu));
}

std::uint32_t StyleColorOf(const QColor &color)
{
    return 0xFF000000u | static_cast<std::uint32_t>(color.blue()) << 16 |
           static_cast<std::uint32_t>(color.green()) << 8 | static_cast<std::uint32_t>(color.red());
}

void SetColumnWidths(QTableView *view, std::span<const int> widths)
{
    QHeaderView *header = view->horizontalHeader();
    for (std::size_t column = 0; column < widths.size(); ++column) {
        const int section = static_cast<int>(column);
        // The preset width never shrinks a column below what its header title needs.
        view->setColumnWidth(section, std::max(widths[column], header->sectionSizeHint(section)));
    }
}

void WidenToContents(QTableView *view, std::span<const int> columns, int limit)
{
    const QAbstractItemView *cells = view; // the table view keeps its override protected
    // Each listed column becomes the larger of its current width and its contents' hint, with the
    // hint capped at limit.
    for (const int column : columns)
        view->setColumnWidth(column,
                             std::max(view->columnWidth(column), std::min(cells->sizeHintForColumn(column), limit)));
}

void SetUpTrackGrid(QTableView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace pictrail::logger_ui

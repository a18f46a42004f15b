#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <span>

class QTableView;

namespace pictrail::logger_ui {

// The zone and units the track grids show times and lengths in, as the options set them now.
int DisplayZoneBias();
int DisplayUnitSystem();

// "h:mm:ss", hours running past a day.
QString DurationText(std::int64_t seconds);

// A style colour (0xAABBGGRR) and back; a chosen colour is always opaque.
QColor ColorOfStyle(std::uint32_t styleColor);
std::uint32_t StyleColorOf(const QColor &color);

// Sets the columns to the grid's widths, widening any whose title would not fit.
void SetColumnWidths(QTableView *view, std::span<const int> widths);

// Widens the columns whose cells need more room than they have, up to `limit` pixels.
void WidenToContents(QTableView *view, std::span<const int> columns, int limit);

// Grid settings both track grids share: whole rows, no row numbers, even rows shaded.
void SetUpTrackGrid(QTableView *view);

} // namespace pictrail::logger_ui

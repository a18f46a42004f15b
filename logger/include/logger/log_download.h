#pragma once

#include "core/link_progress.h"
#include "core/time_ticks.h"
#include "logger/logger_link.h"
#include "store/obj_store.h"

#include <QByteArray>

#include <vector>

namespace pictrail {

// Reads the logger's whole log over a connected-or-not link and adds its tracks to the
// store; every track made is appended to `newTracks`. A link result code.
int DownloadLog(LoggerLink &link, ObjStore &store, std::vector<Line *> &newTracks);

// Decodes a downloaded log and turns it into tracks (a new one after every gap of more than
// an hour). `now` places the logger's week numbers, which repeat every 1024 weeks, in the
// era that ends at `now` plus a day. A link result code.
int AssembleTracks(const QByteArray &log, ObjStore &store, bool oldFirmware, std::vector<Line *> &newTracks,
                   const LinkProgressFn &progress = {}, TimeTicks now = 0);

// A decoded time moved by whole eras of 1024 weeks to the latest instant not later than
// `now` plus one day.
TimeTicks PlaceInEra(TimeTicks decoded, TimeTicks now);

// The current time as ticks.
TimeTicks CurrentUtcTicks();

} // namespace pictrail

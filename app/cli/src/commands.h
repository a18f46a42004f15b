#pragma once

// The commands of the terminal front end, a function each, grouped by what they work on. Each gets
// its arguments and options as its entry in the command table declares them, already checked there.

#include "cli_context.h"

namespace pictrail::cli {

// Projects of the workspace (commands_project.cpp).
int ProjectList(Context &context, const CommandArgs &args);
int ProjectNew(Context &context, const CommandArgs &args);
int ProjectImport(Context &context, const CommandArgs &args);
int ProjectExport(Context &context, const CommandArgs &args);
int ProjectDelete(Context &context, const CommandArgs &args);

// The logger (commands_logger.cpp).
int ReadLog(Context &context, const CommandArgs &args);
int LoggerStatus(Context &context, const CommandArgs &args);
int LoggerConfig(Context &context, const CommandArgs &args);
int LoggerClear(Context &context, const CommandArgs &args);

// Photos (commands_photos.cpp).
int AddPhotos(Context &context, const CommandArgs &args);
int Match(Context &context, const CommandArgs &args);
int ImportTracks(Context &context, const CommandArgs &args);
int WriteGps(Context &context, const CommandArgs &args);
int Restore(Context &context, const CommandArgs &args);
int ShiftTime(Context &context, const CommandArgs &args);

// Camera clocks (commands_cameras.cpp).
int ShiftCameraTime(Context &context, const CommandArgs &args, const PhotoTimeShift_S &shift);
int SyncClock(Context &context, const CommandArgs &args);
int Cameras(Context &context, const CommandArgs &args);

// Exports (commands_export.cpp).
int ExportKmz(Context &context, const CommandArgs &args);
int ExportTracks(Context &context, const CommandArgs &args);
int MapPage(Context &context, const CommandArgs &args);

// The photo service (commands_flickr.cpp).
int Upload(Context &context, const CommandArgs &args);
int AccountAdd(Context &context, const CommandArgs &args);
int AccountList(Context &context, const CommandArgs &args);
int AccountRemove(Context &context, const CommandArgs &args);

// What a project holds (commands_info.cpp).
int Info(Context &context, const CommandArgs &args);

// The program's options (commands_options.cpp).
int Options(Context &context, const CommandArgs &args);
// The names `options` knows, for completion.
QStringList OptionNames();

} // namespace pictrail::cli

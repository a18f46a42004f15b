#pragma once

#include <QString>

namespace pictrail {

// The read-only data shipped with the program (icons, page scripts, templates...):
// $PICTRAIL_DATA_DIR when set, else "share/pictrail" beside the program's "bin" folder.
QString ShippedDataDir();

// Where the program keeps what it writes for its user (working copies, templates, the
// command log, the system icon pool): $PICTRAIL_USER_DATA_DIR when set, else the system's
// per-user application data folder. Created when missing.
QString UserDataDir();

// The user's documents folder (for the default workspace).
QString DocumentsDir();

} // namespace pictrail

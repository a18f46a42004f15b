#pragma once

#include <QString>

namespace pictrail {

// Where an output file the user chose goes. Writers replace their output atomically, by a file written
// beside it and renamed over it; a path that names a link therefore writes through to the link's target,
// and only when that target is a regular file: a device, a pipe, a folder, a socket or a link that points
// nowhere is refused, so that the rename never replaces something other than an earlier output.
// Returns the file to replace: the link's target, or `path` itself when it is a regular file or nothing
// is there yet. Empty, with `why` set to the reason, when the output must not go there.
QString ResolveOutputFile(const QString &path, QString *why = nullptr);

} // namespace pictrail

#pragma once

#include "project/project_mgr.h"

#include <QString>

namespace pictrail {

// Sets the project manager up in the user's data folder: working copies, templates and the
// system icon pool (seeded from the shipped icons on first use); the workspace is `workspace`
// when given, else the one of the settings. A project manager result code.
int SetUpProjects(ProjectMgr &projects, const QString &workspace = {});

} // namespace pictrail

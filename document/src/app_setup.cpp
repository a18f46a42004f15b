#include "document/app_setup.h"

#include "core/app_folders.h"

#include <QDir>

namespace pictrail {

int SetUpProjects(ProjectMgr &projects, const QString &workspace)
{
    const QString userData = UserDataDir();
    const QString systemIcons = QDir(userData).filePath(QStringLiteral("icon"));
    // Without the shipped icons the pool starts empty; the program still works.
    SystemPoolIconMgr::seed(systemIcons, QDir(ShippedDataDir()).filePath(QStringLiteral("icon")));
    if (const int result = projects.initialise(userData, systemIcons); result != kPrjOk)
        return result;
    return workspace.isEmpty() ? projects.useWorkspaceFromSettings() : projects.setWorkspace(workspace);
}

} // namespace pictrail

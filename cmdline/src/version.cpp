/*
 * Gives the version and build date as texts, and joins them after a program name into one version
 * line.
 */
#include "cmdline/version.h"

namespace pictrail {

const char *PictrailVersion()
{
    return PICTRAIL_VERSION;
}

const char *PictrailBuildDate()
{
    return PICTRAIL_BUILD_DATE;
}

std::string VersionLine(const std::string &program)
{
    return program + " " + PictrailVersion() + " (built " + PictrailBuildDate() + ")";
}

} // namespace pictrail

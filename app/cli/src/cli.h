#pragma once

#include "store/settings.h"

#include <QStringList>

namespace pictrail::cli {

// Exit codes of the terminal front end.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// Runs one command line (the program name first) and gives the exit code; the photo service's tokens
// are kept in `secrets`.
int RunCli(const QStringList &arguments, SecretStore_V &secrets = SystemSecretStore());

} // namespace pictrail::cli

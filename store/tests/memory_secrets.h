#pragma once

// A keyring in memory for the tests of what keeps the photo service's tokens.

#include "store/settings.h"

#include <map>

namespace pictrail::testing {

class MemorySecrets final : public SecretStore_V {
public:
    std::map<QString, QString> secrets;
    bool refuse = false; // plays a keyring that is not there: nothing is written

    bool writeSecret(const QString &key, const QString &secret) override
    {
        if (refuse)
            return false;
        secrets[key] = secret;
        return true;
    }
    std::optional<QString> readSecret(const QString &key) override
    {
        const auto found = secrets.find(key);
        return found != secrets.end() ? std::optional<QString>(found->second) : std::nullopt;
    }
    bool removeSecret(const QString &key) override { return secrets.erase(key) > 0; }

    // Whether any secret of the account is kept.
    bool holdsSecretOf(const QString &username) const
    {
        for (const auto &[key, secret] : secrets) {
            if (key.contains(username))
                return true;
        }
        return false;
    }
};

} // namespace pictrail::testing

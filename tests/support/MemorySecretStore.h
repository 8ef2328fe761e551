#pragma once
// A fake for the desktop's secret store (platform/SecretStore.h), installed
// with setSecretStore.

#include <QHash>
#include <QString>

#include "platform/SecretStore.h"

namespace qvl {

// A store in memory, for tests. `available` false makes it behave as when no
// secret service runs; `locked` as a locked keyring, which each call asks to
// unlock: `unlockAccepted` is the user's answer to that prompt.
class MemorySecretStore final : public SecretStore {
public:
    SecretAnswer lookup(const QString &key) override;
    SecretAnswer store(const QString &key, const QString &label, const QString &secret) override;
    SecretAnswer remove(const QString &key) override;

    bool available = true;
    bool locked = false;
    bool unlockAccepted = false;
    int unlockPrompts = 0;
    QHash<QString, QString> secrets;

private:
    // Done when the keyring is there and open.
    SecretAnswer open();
};

} // namespace qvl

#pragma once
// A fake for the desktop's secret store (platform/SecretStore.h), installed
// with setSecretStore.

#include <QHash>
#include <QString>

#include "platform/SecretStore.h"

namespace qvl {

// A store in memory, for tests; `available` false makes it behave as when no
// secret service runs.
class MemorySecretStore final : public SecretStore {
public:
    bool lookup(const QString &key, QString *secret, bool *found, QString *error) override;
    bool store(const QString &key, const QString &label, const QString &secret, QString *error) override;
    bool remove(const QString &key, QString *error) override;

    bool available = true;
    QHash<QString, QString> secrets;
};

} // namespace qvl

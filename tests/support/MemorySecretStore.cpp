#include "support/MemorySecretStore.h"

namespace qvl {

bool MemorySecretStore::lookup(const QString &key, QString *secret, bool *found, QString *error)
{
    if (!available) {
        if (error)
            *error = QStringLiteral("No secret service is running.");
        return false;
    }
    *found = secrets.contains(key);
    if (*found)
        *secret = secrets.value(key);
    return true;
}

bool MemorySecretStore::store(const QString &key, const QString &, const QString &secret, QString *error)
{
    if (!available) {
        if (error)
            *error = QStringLiteral("No secret service is running.");
        return false;
    }
    secrets.insert(key, secret);
    return true;
}

bool MemorySecretStore::remove(const QString &key, QString *error)
{
    if (!available) {
        if (error)
            *error = QStringLiteral("No secret service is running.");
        return false;
    }
    secrets.remove(key);
    return true;
}

} // namespace qvl

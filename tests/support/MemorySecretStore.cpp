/*
 * Each operation first asks open() whether the keyring is there and unlocked, and reads or changes
 * the hash only when that answer is Done; otherwise the caller gets open()'s answer back
 * unchanged.
 */
#include "support/MemorySecretStore.h"

namespace qvl {

SecretAnswer MemorySecretStore::open()
{
    SecretAnswer a;
    if (!available) {
        a.error = QStringLiteral("No secret service is running.");
        return a;
    }
    // An accepted prompt clears `locked` for later calls too; a refused one leaves it set, so the
    // next call prompts and counts again.
    if (locked) {
        ++unlockPrompts;
        locked = !unlockAccepted;
    }
    a.outcome = locked ? SecretAnswer::Locked : SecretAnswer::Done;
    return a;
}

SecretAnswer MemorySecretStore::lookup(const QString &key)
{
    SecretAnswer a = open();
    if (!a.done())
        return a;
    if (!secrets.contains(key))
        a.outcome = SecretAnswer::NotFound;
    a.secret = secrets.value(key);
    return a;
}

SecretAnswer MemorySecretStore::store(const QString &key, const QString &, const QString &secret)
{
    SecretAnswer a = open();
    if (a.done())
        secrets.insert(key, secret);
    return a;
}

SecretAnswer MemorySecretStore::remove(const QString &key)
{
    SecretAnswer a = open();
    if (a.done())
        secrets.remove(key);
    return a;
}

} // namespace qvl

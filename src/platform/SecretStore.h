#pragma once
// The desktop's store for user secrets (the Secret Service through libsecret).
// Secrets never go into a file in clear: when no store runs, saving fails and
// the caller tells the user that the secret cannot be kept.

#include <QString>

namespace qvl {

// What the store answered. A locked keyring is asked to unlock first (the
// desktop asks the user); one that stays locked is Locked, never NotFound:
// a locked store says nothing about what it holds.
struct SecretAnswer {
    enum Outcome {
        Done,       // found (lookup), kept (store), gone or not there (remove)
        NotFound,   // lookup: the store is open and holds no such secret
        Locked,     // the keyring stays locked
        Unreachable // no store answered
    } outcome = Unreachable;
    QString secret; // lookup, Done
    QString error;  // Locked, Unreachable: the store's own words, if any
    bool done() const { return outcome == Done; }
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual SecretAnswer lookup(const QString &key) = 0;
    virtual SecretAnswer store(const QString &key, const QString &label, const QString &secret) = 0;
    virtual SecretAnswer remove(const QString &key) = 0;
};

// The store in use: the desktop's unless a test installed another.
SecretStore &secretStore();
void setSecretStore(SecretStore *store);

} // namespace qvl

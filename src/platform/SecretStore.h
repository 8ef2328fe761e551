#pragma once
// The desktop's store for user secrets (the Secret Service through libsecret).
// Secrets never go into a file in clear: when no store runs, saving fails and
// the caller tells the user that the secret cannot be kept.

#include <QHash>
#include <QString>

namespace qvl {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // True when the store answered; *found tells whether a secret was there.
    virtual bool lookup(const QString &key, QString *secret, bool *found, QString *error) = 0;
    virtual bool store(const QString &key, const QString &label, const QString &secret, QString *error) = 0;
    virtual bool remove(const QString &key, QString *error) = 0;
};

// The store in use: the desktop's unless a test installed another.
SecretStore &secretStore();
void setSecretStore(SecretStore *store);

} // namespace qvl

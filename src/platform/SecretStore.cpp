// GLib's headers use names that Qt defines as macros: include them first.
#include <libsecret/secret.h>

#include "platform/SecretStore.h"
#include "platform/ResetForTests.h"

namespace qvl {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "org.qarvelt.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

bool takeError(GError *err, QString *error)
{
    if (!err)
        return false;
    if (error)
        *error = QString::fromUtf8(err->message);
    g_error_free(err);
    return true;
}

class LibsecretStore final : public SecretStore {
public:
    bool lookup(const QString &key, QString *secret, bool *found, QString *error) override
    {
        GError *err = nullptr;
        const QByteArray k = key.toUtf8();
        gchar *value = secret_password_lookup_sync(schema(), nullptr, &err, "key", k.constData(), nullptr);
        if (takeError(err, error))
            return false;
        *found = value != nullptr;
        if (value) {
            *secret = QString::fromUtf8(value);
            secret_password_free(value);
        }
        return true;
    }

    bool store(const QString &key, const QString &label, const QString &secret, QString *error) override
    {
        GError *err = nullptr;
        const QByteArray k = key.toUtf8();
        const QByteArray l = label.toUtf8();
        const QByteArray s = secret.toUtf8();
        const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, l.constData(),
                                                       s.constData(), nullptr, &err, "key", k.constData(),
                                                       nullptr);
        if (takeError(err, error))
            return false;
        return ok;
    }

    bool remove(const QString &key, QString *error) override
    {
        GError *err = nullptr;
        const QByteArray k = key.toUtf8();
        secret_password_clear_sync(schema(), nullptr, &err, "key", k.constData(), nullptr);
        return !takeError(err, error);
    }
};

SecretStore *g_store = nullptr;
const ResetForTests storeReset([] { g_store = nullptr; });

} // namespace

SecretStore &secretStore()
{
    static LibsecretStore desktop;
    return g_store ? *g_store : desktop;
}

void setSecretStore(SecretStore *store)
{
    g_store = store;
}

} // namespace qvl

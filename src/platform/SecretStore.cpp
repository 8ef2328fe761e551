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

// The answer for a failed call: a locked keyring, or no store.
SecretAnswer failed(GError *err)
{
    SecretAnswer a;
    a.outcome = g_error_matches(err, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ? SecretAnswer::Locked
                                                                          : SecretAnswer::Unreachable;
    a.error = QString::fromUtf8(err->message);
    g_error_free(err);
    return a;
}

SecretAnswer answer(SecretAnswer::Outcome outcome)
{
    SecretAnswer a;
    a.outcome = outcome;
    return a;
}

// One conversation with the Secret Service. The default keyring, where our
// secrets go, is unlocked first when it is locked: a search in a locked
// keyring finds nothing and says no more, so that "nothing found" could not
// be told from "not there".
class Session {
public:
    // `ask` false: a locked keyring is not asked to unlock again (the user
    // declined once this run); it answers Locked.
    explicit Session(bool ask = true)
    {
        GError *err = nullptr;
        m_service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err);
        if (err) {
            m_answer = failed(err);
            return;
        }
        SecretCollection *keyring =
            secret_collection_for_alias_sync(m_service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &err);
        if (err) {
            m_answer = failed(err);
            return;
        }
        // No default keyring yet: storing creates it.
        m_answer = answer(SecretAnswer::Done);
        if (!keyring)
            return;
        if (secret_collection_get_locked(keyring) && !ask) {
            m_answer = answer(SecretAnswer::Locked);
        } else if (secret_collection_get_locked(keyring)) {
            GList *objects = g_list_append(nullptr, keyring);
            GList *unlocked = nullptr;
            const gint count = secret_service_unlock_sync(m_service, objects, nullptr, &unlocked, &err);
            g_list_free(objects);
            g_list_free_full(unlocked, g_object_unref);
            if (err)
                m_answer = failed(err);
            else if (count == 0)
                m_answer = answer(SecretAnswer::Locked);
            m_declined = count == 0;
        }
        g_object_unref(keyring);
    }
    ~Session()
    {
        if (m_service)
            g_object_unref(m_service);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Done when the store is there and its keyring open.
    const SecretAnswer &opened() const { return m_answer; }
    SecretService *service() const { return m_service; }
    // The user was asked to unlock the keyring and did not.
    bool declined() const { return m_declined; }

private:
    SecretService *m_service = nullptr;
    SecretAnswer m_answer;
    bool m_declined = false;
};

class Attributes {
public:
    explicit Attributes(const QString &key) : m_key(key.toUtf8())
    {
        m_table = secret_attributes_build(schema(), "key", m_key.constData(), nullptr);
    }
    ~Attributes() { g_hash_table_unref(m_table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    GHashTable *table() const { return m_table; }

private:
    QByteArray m_key;
    GHashTable *m_table = nullptr;
};

class LibsecretStore final : public SecretStore {
public:
    // Reads and removals ask the user to unlock the keyring until they
    // decline once: the start does not ask again for each thing it reads.
    // Keeping a secret, which the user asked for, always asks.
    SecretAnswer lookup(const QString &key) override
    {
        const Session session(!m_declined);
        m_declined = m_declined || session.declined();
        if (!session.opened().done())
            return session.opened();
        const Attributes attributes(key);
        GError *err = nullptr;
        GList *items = secret_service_search_sync(
            session.service(), schema(), attributes.table(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &err);
        if (err)
            return failed(err);
        if (!items)
            return answer(SecretAnswer::NotFound);
        // An item of another keyring that stayed locked has no secret loaded.
        SecretValue *value = secret_item_get_secret(static_cast<SecretItem *>(items->data));
        g_list_free_full(items, g_object_unref);
        if (!value)
            return answer(SecretAnswer::Locked);
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        SecretAnswer a = answer(SecretAnswer::Done);
        a.secret = QString::fromUtf8(bytes, static_cast<qsizetype>(length));
        secret_value_unref(value);
        return a;
    }

    SecretAnswer store(const QString &key, const QString &label, const QString &secret) override
    {
        const Session session;
        m_declined = session.declined();
        if (!session.opened().done())
            return session.opened();
        const Attributes attributes(key);
        const QByteArray l = label.toUtf8();
        const QByteArray s = secret.toUtf8();
        SecretValue *value = secret_value_new(s.constData(), s.size(), "text/plain");
        GError *err = nullptr;
        const gboolean ok = secret_service_store_sync(session.service(), schema(), attributes.table(),
                                                      SECRET_COLLECTION_DEFAULT, l.constData(), value, nullptr, &err);
        secret_value_unref(value);
        if (err)
            return failed(err);
        return answer(ok ? SecretAnswer::Done : SecretAnswer::Unreachable);
    }

    SecretAnswer remove(const QString &key) override
    {
        const Session session(!m_declined);
        m_declined = m_declined || session.declined();
        if (!session.opened().done())
            return session.opened();
        const Attributes attributes(key);
        GError *err = nullptr;
        secret_service_clear_sync(session.service(), schema(), attributes.table(), nullptr, &err);
        if (err)
            return failed(err);
        return answer(SecretAnswer::Done);
    }

private:
    bool m_declined = false;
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

/*
 * Checks maintenance logins and keeps one of them in a file for later. Typed text is compared with
 * the access codes of Maintenance.ini or with the [User] list of Info.ini, where an entry holds
 * either a password digest or a hex-coded password. The keep file holds a digest of the password
 * or the key of a list entry whose password lies in the secret store. LoadKeptUser reads it back
 * and matches it against the current list, so a login whose entry has gone or changed is reported
 * as lost.
 */
#include "state/MaintenanceAccess.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ResetForTests.h"
#include "platform/SecretStore.h"
#include "platform/TextFile.h"
#include "state/AppState.h"

namespace qvl {

AttemptThrottle MaintenanceAttempts;
static const ResetForTests attemptsReset([] { MaintenanceAttempts.reset(); });

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
// parseDigest refuses a key of any other length, so changing this makes existing digests unusable.
constexpr int kKeyLength = 32;

QByteArray deriveKey(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyLength);
}

// Goes through all bytes instead of stopping at the first difference, so the time taken does not
// tell how many leading bytes agree.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

struct ParsedDigest {
    bool ok = false;
    int iterations = 0;
    QByteArray salt, key;
};

// Reads "scheme$iterations$salt$key", with salt and key in Base64. The result's ok turns true only
// after each part has passed, so callers test it before using the rest.
ParsedDigest parseDigest(const QString &text)
{
    ParsedDigest d;
    const QStringList parts = text.trimmed().split(u'$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return d;
    bool ok = false;
    d.iterations = parts[1].toInt(&ok);
    // The upper bound keeps a wrong count in an ini file from stalling the program in the key
    // derivation.
    if (!ok || d.iterations < 1 || d.iterations > 10000000)
        return d;
    // Decoding stops at an invalid character; the default would skip it and give a different salt
    // or key without notice.
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != kKeyLength)
        return d;
    d.salt = salt.decoded;
    d.key = key.decoded;
    d.ok = true;
    return d;
}

bool isLowerHex(const QString &s, int length)
{
    if (s.size() != length)
        return false;
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// Four capital letters in parentheses, as in "(ABCD)". The size is tested first because front()
// and back() need a non-empty string.
bool fixedForm(const QString &s)
{
    if (s.size() != 6 || s.front() != u'(' || s.back() != u')')
        return false;
    for (int i = 1; i < 5; ++i)
        if (s[i] < u'A' || s[i] > u'Z')
            return false;
    return true;
}

// Six letters from A to Z, the first a capital and the others in either case, as in "Abcdef".
bool masterWordForm(const QString &s)
{
    if (s.size() != 6 || !(s[0] >= u'A' && s[0] <= u'Z'))
        return false;
    for (QChar c : s)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    return true;
}

} // namespace

QString MakePasswordDigest(const QString &password, int iterations)
{
    QByteArray salt(16, Qt::Uninitialized);
    // fillRange writes whole 32-bit words, so the salt length has to be a multiple of 4; 16 bytes
    // are 4 words. With a new salt each time, the same password gives different digests, which is
    // why they are compared through DigestMatches and not as texts.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return kScheme + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$' +
           QString::fromLatin1(deriveKey(password, salt, iterations).toBase64());
}

bool IsPasswordDigest(const QString &text)
{
    return parseDigest(text).ok;
}

bool DigestMatches(const QString &digest, const QString &password)
{
    const ParsedDigest d = parseDigest(digest);
    // Salt and iteration count come from the digest itself, so digests made with different counts
    // can stand side by side.
    return d.ok && sameBytes(deriveKey(password, d.salt, d.iterations), d.key);
}

// Each pair of hex digits becomes one character: "4142" gives "AB". One bad pair discards the
// whole text. Empty input counts as good, so ReadUserList tests for an empty password itself.
QString HexToText(const QString &hex, bool *ok)
{
    QString text;
    bool good = true;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        bool pairOk = false;
        const uint code = hex.mid(i, 2).toUInt(&pairOk, 16);
        if (!pairOk) {
            good = false;
            break;
        }
        text += QChar(static_cast<char16_t>(code));
    }
    if (ok)
        *ok = good;
    return good ? text : QString();
}

QString AccessCodeSettingsPath()
{
    return findPathNoCase(joinPath(App.AppDir, QStringLiteral("Maintenance.ini")));
}

// The form of the text is tested before its digest, so the slow key derivation runs only for codes
// that could fit. The first match decides. A setting that is not a valid digest matches nothing.
AccessCode ClassifyAccessCode(const QString &typed, const QString &settingsPath)
{
    const IniFile ini(settingsPath);
    const QString section = QStringLiteral("AccessCodes");
    const auto matches = [&](const char *key, const QString &text) {
        return DigestMatches(ini.readString(section, QLatin1String(key)), text);
    };
    const QString upper = typed.toUpper();
    // The code may be typed all in capitals or all in small letters, but not mixed. The digest is
    // checked against the capital form, so "(abcd)" is tested as "(ABCD)".
    if ((typed == upper || typed == typed.toLower()) && fixedForm(upper) && matches("FixedAccessCode", upper))
        return AccessCode::Fixed;
    if (isLowerHex(typed, 7)) {
        if (matches("AccessCodeA", typed))
            return AccessCode::A;
        if (matches("AccessCodeB", typed))
            return AccessCode::B;
        if (matches("MasterAccessCode2", typed))
            return AccessCode::Master;
    }
    if (isLowerHex(typed, 6) && matches("MasterAccessCode1", typed))
        return AccessCode::Master;
    if (masterWordForm(typed) && matches("MasterAccessCode3", typed))
        return AccessCode::Master;
    return AccessCode::None;
}

// An entry with a digest is checked by that alone; its plain password is not consulted. An empty
// text never matches.
bool UserEntry::matches(const QString &typed) const
{
    if (!valid || typed.isEmpty())
        return false;
    if (!digest.isEmpty())
        return DigestMatches(digest, typed);
    return password == typed;
}

QList<UserEntry> ReadUserList(const QString &infoIniPath)
{
    QList<UserEntry> users;
    const IniFile ini(infoIniPath);
    for (const auto &[key, value] : ini.readSectionValues(QStringLiteral("User"))) {
        UserEntry e;
        e.key = key;
        // The last comma separates the secret from the level: "4142,5" gives the password "AB" and
        // level 5. A value with no comma, or with nothing before it, leaves the entry invalid.
        const qsizetype comma = value.lastIndexOf(u',');
        if (comma > 0) {
            const QString secret = value.left(comma).trimmed();
            bool levelOk = false;
            e.level = value.mid(comma + 1).trimmed().toInt(&levelOk);
            bool hexOk = false;
            if (IsPasswordDigest(secret)) {
                e.digest = secret;
                e.valid = levelOk;
            } else {
                e.password = HexToText(secret, &hexOk);
                e.valid = levelOk && hexOk && !e.password.isEmpty();
            }
        }
        // An unusable entry stays in the list, and matches() refuses it. The warning names its key
        // but not its value, which holds the secret.
        if (!e.valid)
            logWarning(QStringLiteral("A [User] entry of %1 cannot be used (key %2)").arg(infoIniPath, key));
        users << e;
    }
    return users;
}

QString KeepFilePath()
{
    // Follows the program ini, so after useWritableProgramIni has moved that to the user's data
    // folder, the keep file belongs there too.
    const QString folder = App.ProgramIniPath.isEmpty() ? App.AppDir : QFileInfo(App.ProgramIniPath).path();
    return joinPath(folder, QStringLiteral("User.bin"));
}

namespace {
// A digest starts with the scheme name, so this prefix cannot be mistaken for one.
const QByteArray kStoredMark = QByteArrayLiteral("stored:");
} // namespace

QString KeptLoginSecretKey(const QString &keepPath)
{
    // The file's absolute path is part of the key, so several installations of one user do not
    // overwrite each other's password.
    return kSharedKeptLoginSecretKey + QStringLiteral(" (") + QFileInfo(keepPath).absoluteFilePath() + u')';
}

bool WriteKeepFile(const QString &path, const QString &text, QString *error)
{
    QByteArray bytes;
    // An empty text gives an empty file without the mark, which ReadKeepFile takes as nobody kept.
    if (!text.isEmpty())
        bytes = kKeepFileMark + '\n' + text.toUtf8() + '\n';
    return writeFileAtomic(path, bytes, error);
}

namespace {
KeepResult writeKept(const QString &path, const QString &text)
{
    KeepResult r;
    r.kept = WriteKeepFile(path, text, &r.error);
    return r;
}

// Empties the keep file unless it keeps nobody already; with `removeSecret`
// the password kept for it leaves the secret store as well.
KeepResult forget(const QString &path, bool removeSecret)
{
    if (ReadKeepFile(path).kind == KeptUser::Nobody) {
        KeepResult r;
        r.kept = true;
        return r;
    }
    if (removeSecret) {
        // A failed removal is only logged. The file is emptied all the same, and without its entry
        // LoadKeptUser does not look the password up.
        const SecretAnswer removed = secretStore().remove(KeptLoginSecretKey(path));
        if (!removed.done())
            logWarning(QStringLiteral("The kept maintenance password stays in the secret store: %1")
                           .arg(removed.outcome == SecretAnswer::Locked ? QStringLiteral("the keyring is locked")
                                                                        : removed.error));
    }
    return writeKept(path, QString());
}
} // namespace

// For an entry with a plain password the file gets a fresh digest of it. For an entry with a
// digest the password itself goes to the secret store, and the file gets only the entry's key.
KeepResult KeepUser(const QString &path, const UserEntry &entry, const QString &password)
{
    const QString key = KeptLoginSecretKey(path);
    if (entry.digest.isEmpty()) {
        // Clears a password left from an earlier login that used the store; the new file content
        // no longer refers to it.
        secretStore().remove(key);
        return writeKept(path, MakePasswordDigest(password));
    }
    // The store comes before the file, so the file does not name an entry whose password was
    // refused.
    const SecretAnswer stored = secretStore().store(key, key, password);
    if (!stored.done()) {
        const bool locked = stored.outcome == SecretAnswer::Locked;
        logWarning(QStringLiteral("The maintenance login cannot be kept: %1")
                       .arg(locked ? QStringLiteral("the keyring is locked") : stored.error));
        // The store just refused: asking it to remove the older password
        // would only ask the user to unlock it once more.
        KeepResult r = forget(path, false);
        // forget() reports success once the file is empty, but the login asked for was not kept,
        // so the result is turned round.
        r.kept = false;
        r.storeRefused = true;
        r.storeLocked = locked;
        r.error = stored.error;
        return r;
    }
    return writeKept(path, QString::fromLatin1(kStoredMark) + entry.key);
}

KeepResult ForgetKeptUser(const QString &path)
{
    return forget(path, true);
}

KeptUser ReadKeepFile(const QString &path)
{
    KeptUser kept;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return kept;
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return kept;
    if (bytes.startsWith(kKeepFileMark + '\n')) {
        const QByteArray text = bytes.mid(kKeepFileMark.size() + 1).trimmed();
        const bool stored = text.startsWith(kStoredMark);
        kept.kind = stored ? KeptUser::Stored : KeptUser::Digest;
        kept.text = QString::fromUtf8(stored ? text.mid(kStoredMark.size()) : text);
        return kept;
    }
    // A file without the mark holds the password with every bit inverted, in its first 16 bytes:
    // 0xBE becomes 0x41, "A". LoadKeptUser rewrites this form after a match.
    QByteArray clear = bytes.left(16);
    for (char &c : clear)
        c = static_cast<char>(~static_cast<unsigned char>(c));
    kept.kind = KeptUser::Clear;
    kept.text = QString::fromUtf8(clear);
    return kept;
}

bool KeptUser::matches(const UserEntry &entry) const
{
    if (!entry.valid)
        return false;
    if (kind == Clear)
        return entry.matches(text);
    // A digest entry comes back only with the password it was typed with:
    // its own digest is readable in Info.ini by anyone.
    if (kind == Digest)
        return entry.digest.isEmpty() && DigestMatches(text, entry.password);
    // ReadKeepFile fills in only the entry's key; LoadKeptUser has to add the password from the
    // store first, or nothing matches.
    if (kind == Stored)
        return !entry.digest.isEmpty() && entry.key == text && entry.matches(password);
    return false;
}

UserMatch MatchKeptUser(const KeptUser &kept, const QList<UserEntry> &users)
{
    UserMatch m;
    // The loop runs on after a match, so the last matching entry counts, while MatchTypedUser
    // returns the first.
    for (const UserEntry &e : users)
        if (kept.matches(e)) {
            m.matched = true;
            m.level = e.level;
            // A list entry with a digest has no plain password, so for the clear form the kept
            // text stands in for it.
            m.password = kept.kind == KeptUser::Stored ? kept.password
                         : e.password.isEmpty()         ? kept.text
                                                        : e.password;
            m.entry = e;
        }
    return m;
}

UserMatch MatchTypedUser(const QString &typed, const QList<UserEntry> &users)
{
    for (const UserEntry &e : users)
        if (e.matches(typed))
            return {true, e.level, typed, e};
    return {};
}

UserMatch MatchCurrentUser(const QString &currentUser, const QList<UserEntry> &users)
{
    if (currentUser.isEmpty())
        return {};
    // The current user's password is wrapped as a clear kept login to reuse the same matching;
    // nothing is read from or written to the keep file.
    KeptUser user;
    user.kind = KeptUser::Clear;
    user.text = currentUser;
    return MatchKeptUser(user, users);
}

namespace {

// The password kept for the keep file at `keepPath`: under its own key, else
// under the key all installations once shared. NotFound when neither holds
// one; a locked or missing store is said as such, not read as "none".
struct StoredLogin {
    QString password;
    bool shared = false; // found under the shared key
};
SecretAnswer lookUpKeptLogin(const QString &keepPath, StoredLogin *login)
{
    SecretAnswer a;
    // Only NotFound leads on to the shared key. A locked or failing store ends the search at once,
    // so its outcome reaches the caller.
    for (const QString &key : {KeptLoginSecretKey(keepPath), kSharedKeptLoginSecretKey}) {
        a = secretStore().lookup(key);
        if (a.outcome == SecretAnswer::NotFound)
            continue;
        if (a.done()) {
            login->password = a.secret;
            login->shared = key == kSharedKeptLoginSecretKey;
        }
        return a;
    }
    return a;
}

} // namespace

LoadedUser LoadKeptUser(const QString &keepPath, const QString &infoIniPath)
{
    LoadedUser r;
    KeptUser kept = ReadKeepFile(keepPath);
    // Unrestricted access is already in force at level -1, so a kept login is not applied over it.
    if (kept.kind == KeptUser::Nobody || Access.UserLevel == -1)
        return r;
    StoredLogin stored;
    if (kept.kind == KeptUser::Stored) {
        // A store that gives no password says nothing about the kept login:
        // only a password that no longer fits forgets it.
        const SecretAnswer a = lookUpKeptLogin(keepPath, &stored);
        if (!a.done()) {
            // Indexed by the outcome, so the order of the texts must follow the values of
            // SecretAnswer.
            static const char *const why[] = {"", "the secret store holds no password for it",
                                              "the keyring is locked", "no secret store answers"};
            logWarning(QStringLiteral("The kept maintenance login cannot be restored: %1 %2")
                           .arg(QLatin1String(why[a.outcome]), a.error));
            r.storeUnavailable = true;
            r.storeOutcome = a.outcome;
            r.error = a.error;
            return r;
        }
        kept.password = stored.password;
    }
    // Set from here on whether or not the login matches; the returns above leave it alone.
    r.changed = true;
    const UserMatch m = MatchKeptUser(kept, ReadUserList(infoIniPath));
    if (!m.matched) {
        r.lost = true;
        return r;
    }
    if (stored.shared) {
        // Taken over under this keep file's own key; the shared entry stays
        // for other installations that have not read it yet.
        const QString key = KeptLoginSecretKey(keepPath);
        const SecretAnswer taken = secretStore().store(key, key, stored.password);
        if (!taken.done())
            logWarning(QStringLiteral("The kept maintenance login stays under the shared key: %1").arg(taken.error));
    }
    r.level = m.level;
    r.currentUser = m.password;
    // The clear form is replaced as soon as it has matched. The login stands even if the rewrite
    // fails; the result then carries the reason.
    if (kept.kind == KeptUser::Clear) {
        const KeepResult k = KeepUser(keepPath, m.entry, kept.text);
        if (!k.kept)
            logWarning(QStringLiteral("The keep file could not be rewritten: %1").arg(k.error));
        r.notKept = k.storeRefused;
        r.notKeptLocked = k.storeLocked;
        r.error = k.error;
    }
    return r;
}

int AttemptThrottle::remainingMs() const
{
    if (m_pauseMs <= 0)
        return 0;
    // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 704 is 1000
    // ms, which leaves 4000 of a 5000 ms pause.
    const quint32 passed = programClock().tickCount() - m_since;
    return passed >= static_cast<quint32>(m_pauseMs) ? 0 : m_pauseMs - static_cast<int>(passed);
}

void AttemptThrottle::failed()
{
    ++m_failures;
    if (m_failures >= 3) {
        // The third failure pauses for 5 s, the fourth for 10 s, doubling up to 160 s at the
        // eighth; from the ninth on it is 300 s. The inner limit keeps the shift from overflowing.
        // Waiting a pause out does not lower the count.
        m_pauseMs = qMin(5000 << qMin(m_failures - 3, 6), 300000);
        m_since = programClock().tickCount();
    }
}

void AttemptThrottle::succeeded()
{
    reset();
}

} // namespace qvl

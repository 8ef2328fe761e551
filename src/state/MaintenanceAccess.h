#pragma once
// Maintenance access without its dialog: the salted password digests, the
// access codes of the install, the user list of a type's Info.ini [User],
// the keep file User.bin, and the pause after repeated wrong entries.
//
// Digest text: "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>",
// PBKDF2 with HMAC-SHA256 over the password's UTF-8 bytes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "platform/SecretStore.h"

namespace qvl {

inline constexpr int kDigestIterations = 100000;

// A digest of `password` with a fresh random salt.
QString MakePasswordDigest(const QString &password, int iterations = kDigestIterations);
// The text has the digest layout.
bool IsPasswordDigest(const QString &text);
// `password` gives `digest`; compared in constant time. False for a text
// that is no digest.
bool DigestMatches(const QString &digest, const QString &password);

// Two hexadecimal digits per character (either case); a single digit left
// at the end is one character. Empty when a pair is not hexadecimal.
QString HexToText(const QString &hex, bool *ok = nullptr);

// --- Access codes --------------------------------------------------------

enum class AccessCode { None, Fixed, A, B, Master };

// The install's setting file of the access-code digests:
// <AppDir>/Maintenance.ini, [AccessCodes] FixedAccessCode, AccessCodeA,
// AccessCodeB, MasterAccessCode1 to MasterAccessCode3.
QString AccessCodeSettingsPath();
// Which code a typed text is. The fixed code also matches typed wholly in
// lower case; the others match exactly. A text of the wrong form is not
// hashed at all.
AccessCode ClassifyAccessCode(const QString &typed, const QString &settingsPath = AccessCodeSettingsPath());

// --- User list -------------------------------------------------------------

struct UserEntry {
    QString key;      // its key in [User]
    QString password; // clear (from the hexadecimal form); empty for a digest entry
    QString digest;   // digest form
    int level = 0;
    bool valid = false;
    bool matches(const QString &typed) const;
};

// [User] of a type's Info.ini in file order: "<hex password>,<level>" or
// "<digest>,<level>". A malformed entry is listed as not valid.
QList<UserEntry> ReadUserList(const QString &infoIniPath);

// --- Keep file ---------------------------------------------------------------

// The keep file's first line in the safe form.
inline const QByteArray kKeepFileMark = QByteArrayLiteral("QVLUSER1");

// User.bin beside the program ini: in the user's data folder when the
// program folder cannot be written.
QString KeepFilePath();
// The secret store's key of a kept digest entry's password: one for each
// keep file, so that each installation keeps a login of its own.
QString KeptLoginSecretKey(const QString &keepPath);
// The one key that every installation shared before: still read, and taken
// over by the installation whose kept entry its password fits.
inline const QString kSharedKeptLoginSecretKey = QStringLiteral("QARVELT maintenance login");

// Empty text: an empty file; else the mark and the text.
bool WriteKeepFile(const QString &path, const QString &text, QString *error = nullptr);

struct KeepResult {
    bool kept = false;
    bool storeRefused = false; // a digest entry's password had no secret store to go to
    bool storeLocked = false;  // the store is there, its keyring locked
    QString error;
};
// Keeps an accepted user for the next start. A clear-password entry: a
// digest of the password with a fresh salt in the keep file. A digest entry:
// the password in the secret store and the keep file naming the entry only,
// so that nothing Info.ini holds can stand in for the password. When the
// store refuses, the file keeps nobody.
KeepResult KeepUser(const QString &path, const UserEntry &entry, const QString &password);
// Keeps nobody; a file that keeps nobody already is left alone.
KeepResult ForgetKeptUser(const QString &path);

struct KeptUser {
    // Clear: the older complemented form; Digest: a salted digest of a clear
    // entry's password; Stored: a digest entry whose password is in the
    // secret store.
    enum Kind { Nobody, Clear, Digest, Stored } kind = Nobody;
    QString text;     // the password (Clear), the digest (Digest), the entry's key (Stored)
    QString password; // Stored: what the secret store holds
    bool matches(const UserEntry &entry) const;
};
// The older form: up to the first 16 bytes, each complemented, as UTF-8.
// The secret store is not asked.
KeptUser ReadKeepFile(const QString &path);

struct UserMatch {
    bool matched = false;
    int level = 0;
    // What CurrentUser holds: the password.
    QString password;
    UserEntry entry; // the entry that matched
};
// The start's restore: the last entry that matches the kept user wins.
UserMatch MatchKeptUser(const KeptUser &kept, const QList<UserEntry> &users);
// The dialog's check: the first entry whose password is the typed text.
UserMatch MatchTypedUser(const QString &typed, const QList<UserEntry> &users);
// The New command's check of CurrentUser against another type's list: the
// last entry that matches wins, as at the start.
UserMatch MatchCurrentUser(const QString &currentUser, const QList<UserEntry> &users);

// The start's restore of the kept user. After a match the keep file is
// rewritten in the safe form when it held the older one. Leaves everything
// alone while UserLevel is -1, and while the secret store that holds the
// kept password gives no password: not there, locked, or holding none. Only
// a password that no longer fits forgets the login.
struct LoadedUser {
    bool changed = false; // a user was kept: level and currentUser apply
    bool lost = false;    // a user was kept but no entry of the list matches
    bool notKept = false; // restored from the older form, but cannot be kept on
    bool notKeptLocked = false; // notKept: the keyring is locked
    // The secret store gave no password: nothing is restored this time, and
    // the keep file stays as it is for the next start. storeOutcome says why
    // (Unreachable, Locked, NotFound).
    bool storeUnavailable = false;
    SecretAnswer::Outcome storeOutcome = SecretAnswer::Done;
    QString error;        // why not (notKept, storeUnavailable)
    int level = 0;
    QString currentUser;
};
LoadedUser LoadKeptUser(const QString &keepPath, const QString &infoIniPath);

// --- Wrong entries -----------------------------------------------------------

// Counts wrong entries; from the third one on, the next try must wait
// 5 s, doubling with every further wrong entry up to 5 minutes. Times come
// from the program clock.
class AttemptThrottle {
public:
    // Milliseconds the user must still wait; 0 when a try may be made.
    int remainingMs() const;
    void failed();
    void succeeded();
    void reset() { *this = AttemptThrottle(); }

private:
    int m_failures = 0;
    quint32 m_since = 0;
    int m_pauseMs = 0;
};

extern AttemptThrottle MaintenanceAttempts;

} // namespace qvl

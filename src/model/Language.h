#pragma once
// Window texts of the current language file: one section per window, one key
// per control, the built-in English text as the default.

#include <QString>

class QObject;

namespace qvl {

// The text of `key` in `section` of the current language file, or `def`.
QString LangText(const QString &section, const QString &key, const QString &def);
// A numbered message read by its key name "Message<n + 1>", with a default;
// used by the windows that read single messages before the list exists.
QString LangMessageByKey(int n, const QString &def);

} // namespace qvl

#pragma once
// A throw-away program folder for a test: the executable's folder as the
// program sees it, with the ini, the language files and the type data copied
// from data/ (or written by the test), and the process-wide state reset.
// The desktop's folders (XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_DATA_DIRS) point
// into it too while it lives, so that nothing a test does reaches the user's
// desktop; Qt's file dialogs start from Qt's defaults.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "support/FakeClock.h"
#include "support/MemorySecretStore.h"
#include "support/ScriptedMessageService.h"

namespace qvl::test {

class ProgramFolder {
public:
    // copyData: copy the shipped data/ folder into it.
    explicit ProgramFolder(bool copyData = true);
    ~ProgramFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const;
    // Writes a file (CR LF as given) below the folder, making folders as needed.
    void write(const QString &relative, const QByteArray &bytes) const;

    ScriptedMessageService boxes;
    FakeClock fakeClock;
    MemorySecretStore secrets;

private:
    struct Variable {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    QList<Variable> m_desktop;
    QTemporaryDir m_dir;
};

// Resets the process-wide state of every subsystem: each global registers its
// reset beside its definition (platform/ResetForTests.h); the link goes first.
void resetGlobals();
// Resets the link alone: closes the port, resets the link state, settings,
// lamp, shared actions and port opener, and hides the machine's serial devices.
void resetLinkGlobals();

} // namespace qvl::test

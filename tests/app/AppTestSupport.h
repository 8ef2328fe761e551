#pragma once
// Helpers of the start-up and main-window tests: a driver that answers the
// start-up forms the program shows modally, the main window with its table
// window for the file commands, and small edits of the type data copied into
// a test's program folder.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "app/FileCommands.h"
#include "app/QVL_Main.h"
#include "app/QVL_Top.h"
#include "state/AppState.h"
#include "table/QVL_ParaTable.h"

namespace qvl::test {

// Answers the start-up forms as they come up: one step for each form, run
// once the form's set-up is done. A form that has no step fails the test and
// ends the start-up, so that a test never hangs on a modal form.
class FormDriver : public QObject {
public:
    explicit FormDriver(QList<std::function<void(Ttype &)>> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(5);
    }
    int formsShown() const { return m_shown; }

private:
    void poll()
    {
        Ttype *form = type;
        if (!form || form == m_last || !form->isVisible() || !form->setUpDone())
            return;
        m_last = form;
        if (m_shown < m_steps.size()) {
            m_steps[m_shown++](*form);
            return;
        }
        ++m_shown;
        ADD_FAILURE() << "an unexpected start-up form was shown";
        App.StartupAbort = true;
        form->done(Ttype::ResultNone);
    }

    QList<std::function<void(Ttype &)>> m_steps;
    QTimer m_timer;
    QPointer<Ttype> m_last;
    int m_shown = 0;
};

// The boxes of a start-up drive search on a machine without serial ports:
// no port, then no drive.
inline const QStringList kNoPortSearchBoxes = {QStringLiteral("Usable serial port is not found."),
                                               QStringLiteral("Communication cannot be established..")};

// The main window and its table window as the program makes them, on the
// drive type loaded: the file commands available, Save waiting for the
// first edit, the drive's caption. The table window is the main window's.
inline TParameter *makeFileWindows(std::unique_ptr<TMain> &main)
{
    main = std::make_unique<TMain>();
    auto *table = new TParameter(main.get());
    main->connectTableWindow(table);
    table->InitParaTable(true, true, false);
    for (QAction *a : {main->ParaMakeNew, main->ParaOpen, main->ParaSaveOverWrite, main->ParaSaveChangeName})
        main->setCommandAvailable(a, true);
    main->setCommandEnabled(main->ParaSaveOverWrite, false);
    main->ApplyMainLanguage();
    main->setWindowTitle(DriveCaption());
    return table;
}

// Selects an entry of a list as the user does: the selection, then the
// list's change handler.
inline void choose(Ttype &form, QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    Q_EMIT box->activated(i);
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Replaces text in a file of the program folder.
inline void editFile(const QString &path, const QByteArray &from, const QByteArray &to)
{
    QByteArray b = readBytes(path);
    ASSERT_TRUE(b.contains(from)) << path.toStdString() << ": " << from.toStdString();
    b.replace(from, to);
    writeBytes(path, b);
}

// Copies a type folder of the program folder's data root under a new type
// form: folder, type name, table and capacity files are renamed.
inline void copyType(const QString &root, const QString &fromFolder, const QString &fromForm,
                     const QString &toFolder, const QString &toForm)
{
    QDirIterator it(root + u'/' + fromFolder, QDir::Files);
    while (it.hasNext()) {
        const QString src = it.next();
        QString name = QFileInfo(src).fileName();
        if (name.startsWith(fromForm))
            name = toForm + name.mid(fromForm.size());
        QByteArray bytes = readBytes(src);
        if (name == QLatin1String("type.xml") || name == QLatin1String("Info.ini"))
            bytes.replace(fromForm.toLatin1(), toForm.toLatin1());
        writeBytes(root + u'/' + toFolder + u'/' + name, bytes);
    }
}

// Points COM1 of the program ini at a device (the simulated drive's end of a
// pseudo-terminal): the maker's protocol, 19200 bps, even parity and a
// time-out of one second.
inline void pointCom1At(const QString &device)
{
    IniFile ini(App.ProgramIniPath);
    ini.writeString(QStringLiteral("Ports"), QStringLiteral("COM1"), device);
    for (const char *kv : {"Commport=COM1", "Baudrate=4", "Parity=1", "Prtocol=0", "Delay=1000"}) {
        const QString s = QLatin1String(kv);
        ini.writeString(QStringLiteral("Comms"), s.section(u'=', 0, 0), s.section(u'=', 1));
    }
}

// The grid row that shows parameter `comNo` in the table (1 is the first
// under the heading); 0 when no row shows it.
inline int GridRowOf(const ParaTable &table, const QString &comNo)
{
    const StringGrid &cells = table.StringGrid1;
    for (int r = 1; r < cells.RowCount(); ++r)
        if (cells.Cells(GridCol::ComNo, r) == comNo)
            return r;
    return 0;
}

} // namespace qvl::test

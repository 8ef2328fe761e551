#pragma once
// Small type data for the model tests: a program folder with the English
// language file and nothing else, helpers that write type folders into it,
// and a generated parameter table of any length.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

#include "state/AppState.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/Paths.h"
#include "support/ProgramFolder.h"

namespace qvl::test {

// Lines joined with CR LF, as the type data files are written.
inline QByteArray crlf(const QStringList &lines)
{
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// A type.xml whose document element holds one Type element with the given
// ParaNo lines (and optional further top-level elements).
inline QByteArray typeXml(const QString &typeName, const QStringList &paraNos,
                          const QString &moreTopLevel = QString())
{
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<InverterType>\n <Type Name=\"%1\">\n")
                    .arg(typeName);
    for (const QString &p : paraNos)
        s += QStringLiteral("  ") + p + u'\n';
    s += QStringLiteral(" </Type>\n") + moreTopLevel + QStringLiteral("</InverterType>\n");
    return s.toUtf8();
}

inline QString paraNo(const QString &property, const QString &value, const QString &text,
                      const QString &extra = QString())
{
    return QStringLiteral("<ParaNo Property=\"%1\" Value=\"%2\"%4>%3</ParaNo>")
        .arg(property, value, text, extra.isEmpty() ? QString() : u' ' + extra);
}

// One table line: ComNo, DIndex, Default, name, title, unit, Byte, Sign,
// HIndex, High, LIndex, Low, TMul, Mul, Memory, Flag.
inline QString invLine(const QString &comNo, const QString &tail = QString())
{
    QString s = QStringLiteral("%1,0,10,F%1,Title %1,Hz,2,0,0,1000,0,0,#.#,10,EEP,0").arg(comNo);
    return s + tail;
}

// A table of `rows` parameters "0000", "0001", ... (hexadecimal numbers).
inline QStringList generatedTable(int rows)
{
    QStringList lines;
    lines.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const QString comNo = QStringLiteral("%1").arg(i, 4, 16, QChar(u'0')).toUpper();
        lines.append(QStringLiteral("%1,0,%2,F%1,Parameter %1,Hz,2,0,0,60000,0,0,#.##,100,EEP,0")
                         .arg(comNo)
                         .arg(i));
    }
    return lines;
}

// A program folder with lng/English.ini (no type data), the language set and
// the message list read.
class ModelFolder {
public:
    ModelFolder() : folder(false)
    {
        QFile lang(QStringLiteral(QVL_DATA_DIR "/lng/English.ini"));
        if (lang.open(QIODevice::ReadOnly))
            folder.write(QStringLiteral("lng/English.ini"), lang.readAll());
        setLanguage(QStringLiteral("English"));
        NewParameters()->FormCreate();
    }

    QString path(const QString &relative) const { return folder.file(relative); }
    void write(const QString &relative, const QByteArray &bytes) const { folder.write(relative, bytes); }
    void write(const QString &relative, const QStringList &lines) const { folder.write(relative, crlf(lines)); }
    void remove(const QString &relative) const { QFile::remove(folder.file(relative)); }

    // Copies a folder tree (absolute path) to a folder of the program folder.
    void copyTree(const QString &from, const QString &toRelative) const
    {
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString dst = path(toRelative) + u'/' + QDir(from).relativeFilePath(src);
            QDir().mkpath(QFileInfo(dst).path());
            QFile::copy(src, dst);
        }
    }
    // Makes a root of tests/fixtures/types the program folder's dat/.
    void useFixtureRoot(const QString &root) const
    {
        copyTree(QStringLiteral(QVL_FIXTURES_DIR "/types/") + root, QStringLiteral("dat"));
    }

    // A type folder under dat/ with type.xml and Info.ini.
    void writeType(const QString &dir, const QString &typeName, const QStringList &paraNos = {},
                   const QStringList &info = {QStringLiteral("[Setup]"), QStringLiteral("Disp=0*")}) const
    {
        write(QStringLiteral("dat/") + dir + QStringLiteral("/type.xml"), typeXml(typeName, paraNos));
        write(QStringLiteral("dat/") + dir + QStringLiteral("/Info.ini"), info);
    }

    // Points the loaders at a type folder under dat/.
    void select(const QString &dir, const QString &typeForm, const QString &cpuVer, const QString &capaForm) const
    {
        App.TypeFolder = path(QStringLiteral("dat/") + dir);
        App.CapFolder = App.TypeFolder;
        App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
        Model.CurrentInverter.TypeForm = typeForm;
        Model.CurrentInverter.CpuVer = cpuVer;
        Model.CurrentInverter.CapaForm = capaForm;
    }

    ProgramFolder folder;
};

// Texts of the boxes shown so far.
inline QStringList boxTexts(const ProgramFolder &f)
{
    return f.boxes.texts();
}

} // namespace qvl::test

// Readable QString output in failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

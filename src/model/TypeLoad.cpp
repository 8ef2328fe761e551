// The loaders that turn a type's parameter table (.inv) and capacity file
// (.cap) into the parameter model, and the initial working values.

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <vector>

#include "state/AppState.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "model/WaitCursor.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace qvl {

namespace {

// The order matters: pickFile's filter index 1 selects the table files and 2 the capacity files.
const QString kOpenDialog2Filter =
    QStringLiteral("QARVELN Inverter Type Data (*.inv)|*.inv|QARVELN Inverter Capa. Data (*.cap)|*.cap");

void loaderBox(const QString &text, MsgIcon icon = MsgIcon::Warning)
{
    showMessage(text, boxCaption(), icon, MsgButtons::Ok, Placement::mainWindow());
}

// Only sets the flag and perhaps shows a message; the caller must return by itself right after.
void abortStartup()
{
    // At start-up the program ends here; later (a new type chosen while it
    // runs) the caller keeps the type it had and says so.
    if (App.MainActivationStage == 0)
        loaderBox(Msg(85));
    App.StartupAbort = true;
}

// Both kinds of file are looked for from the type folder. The callers take an empty result as a
// cancelled dialog.
QString pickFile(int filterIndex)
{
    FileDialogRequest req;
    req.folder = App.TypeFolder;
    req.fileName = QString();
    req.filter = kOpenDialog2Filter;
    req.filterIndex = filterIndex;
    req.defaultExtension = QStringLiteral("inv");
    return toInternalPath(messageService().openFileName(req));
}

// Lines of a file that were left out of a load, reported once per file.
class BadLines {
public:
    void add(int lineNumber, const QString &why)
    {
        m_lines.append(QStringLiteral("line %1: %2").arg(lineNumber).arg(why));
    }
    // The log gets each line with its reason, while the user sees one box with the path, however
    // many lines were bad.
    void report(const QString &path) const
    {
        if (m_lines.isEmpty())
            return;
        logWarning(toInternalPath(path) + QStringLiteral(": ") + m_lines.join(QStringLiteral("; ")));
        loaderBox(Msg(67) + u'\n' + toInternalPath(path));
    }

private:
    QStringList m_lines;
};

// A table line split at commas: blanks belong to the fields; a field that
// begins with a double quote runs to the next single double quote, may hold
// commas, and a doubled quote inside stands for one; text between the
// closing quote and the next comma is a field of its own.
QStringList splitTableLine(const QString &line)
{
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype pos = 0;
    auto takeUnquoted = [&]() {
        const qsizetype start = pos;
        while (pos < n && line[pos] != u',')
            ++pos;
        fields.append(line.mid(start, pos - start));
    };
    while (true) {
        if (pos < n && line[pos] == u'"') {
            QString field;
            ++pos;
            while (pos < n) {
                if (line[pos] == u'"') {
                    if (pos + 1 < n && line[pos + 1] == u'"') {
                        field += u'"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += line[pos++];
            }
            fields.append(field);
            // Text after the closing quote becomes its own field, so "a"b,c gives a, b and c and
            // shifts the fields that follow.
            if (pos < n && line[pos] != u',')
                takeUnquoted();
        } else {
            takeUnquoted();
        }
        if (pos >= n)
            break;
        ++pos; // the comma
        if (pos >= n) {
            fields.append(QString()); // a line ending with a comma has an empty last field
            break;
        }
    }
    return fields;
}

// A blank before the opening quote hides it from splitTableLine, so such a field arrives with its
// quotes still on. Trimming first lets TrimQuotes find them at the ends.
QString cleanField(const QString &raw)
{
    const QString t = trimBlanks(raw);
    return t.isEmpty() ? t : TrimQuotes(t);
}

// Accepts 0 to PD::ColumnCount - 1, because the result is used directly as a grid column. On
// failure *column is left untouched.
bool parseColumn(const QString &text, int *column)
{
    int c = 0;
    if (!parseCellInt(text, &c) || c < 0 || c >= PD::ColumnCount)
        return false;
    *column = c;
    return true;
}

// The file's line number is kept because skipped lines make it differ from the grid row, and link
// pairs are reported later.
struct TableLine {
    int lineNumber;
    QStringList fields;
};

// Works on the text so that the decimals stay as written: "10.00" becomes "-10.00".
QString negated(const QString &s)
{
    if (s.startsWith(u'-'))
        return s.mid(1);
    return u'-' + s;
}

} // namespace

QString TrimQuotes(const QString &text)
{
    // Doubled quotes are replaced before the outer ones are cut, so "5"" pipe" becomes 5' pipe.
    QString s = text;
    s.replace(QStringLiteral("\"\""), QStringLiteral("'"));
    if (s.startsWith(u'"'))
        s.remove(0, 1);
    if (s.endsWith(u'"'))
        s.chop(1);
    return s;
}

// Runs before LoadCapFile and InitUParaTable, which work on the grid it fills. Parameter index i
// sits in grid row i + 1, since row 0 holds the headings. One pass copies the lines into the grid
// and a second resolves references between parameters, which may point forward in the table.
void LoadInvTable()
{
    TParameters *p = Model.Parameters;
    if (!p) {
        logWarning(QStringLiteral("LoadInvTable: no parameter model"));
        return;
    }
    WaitCursor wait;
    inverter &inv = Model.CurrentInverter;

    const IniFile info(findPathNoCase(App.TypeInfoIniPath));
    QString disp = info.readString(QStringLiteral("Setup"), QStringLiteral("Disp"), QStringLiteral("0*"));
    Model.QuickCount = info.readInteger(QStringLiteral("Setup"), QStringLiteral("Quick"), 0);

    // Nothing of an earlier type survives a load, whatever its outcome.
    Model.ParaLastIndex = -1;
    Model.UserParaLastIndex = -1;
    // The grid gets its largest size for filling and is cut to the real row count after the first
    // pass.
    p->ParaDat.setRowCount(kMaxParameterRows);
    p->ParaDat.clear();
    p->ParaDat.setRow(0, ParaDatHeadings);
    // Rebuilt for the emptied table too, because the failure returns below never reach the second
    // rebuild.
    RebuildComNoList();

    QStringList &buffer = MainData.FileBuffer1;
    buffer.clear();
    const QString name = inv.TypeForm + u'(' + App.LanguageCode + QStringLiteral(").inv");
    // The type form becomes part of a file name, so a name that is not plain, or an empty folder,
    // gives an empty path. That leads to the file dialog instead of an open.
    const QString path =
        isPlainFileName(name) && !App.TypeFolder.isEmpty() ? confinedPath(App.TypeFolder, name) : QString();
    Model.InvTablePath = path.isEmpty() ? joinPath(App.TypeFolder, name) : path;
    bool opened = !path.isEmpty() && QFileInfo(path).isFile() && readTextLines(path, &buffer);
    if (!opened) {
        buffer.clear();
        loaderBox(Msg(6) + u'\n' + Msg(138));
        const QString chosen = pickFile(1);
        if (chosen.isEmpty()) {
            abortStartup();
            return;
        }
        // The picked file may belong to another type, so the folder, the type form, the CPU
        // version and the Disp setting are taken from the Info.ini beside it.
        App.TypeFolder = folderOf(chosen);
        App.TypeInfoIniPath = findPathNoCase(joinPath(App.TypeFolder, QStringLiteral("Info.ini")));
        const IniFile picked(App.TypeInfoIniPath);
        inv.TypeForm = picked.readString(QStringLiteral("Info"), QStringLiteral("Type"), QStringLiteral("-"));
        inv.CpuVer = picked.readString(QStringLiteral("Info"), QStringLiteral("Cpu"), QStringLiteral("-"));
        disp = picked.readString(QStringLiteral("Setup"), QStringLiteral("Disp"), QStringLiteral("0*"));
        Model.InvTablePath = chosen;
        if (!readTextLines(chosen, &buffer)) {
            buffer.clear();
            loaderBox(Msg(6) + u'\n' + chosen);
            abortStartup();
            return;
        }
    }

    // The headings need one row, so at most kMaxParameterRows - 1 lines fit. Lines after the end
    // of the table count here as well.
    if (buffer.size() >= kMaxParameterRows) {
        loaderBox(Msg(130) + u' ' + QString::number(kMaxParameterRows));
        App.StartupAbort = true;
        return;
    }

    // The table ends at the first line shorter than 7 characters.
    BadLines bad;
    std::vector<TableLine> lines;
    lines.reserve(static_cast<size_t>(buffer.size()));
    for (int li = 0; li < buffer.size(); ++li) {
        const QString &line = buffer[li];
        if (line.size() < 7)
            break;
        QStringList fields = splitTableLine(line);
        if (fields.size() < 16) {
            bad.add(li + 1, QStringLiteral("fewer than 16 fields"));
            continue;
        }
        // Cleaned before the copy, so a field of blanks counts as empty and gets its column's
        // default below.
        for (QString &f : fields)
            f = cleanField(f);
        lines.push_back({li + 1, std::move(fields)});
    }

    StringGrid &grid = p->ParaDat;
    const bool quickColumn = Model.QuickCount > 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QStringList &f = lines[i].fields;
        const int row = static_cast<int>(i) + 1;
        // The first 16 fields map one to one to the grid columns. Empty TMul, Mul and Memory cells
        // get "#", "1" and "-" in place of an empty text.
        for (int c = 0; c < 16; ++c) {
            const QString &v = f[c];
            if (v.isEmpty() && c == PD::TMul)
                grid.Cells(c, row) = QStringLiteral("#");
            else if (v.isEmpty() && c == PD::Mul)
                grid.Cells(c, row) = QStringLiteral("1");
            else if (v.isEmpty() && c == PD::Memory)
                grid.Cells(c, row) = QStringLiteral("-");
            else
                grid.Cells(c, row) = v;
        }
        // Field 16 has two uses: with a Quick count above 0 it is the Quick cell, with a count of
        // 0 it starts the link pairs.
        if (quickColumn && f.size() > 16)
            grid.Cells(PD::Quick, row) = f[16].isEmpty() ? QStringLiteral("0") : f[16];
        else
            grid.Cells(PD::Quick, row) = QStringLiteral("0");
        grid.Cells(PD::CurrentVoltIndex, row).clear();
        grid.Cells(PD::No, row) = QString::number(i);

        const QString &comNo = f[PD::ComNo];
        // Later matches overwrite earlier ones, so the index ends at the last number that starts
        // with "0" or with the two characters of Disp. With Disp "0*" only the leading zero
        // counts.
        if (disp != QLatin1String("0*") && comNo.left(2) == disp)
            Model.UserParaLastIndex = static_cast<int>(i);
        if (comNo.startsWith(u'0'))
            Model.UserParaLastIndex = static_cast<int>(i);
    }
    Model.ParaLastIndex = static_cast<int>(lines.size()) - 1;
    // Three lines give a last index of 2 and 4 rows, headings included. An empty table gives -1
    // and the heading row alone.
    grid.setRowCount(Model.ParaLastIndex + 2);
    // Needed before the link pairs, whose numbers are looked up among the new rows.
    RebuildComNoList();

    // Link pairs: (column, communication number) from field 16 on; the cell
    // takes the referenced parameter's Default as the table gives it.
    if (Model.QuickCount == 0) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const QStringList &f = lines[i].fields;
            const int row = static_cast<int>(i) + 1;
            // With 20 fields k takes 8 and 9, the pairs at 16/17 and 18/19. With 19 fields the
            // halving drops the unpaired last one.
            for (qsizetype k = 8; k < f.size() / 2; ++k) {
                int column = 0;
                if (!parseColumn(f[2 * k], &column)) {
                    bad.add(lines[i].lineNumber, QStringLiteral("column \"%1\" of a link pair").arg(f[2 * k]));
                    continue;
                }
                // A number the table lacks is passed over without a report, and the cell keeps its
                // value.
                const int j = FindParameterIndex(f[2 * k + 1]);
                if (j >= 0)
                    grid.Cells(column, row) = grid.Cells(PD::Default, j + 1);
            }
        }
    }
    // Reported after both passes, so bad lines and bad link pairs share one box.
    bad.report(Model.InvTablePath);
}

// Overlays the capacity's values on the grid that LoadInvTable filled, so the table must be loaded
// first. It also collects the numbers in the file (CapPara) and the parameters whose default
// refers to one of them (CapParaR).
void LoadCapFile()
{
    TParameters *p = Model.Parameters;
    if (!p) {
        logWarning(QStringLiteral("LoadCapFile: no parameter model"));
        return;
    }
    WaitCursor wait;
    inverter &inv = Model.CurrentInverter;
    QStringList &buffer = MainData.FileBuffer1;
    buffer.clear();
    MainData.CapPara.clear();
    MainData.CapParaR.clear();

    // Only a capacity of the type's own files is opened: the capacity form may
    // come from a parameter file, and must not lead anywhere else.
    const QString wanted = inv.TypeForm + inv.CapaForm + QStringLiteral(".cap");
    Model.CapFilePath = joinPath(App.CapFolder, wanted);
    QString path;
    // The folder listing is compared without regard to case, and the path then takes the file's
    // real spelling, which a case-sensitive file system needs.
    for (const QString &n : capacityFileNames(App.CapFolder, inv.TypeForm)) {
        if (n.compare(wanted, Qt::CaseInsensitive) == 0) {
            path = joinPath(App.CapFolder, n);
            break;
        }
    }
    if (!path.isEmpty())
        Model.CapFilePath = path;
    const bool opened = !path.isEmpty() && isPlainFileName(wanted) && readTextLines(path, &buffer);
    if (!opened) {
        buffer.clear();
        loaderBox(Msg(7));
        const QString chosen = pickFile(2);
        if (chosen.isEmpty()) {
            abortStartup();
            return;
        }
        App.CapFolder = folderOf(chosen);
        QString base = nameOf(chosen);
        base.chop(4);
        const QString prefix = inv.TypeForm + u'-';
        if (inv.TypeForm.isEmpty() || !base.startsWith(prefix, Qt::CaseInsensitive)) {
            loaderBox(Msg(9));
            App.StartupAbort = true;
            return;
        }
        // The hyphen stays in the capacity form: with type form "KX1" the file "KX1-22.cap" gives
        // "-22", and joining the two again gives the file name.
        inv.CapaForm = base.mid(inv.TypeForm.size());
        Model.CapFilePath = chosen;
        if (!readTextLines(chosen, &buffer)) {
            buffer.clear();
            loaderBox(Msg(7) + u'\n' + chosen);
            abortStartup();
            return;
        }
    }

    StringGrid &grid = p->ParaDat;
    BadLines bad;
    for (int li = 0; li < buffer.size(); ++li) {
        const QString &line = buffer[li];
        if (trimBlanks(line).isEmpty())
            break; // the capacity data end at the first empty line
        QStringList fields = line.split(u',');
        for (QString &f : fields)
            f = trimBlanks(f);
        if (fields.size() < 2) {
            bad.add(li + 1, QStringLiteral("fewer than 2 fields"));
            continue;
        }
        const QString &comNo = fields[0];
        const QString &value = fields[1];
        // Numbers are collected before the lookup, so those absent from the table are in CapPara
        // too.
        MainData.CapPara.append(comNo);
        const int j = FindParameterIndex(comNo);
        if (j < 0)
            continue; // rule lines ("xxxx") and numbers the table lacks
        const int row = j + 1;
        // A given value is final: DIndex "0" makes InitUParaTable use it as it stands instead of
        // resolving it as a reference. An empty value leaves both cells as the table set them.
        if (!value.isEmpty()) {
            grid.Cells(PD::Default, row) = value;
            grid.Cells(PD::DIndex, row) = QStringLiteral("0");
        }
        // Pairs of column and value start at field 2: "1001,5,8,60" sets the default to 5 and
        // column 8 to 60.
        for (qsizetype k = 1; k < fields.size() / 2; ++k) {
            int column = 0;
            if (!parseColumn(fields[2 * k], &column)) {
                bad.add(li + 1, QStringLiteral("column \"%1\"").arg(fields[2 * k]));
                continue;
            }
            grid.Cells(column, row) = fields[2 * k + 1];
        }
    }

    const IniFile info(findPathNoCase(App.TypeInfoIniPath));
    const QString cvSection = QStringLiteral("Disp CV");
    MainData.ListBuff = info.readSection(cvSection);

    // Folded sets make both tests below independent of case and spare a list search for each row.
    QSet<QString> capSet;
    for (const QString &c : std::as_const(MainData.CapPara))
        capSet.insert(c.toCaseFolded());
    QSet<QString> cvSet;
    for (const QString &c : std::as_const(MainData.ListBuff))
        cvSet.insert(c.toCaseFolded());

    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        const int row = i + 1;
        const QString &comNo = grid.Cells(PD::ComNo, row);
        // DIndex "1" marks a default that names another parameter. When the capacity file lists
        // that parameter, this one depends on the capacity as well.
        if (grid.Cells(PD::DIndex, row) == QLatin1String("1") &&
            capSet.contains(grid.Cells(PD::Default, row).toCaseFolded()))
            MainData.CapParaR.append(comNo);
        if (cvSet.contains(comNo.toCaseFolded()))
            grid.Cells(PD::CurrentVoltIndex, row) = info.readString(cvSection, comNo, QString());
        else
            grid.Cells(PD::CurrentVoltIndex, row).clear();
    }
    // The buffer is shared with LoadInvTable, so the lines are dropped once they are in the grid.
    buffer.clear();
    bad.report(Model.CapFilePath);
}

// Turns the grid into working values, so both loaders must have run. Each value starts from the
// default, may be resolved as a reference, and may then be replaced by an identification number.
// On a false return the rows before the failing one are already written.
bool InitUParaTable()
{
    TParameters *p = Model.Parameters;
    if (!p) {
        logWarning(QStringLiteral("InitUParaTable: no parameter model"));
        return false;
    }
    WaitCursor wait;
    const inverter &inv = Model.CurrentInverter;
    MainData.ParaNoList.clear();
    MainData.ParaValueList.clear();
    GetXmlTypePara(inv.TypeForm, inv.CpuVer, inv.CapaForm, 1);

    // First position of each identification number (compared without regard to case).
    QHash<QString, qsizetype> idPosition;
    for (qsizetype k = 0; k < MainData.ParaNoList.size(); ++k) {
        const QString key = MainData.ParaNoList[k].toCaseFolded();
        // Inserting without this test would let a later duplicate replace the first position.
        if (!idPosition.contains(key))
            idPosition.insert(key, k);
    }

    const StringGrid &pd = p->ParaDat;
    StringGrid &up = p->UPara;
    up.setRowCount(Model.ParaLastIndex + 2);
    up.setRow(0, UParaHeadings);
    const QString zero = QStringLiteral("0");
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        const int row = i + 1;
        int dIndex = 0;
        // DIndex decides how the default is read, so a cell that is no number ends the build.
        if (!parseCellInt(pd.Cells(PD::DIndex, row), &dIndex)) {
            const QString text =
                Model.InvalidInputMessage.isEmpty() ? Msg(67) : Model.InvalidInputMessage;
            loaderBox(text, MsgIcon::Error);
            return false;
        }
        QString value = pd.Cells(PD::Default, row);
        if (dIndex != 0)
            value = GetShipmentValue(value);

        const qsizetype k = idPosition.value(pd.Cells(PD::ComNo, row).toCaseFolded(), -1);
        // The value list is checked separately because its length might differ from the number
        // list. An entry of -1 or one that is no number keeps the value found so far.
        if (k >= 0 && k < MainData.ParaValueList.size()) {
            int id = 0;
            if (parseCellInt(MainData.ParaValueList[k], &id) && id != -1)
                value = QString::number(id);
        }

        QString high = pd.Cells(PD::High, row);
        // Compared as text, unlike DIndex: anything but exactly "0" makes the limit a reference.
        if (pd.Cells(PD::HIndex, row) != zero)
            high = GetShipmentValue(high);

        QString low = pd.Cells(PD::Low, row);
        const QString &lIndex = pd.Cells(PD::LIndex, row);
        // "-1" gives a lower limit that mirrors another parameter: a referenced value of 60
        // becomes -60.
        if (lIndex != zero) {
            const QString s = GetShipmentValue(low);
            low = lIndex == QLatin1String("-1") ? negated(s) : s;
        }

        up.Cells(UP::Value, row) = value;
        up.Cells(UP::HValue, row) = high;
        up.Cells(UP::LValue, row) = low;
        // The status columns from ChangeIndex to CommErrIndex restart at "0", so no mark of an
        // earlier set stays.
        for (int c = UP::ChangeIndex; c <= UP::CommErrIndex; ++c)
            up.Cells(c, row) = zero;
        up.Cells(UP::No, row) = QString::number(i);
    }
    // The new set's settings are where its value store starts from.
    ResetRuleTriggers();
    return true;
}

} // namespace qvl

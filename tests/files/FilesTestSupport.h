#pragma once
// A small parameter set for the file tests: a program folder with the
// English language file, a program ini with its [Language] section, one or
// more type folders whose type.xml names the identification numbers, and a
// hand-made parameter model.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include "../model/TypeTestSupport.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/TextFile.h"
#include "state/AppState.h"

namespace qvl::test {

// The identification numbers of the test types.
inline QStringList identityParaNos()
{
    return {paraNo("Type", "200", "FB07"),    paraNo("CPU", "100", "FB08"),     paraNo("CPUrev", "1", "FB09"),
            paraNo("Area", "1", "FB0A"),      paraNo("CapaDrive", "0", "FB05"), paraNo("CapaInit", "0", "FB05"),
            paraNo("CapaArea", "0", "FB06")};
}

// One parameter of the hand-made set.
struct Row {
    QString comNo;
    QString value = "0";
    QString shipment = "0";
    QString change = "0";
    QString blind = "0";
    QString select = "0";
    QString high = "1000";
    QString low = "0";
};

class FilesFolder {
public:
    FilesFolder()
    {
        m.write("QARVELT.ini", QStringList{"[Language]", "English=1", "Deutsch=2"});
        // 0002 is the multi-rating: 1 and 2 allowed, 3 replaced by 1.
        m.writeType("KXB2A_V100", "KXB2(A)(V100)",
                    identityParaNos() << paraNo("AUL", "", "0002")
                                      << paraNo("AUL_Val1", "1", "One", "SubstitutedList=\"3\"")
                                      << paraNo("AUL_Val2", "2", "Two"));
        m.writeType("KXC_V100", "KXC(V100)", identityParaNos());
        I_TypeFormSet();
        m.select("KXB2A_V100", "KXB2(A)", "V100", "-2");
        App.LanguageName = "English";
    }

    // Puts the rows into ParaDat and UPara; the display range ends at
    // `dispLast` (the last row when -1).
    void load(const QList<Row> &rows, int dispLast = -1)
    {
        TParameters *p = Model.Parameters;
        p->ParaDat.setRowCount(static_cast<int>(rows.size()) + 1);
        p->UPara.setRowCount(static_cast<int>(rows.size()) + 1);
        p->ParaDat.setRow(0, ParaDatHeadings);
        p->UPara.setRow(0, UParaHeadings);
        for (int i = 0; i < rows.size(); ++i) {
            const Row &x = rows[i];
            const int r = i + 1;
            p->ParaDat.Cells(PD::ComNo, r) = x.comNo;
            p->ParaDat.Cells(PD::DIndex, r) = "0";
            p->ParaDat.Cells(PD::Default, r) = x.shipment;
            StringGrid &u = p->UPara;
            for (int c = UP::ChangeIndex; c <= UP::CommErrIndex; ++c)
                u.Cells(c, r) = "0";
            u.Cells(UP::Value, r) = x.value;
            u.Cells(UP::HValue, r) = x.high;
            u.Cells(UP::LValue, r) = x.low;
            u.Cells(UP::ChangeIndex, r) = x.change;
            u.Cells(UP::BlindIndex, r) = x.blind;
            u.Cells(UP::SelectIndex, r) = x.select;
            u.Cells(UP::No, r) = QString::number(i);
        }
        Model.ParaLastIndex = static_cast<int>(rows.size()) - 1;
        Model.DispLastIndex = dispLast < 0 ? Model.ParaLastIndex : dispLast;
        RebuildComNoList();
    }

    QString cell(const QString &comNo, int col) const
    {
        const int i = Model.ComNoIndex.value(comNo, -1);
        return i < 0 ? QString("<absent>") : Model.Parameters->UPara.Cells(col, i + 1);
    }
    // Value, ChangeIndex, SelectIndex and BlindIndex of every row, one text each.
    QStringList snapshot() const
    {
        QStringList s;
        const StringGrid &u = Model.Parameters->UPara;
        for (int r = 1; r <= Model.ParaLastIndex + 1; ++r)
            s << QStringList{Model.Parameters->ParaDat.Cells(PD::ComNo, r), u.Cells(UP::Value, r),
                             u.Cells(UP::ChangeIndex, r), u.Cells(UP::SelectIndex, r), u.Cells(UP::BlindIndex, r),
                             u.Cells(UP::WriteIndex, r)}
                     .join(',');
        return s;
    }

    QStringList readLines(const QString &path) const
    {
        QStringList lines;
        EXPECT_TRUE(readTextLines(path, &lines));
        return lines;
    }
    QByteArray bytes(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    ScriptedMessageService &boxes() { return m.folder.boxes; }

    ModelFolder m;
};

} // namespace qvl::test

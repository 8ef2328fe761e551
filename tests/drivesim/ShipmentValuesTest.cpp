// The simulated drive holds the shipment values of its type's table as the
// table writes them (no links between rows), with those of its capacity's
// file over them. A set read from it is one the program must take again
// from every file it saves the set to: each value within its row at every
// capacity of the type, with limits that follow other rows evaluated as the
// program does.
#include <QHash>
#include <gtest/gtest.h>

#include "DriveProfile.h"
#include "TypeTable.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveData.h"
#include "table/Transfer.h"

using namespace qvl;

namespace {

TEST(SimulatedDriveValues, LieWithinTheirRowsAtEveryCapacityOfEveryShippedType)
{
    test::ProgramFolder folder;
    setLanguage("English");
    I_TypeFormSet();
    const QList<typeFolderInf> types = MainData.TypeFolderList;
    ASSERT_FALSE(types.isEmpty());
    for (const typeFolderInf &t : types) {
        drivesim::TypeTable table;
        QString error;
        ASSERT_TRUE(table.load(folder.file("dat/" + t.Folder), &error)) << error.toStdString();
        ASSERT_EQ(I_CapaChk(t.TypeForm, t.CpuVer), 1) << t.Folder.toStdString();
        const QStringList capacities = MainData.I_CapaForm;
        for (const QString &capa : capacities) {
            SCOPED_TRACE((t.Folder + capa).toStdString());
            ASSERT_TRUE(test::loadShippedType(folder.path(), t.Folder, t.TypeForm, t.CpuVer, capa));
            // The drive's values in, as an import stores them...
            QHash<quint16, quint32> drive;
            for (const drivesim::TypeEntry &e : table.entries)
                drive.insert(e.address, static_cast<quint32>(e.shipment));
            drivesim::IdentityProfile profile;
            profile.capacity = capa;
            QList<QPair<quint16, quint32>> capacityValues;
            ASSERT_TRUE(drivesim::identityValues(table, profile, &capacityValues, &error)) << error.toStdString();
            for (const auto &v : capacityValues)
                drive.insert(v.first, v.second);
            for (const drivesim::TypeEntry &e : table.entries) {
                const int i = FindParameterIndex(e.comNo);
                if (i >= 0)
                    Model.Parameters->UPara.Cells(UP::Value, i + 1) = DriveValueText(i, drive.value(e.address));
            }
            // ...then checked together, since a limit may follow another row.
            for (int i = 0; i <= Model.ParaLastIndex; ++i)
                EXPECT_EQ(test::RowValueFaultText(i, Model.Parameters->UPara.Cells(UP::Value, i + 1)).toStdString(), "");
        }
    }
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
}

} // namespace

/*
 * Bridges the monitoring window's stored lists and the report writers. One step refills the lists
 * and writes the drive lines; the next reads those lists back for the trip heading and adds the
 * monitor values. Both write into the shared global result window, which the trip display creates
 * for its own duration when none exists.
 */
#include "monitor/InverterInfoReports.h"

#include <QComboBox>
#include <memory>

#include "monitor/InverterInfo.h"
#include "monitor/QVL_Mon.h"
#include "state/QVL_EnvOp.h"
#include "table/QVL_Rep.h"

namespace qvl {

bool ReadInverterInfo(TMonitoring &monitoring)
{
    if (!ResultForm1)
        return false;
    InverterInfoLists lists;
    const bool done = WriteInverterInfo(ResultForm1->Report, lists, monitoring.fc90BuffNo, monitoring.fc90Buff,
                                        TMonitoring::boxPlacement());
    // The lists go back to the window even when the result is false, because the trip report reads
    // its heading from them.
    monitoring.InvInfItem = lists.InvInfItem;
    monitoring.InvInfComNo = lists.InvInfComNo;
    return done;
}

void ReadAllMonitorValues(TMonitoring &monitoring)
{
    if (!ResultForm1)
        return;
    QList<MonitorItemLine> items;
    const QComboBox *captions = monitoring.AryMonName[0];
    for (int k = 0; k < monitoring.MonItemCount && k < monitoring.AryMonNo.size(); ++k)
        items.append({monitoring.AryMonNo.at(k), captions ? captions->itemText(k) : QString()});
    InverterInfoLists lists{monitoring.InvInfItem, monitoring.InvInfComNo};
    WriteAllMonitorValues(ResultForm1->Report, lists, items);
}

void ShowTripReport(TMonitoring &monitoring)
{
    if (!monitoring.TripDatas || !monitoring.Tripped)
        return;
    std::unique_ptr<TResultForm1> own;
    if (!ResultForm1) {
        QWidget *main = monitoring.parentWidget();
        own = std::make_unique<TResultForm1>(main ? main : &monitoring);
        own->DockUnder = main;
        ResultForm1 = own.get();
    }
    TResultForm1 *form = ResultForm1;
    ReadInverterInfo(monitoring);
    ReadAllMonitorValues(monitoring);
    if (QVLOption.MonTripDataDisp.Checked() && QVLOption.MonTripDataDisp.Enabled)
        form->exec();
    // The global is cleared before own deletes the window on return; otherwise it would be left
    // dangling.
    if (own && ResultForm1 == own.get())
        ResultForm1 = nullptr;
}

} // namespace qvl

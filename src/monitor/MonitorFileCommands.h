#pragma once
// The monitoring window's file commands: "Save As" (a monitor file, the
// table export or a picture of the chart, chosen by the name's extension),
// "Open" (a monitor file back into the window) and "Free Memo". They work on
// the window's controls and members; the file layouts are in
// monitor/MonitorFile.h and monitor/MonitorExport.h.

#include <QImage>
#include <QString>
#include <functional>

#include "monitor/MonitorExport.h"
#include "monitor/MonitorFile.h"

namespace qvl {

class TMonitoring;
class TFreeMemo;

struct MonitorFileHooks {
    // Shows the free memo dialog modally; tests replace it.
    std::function<void(TFreeMemo &)> ShowFreeMemo;
};
extern MonitorFileHooks MonitorFileCommandHooks;

// The window's recording and settings as a monitor file holds them.
MonitorFileData MonitorFileFromWindow(const TMonitoring &w);
// Puts a read (and checked) file into the window: options, range, time base,
// trigger, memo, channel rows, the sample table, the series and the caption.
// `fileName` is the name shown in the caption.
void ApplyMonitorFile(TMonitoring &w, const MonitorFileData &d, const QString &fileName);

// The window's recording as the table export holds it: values from the
// sample table, a channel counting in a row where its series has a point
// at that row.
MonitorTable MonitorTableFromWindow(const TMonitoring &w);

// The chart as the picture exports show it: the selected channels' item
// names as series titles, a legend of the series the chart shows on the
// left, the footer text below. The chart itself is not touched but for the
// titles.
QImage ChartPicture(TMonitoring &w, const QString &footer);

enum class PictureKind { Bitmap, Jpeg, Metafile };
// Writes the chart picture; false with *error when it could not be written.
bool ExportChartPicture(TMonitoring &w, const QString &path, PictureKind kind, MetafileForm form,
                        const QString &footer, QString *error);

// The "Save As" button (MonFile).
void MonFileClick(TMonitoring &w);
// The "Open" button (MonFileOpen).
void MonFileOpenClick(TMonitoring &w);
// Opens that monitor file into the window as Open does after its dialog
// (the monitor folder and file name become the file's). False when it was
// not opened (a box said why).
bool OpenMonitorFile(TMonitoring &w, const QString &path);
// Writes the window's recording as a monitor file; false with *error.
bool WriteRecording(const TMonitoring &w, const QString &path, QString *error);
// The "Free Memo" button (FreeMemo).
void FreeMemoClick(TMonitoring &w);

} // namespace qvl

#pragma once
// The exports of a recording: the text table for spreadsheets (".csv") and
// the chart as a picture (Windows bitmap, JPEG, enhanced metafile or
// placeable Windows metafile). Every writer goes through a temporary file
// and reports why it failed; the old file then stays.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include "monitor/MonitorFile.h"

namespace qvl {

// What the table holds. Texts of channels without a name or unit are "-".
struct MonitorTable {
    QString TypeForm, CapaForm;
    // Headings of lines 2 to 7.
    QString MonitoringHead = QStringLiteral("Monitoring");
    QString UnitHead = QStringLiteral("Unit");
    QString MultiHead = QStringLiteral("Multi.");
    QString OffsetHead = QStringLiteral("Offset");
    QString ChannelHead = QStringLiteral("Time(ms)");
    QString ErrorHead = QStringLiteral("Error count:");
    QString Names[10];
    QString Units[10];
    float Multi[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int Offset[10] = {};
    QString ErrorCount = QStringLiteral("0");
    // The sample rows; a channel not present in a row gives 0, one not read
    // an empty field.
    QList<MonitorRow> Rows;
};

// The lines of the table: ";" between fields and "," as the decimal mark
// with the decimal comma, else "," and ".".
QStringList monitorTableLines(const MonitorTable &table, bool decimalComma);
bool writeMonitorTable(const QString &path, const MonitorTable &table, bool decimalComma, QString *error = nullptr);

// The picture writers. The image is taken as 24-bit colour.
bool writeBitmap(const QString &path, const QImage &image, QString *error = nullptr);
// JPEG: 24-bit RGB, the accurate (not the fast) transform, quality 100.
bool encodeJpeg(const QImage &image, QByteArray *out, QString *error = nullptr);
bool writeJpeg(const QString &path, const QImage &image, QString *error = nullptr);
// Enhanced metafile: a header record, the picture as one stretched device-
// independent bitmap record, and the end-of-file record. `dpi` gives the
// picture's size on paper.
QByteArray enhancedMetafileBytes(const QImage &image, int dpi = 96);
// Placeable Windows metafile: the placeable header, the metafile header, the
// window origin and extent, the picture as one stretched device-independent
// bitmap record and the end record. Pictures up to 32767 pixels a side.
QByteArray placeableMetafileBytes(const QImage &image, int dpi = 96);
enum class MetafileForm { Enhanced, Placeable };
bool writeMetafile(const QString &path, const QImage &image, MetafileForm form, QString *error = nullptr);

} // namespace qvl

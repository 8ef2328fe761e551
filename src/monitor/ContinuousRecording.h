#pragma once
// Continuous monitoring apart from the window: the timing figures that make
// a whole recording fit on the chart, the two-sample average of the plotted
// trace, the CSV recording file that every sample is appended to, and the
// sampling loop over a value source.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "monitor/RunSampleSource.h"

namespace qvl {

// --- Timing -------------------------------------------------------------------

struct ContinuousTiming {
    int minutes = 0;
    int secondsPerSample = 0;
    // Planned samples: minutes x 60 / seconds per sample.
    int samples = 0;
    // The chart gets one point per this many samples (at least 1).
    int decimation = 1;
    // Seconds per division of the chart: 5 x seconds per sample x decimation.
    int secondsPerDiv = 0;
    // The full recording time as "h:mm:ss".
    QString fullTimeText;
    qint64 fullTimeMs = 0;
    qint64 periodMs = 0;
};

// The figures of a recording of `minutes` at `secondsPerSample` with a chart
// of `pointsPerChannel` points. Without points (no channel chosen yet) every
// sample is a point.
ContinuousTiming ComputeContinuousTiming(int minutes, int secondsPerSample, int pointsPerChannel);
// Milliseconds as "h:mm:ss", rounded down to whole seconds.
QString HoursMinutesSeconds(qint64 ms);
// The progress in per cent, rounded down: `elapsed` of `full`.
int ProgressPercent(qint64 elapsed, qint64 full);

// --- The plotted trace --------------------------------------------------------

// Each plotted value is the mean of its sample and the sample before it; the
// first sample of a run stands for itself.
class TwoSampleAverage {
public:
    // The plotted values of this sample.
    void feed(const double (&values)[10], double (&plotted)[10]);

private:
    double m_previous[10] = {};
    bool m_first = true;
};

// --- The recording file -----------------------------------------------------

// A text field of the file, quoted when it holds the separator, a quote or a
// line break (inner quotes doubled).
QString CsvField(const QString &text, QChar separator);

// The file name as chosen, with ".csv" appended unless it already ends so
// (without regard to case).
QString RecordingFileName(const QString &chosen);

struct RecordingHeader {
    // The drive's type form followed by its capacity form.
    QString typeAndCapacity;
    int minutes = 0;
    int secondsPerSample = 0;
    // Message 55 (the time column's name).
    QString timeTitle;
    // The item of each channel: its name, or "-" for a channel not recorded.
    QStringList itemNames;
};

// The dialect is fixed when the run starts: with the decimal comma ";"
// between fields and values with "," in the general form, else "," between
// fields and values with six decimals.
QStringList RecordingHeaderLines(const RecordingHeader &header, bool decimalComma);
// A channel marked in `unread` (when given) gets an empty field: the sample
// was not read.
QString RecordingDataLine(qint64 stamp, const double (&values)[10], bool decimalComma, const bool *unread = nullptr);

// The recording file: created with its header, then opened, appended to and
// closed again for every sample, so that it is complete on disk up to the
// last sample. Every open and write is checked; a write the disk takes only
// in part (a full disk) is taken back, so the file ends on a whole line.
class RecordingFile {
public:
    // Creates the file (an existing one is emptied) with the header lines.
    bool create(const QString &path, const QStringList &headerLines, QString *error);
    bool append(const QString &line, QString *error);
    QString path() const { return m_path; }

private:
    bool writeBytes(bool truncate, const QByteArray &bytes, QString *error);
    QString m_path;
    bool m_utf8 = false;
};

// The recording file chosen at Start, its header written, and the dialect
// that the run keeps.
struct PreparedRecording {
    RecordingFile file;
    bool decimalComma = false;
};

// The size of a recording in KB (1024 bytes, rounded to the nearest, at
// least 1) as its file is written: the header lines, then a data line for
// each planned sample and for the one that passes the full time, each with
// its stamp (whole sample periods) and the ten values as the dialect writes
// `values`. A value written wider than its stand-in (a larger number, or in
// the general form more digits) adds as many bytes a line.
int RecordingSizeEstimate(const QStringList &headerLines, bool decimalComma, const ContinuousTiming &timing,
                          const double (&values)[10]);

// --- The run ------------------------------------------------------------------

// What the continuous run asks of the window besides a sample.
class ContinuousSampleSource : public RunSampleSource {
public:
    // The run's start on the tick count, before its first sample.
    virtual void started(quint32 start) { Q_UNUSED(start); }
    // Chart point p with the plotted values (before multiplier and offset).
    virtual void plotted(int p, const double (&values)[10]) = 0;
};

struct ContinuousRunResult {
    int samples = 0;
    int points = 0;
    // The recording ran its full time (not stopped, not cut short).
    bool complete = false;
    // The file could not be written: the run ended at that sample.
    bool writeFailed = false;
    QString error;
};

// Samples once per period until the stamp passes the full time or a stop
// request; every sample is appended to the file after its wait, so a sample
// during whose wait Stop was pressed is still written.
ContinuousRunResult RunContinuousSampling(const ContinuousTiming &timing, bool decimalComma,
                                          ContinuousSampleSource &source, RecordingFile &file);

} // namespace qvl

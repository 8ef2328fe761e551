/*
 * Turns a recording length and sample period into timing figures, then samples ten channels into a
 * CSV file while thinning the samples to chart points. RunContinuousSampling drives the run: each
 * sample goes to the two-sample average and, after its wait, as one text line to the
 * RecordingFile. The file must have been created with its header first, since create fixes the
 * path and encoding that append relies on. The caller passes the same decimalComma to header and
 * data lines, or their separators would differ.
 */
#include "monitor/ContinuousRecording.h"

#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/TextFile.h"

namespace qvl {

// --- Timing -------------------------------------------------------------------

QString HoursMinutesSeconds(qint64 ms)
{
    // A negative time counts as zero. Hours do not wrap into days: 3725999 ms gives 3725 s and
    // reads "1:02:05".
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    return QString::asprintf("%d:%.2d:%.2d", static_cast<int>(hours), static_cast<int>(minutes % 60),
                             static_cast<int>(seconds % 60));
}

int ProgressPercent(qint64 elapsed, qint64 full)
{
    // Also keeps a zero full time out of the division below.
    if (full <= 0 || elapsed <= 0)
        return 0;
    // Multiplied before dividing, so the fraction survives: 59999 of 60000 gives 99. The cap is
    // needed because a run ends only after passing its full time.
    return static_cast<int>(qMin<qint64>(100, elapsed * 100 / full));
}

ContinuousTiming ComputeContinuousTiming(int minutes, int secondsPerSample, int pointsPerChannel)
{
    ContinuousTiming t;
    t.minutes = minutes;
    t.secondsPerSample = secondsPerSample;
    // Whole samples only: 1 minute at 7 s gives 60 / 7 = 8. A period of zero gives none instead of
    // dividing by zero.
    t.samples = secondsPerSample > 0 ? minutes * 60 / secondsPerSample : 0;
    t.fullTimeMs = static_cast<qint64>(minutes) * 60000;
    t.periodMs = static_cast<qint64>(secondsPerSample) * 1000;
    t.fullTimeText = HoursMinutesSeconds(t.fullTimeMs);
    // The samples that one chart point may stand for; without any points
    // yet every sample is a point.
    int n = 1;
    if (pointsPerChannel > 0 && secondsPerSample > 0) {
        const float q = static_cast<float>(static_cast<double>(minutes) * t.samples / pointsPerChannel);
        // Finds the smallest n whose 5 x period x n exceeds q. For 60 minutes at 1 s with 1000
        // points, q is 60 x 3600 / 1000 = 216; n = 43 gives 215 and goes on, n = 44 gives 220 and
        // stops, so a division is 220 s.
        while (5.0f * static_cast<float>(secondsPerSample) * static_cast<float>(n) <= q)
            ++n;
    }
    t.decimation = n;
    t.secondsPerDiv = 5 * secondsPerSample * n;
    return t;
}

// --- The plotted trace --------------------------------------------------------

void TwoSampleAverage::feed(const double (&values)[10], double (&plotted)[10])
{
    for (int i = 0; i < 10; ++i) {
        const double previous = m_first ? values[i] : m_previous[i];
        plotted[i] = (values[i] + previous) * 0.5;
        // Keeps the raw value, not the mean, so a sample affects two results at most: 10, 20, 40
        // plot as 10, 15, 30.
        m_previous[i] = values[i];
    }
    m_first = false;
}

// --- The recording file -----------------------------------------------------

QString CsvField(const QString &text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString RecordingFileName(const QString &chosen)
{
    if (chosen.right(4).toUpper() == QLatin1String(".CSV"))
        return chosen;
    return chosen + QStringLiteral(".csv");
}

namespace {

QChar separatorOf(bool decimalComma)
{
    // With a decimal comma the fields need another separator, or each value would split in two.
    return decimalComma ? u';' : u',';
}

QString valueText(double v, bool decimalComma)
{
    if (!decimalComma)
        return QString::number(v, 'f', 6);
    // QString::number writes a point whatever the locale, so the replacement finds it: 0.5 becomes
    // "0,5", against "0.500000" in the other dialect.
    QString t = QString::number(v, 'g', 15);
    t.replace(u'.', u',');
    return t;
}

} // namespace

QStringList RecordingHeaderLines(const RecordingHeader &header, bool decimalComma)
{
    const QChar sep = separatorOf(decimalComma);
    QString items = CsvField(header.timeTitle, sep);
    // The blank fills the time column, so that (CH1) stands under the first item.
    QString channels = QStringLiteral(" ");
    for (int i = 0; i < 10; ++i) {
        items += sep + CsvField(header.itemNames.value(i, QStringLiteral("-")), sep);
        channels += sep + QStringLiteral("(CH%1)").arg(i + 1);
    }
    return {CsvField(header.typeAndCapacity, sep), QString::number(header.minutes) + QStringLiteral("(min)"),
            QString::number(header.secondsPerSample) + QStringLiteral("(s/point)"), items, channels};
}

QString RecordingDataLine(qint64 stamp, const double (&values)[10], bool decimalComma, const bool *unread)
{
    // An unread channel still gets its separator, so the channels after it stay in their columns.
    const QChar sep = separatorOf(decimalComma);
    QString line = QString::number(stamp);
    for (int i = 0; i < 10; ++i)
        line += sep + (unread && unread[i] ? QString() : valueText(values[i], decimalComma));
    return line;
}

int RecordingSizeEstimate(const QStringList &headerLines, bool decimalComma, const ContinuousTiming &timing,
                          const double (&values)[10])
{
    const QString header = headerLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    qint64 bytes =
        encodeText(header, fitsWindows1252(header) ? TextEncoding::Windows1252 : TextEncoding::Utf8Bom).size();
    // A data line without its stamp, with its CR LF.
    const qint64 line = RecordingDataLine(0, values, decimalComma).size() - 1 + 2;
    // Runs to samples inclusive, one line more than planned, and adds each stamp's own width: "0"
    // takes 1 byte, "10000" takes 5.
    for (qint64 k = 0; k <= timing.samples; ++k)
        bytes += line + QString::number(k * timing.periodMs).size();
    return static_cast<int>(qMax<qint64>(1, (bytes + 512) / 1024));
}

bool RecordingFile::create(const QString &path, const QStringList &headerLines, QString *error)
{
    m_path = path;
    const QString text = headerLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // The whole recording keeps the encoding its header needs.
    m_utf8 = !fitsWindows1252(text);
    return writeBytes(true, encodeText(text, m_utf8 ? TextEncoding::Utf8Bom : TextEncoding::Windows1252), error);
}

bool RecordingFile::append(const QString &line, QString *error)
{
    // Plain Utf8 here, as the byte order mark belongs only at the start, where create wrote it.
    return writeBytes(false, encodeText(line + QStringLiteral("\r\n"),
                                        m_utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252),
                      error);
}

bool RecordingFile::writeBytes(bool truncate, const QByteArray &bytes, QString *error)
{
    // Written straight to the file, no buffer in between: a write that the
    // disk took only in part (full, or over a size limit) is taken back to
    // where the file ended before, so that the file always ends on a whole
    // line.
    const QByteArray name = QFile::encodeName(m_path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0666);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    // Taken after the open, so a truncated file counts as 0 and a failed create is cut back to
    // empty; -1 means the size is unknown.
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    int failure = 0;
    qsizetype done = 0;
    // A short write continues with the rest, and an interrupted one is repeated. A write of 0
    // bytes counts as EIO, or the loop might never end.
    while (done < bytes.size() && failure == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            failure = n < 0 ? errno : EIO;
    }
    // Only now may the system say that the bytes did not reach the disk.
    const bool closed = ::close(fd) == 0;
    // An earlier write error is kept, being the first cause.
    if (!closed && failure == 0)
        failure = errno;
    if (failure == 0)
        return true;
    if (done > 0 && (before < 0 || ::truncate(name.constData(), before) != 0)) {
        const QString why = QString::fromLocal8Bit(std::strerror(before < 0 ? EIO : errno));
        logWarning(QStringLiteral("%1 ends in a line cut short; it could not be taken back: %2").arg(m_path, why));
    }
    // Reports the saved failure, because truncate may have changed errno since.
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(failure));
    return false;
}

// --- The run ------------------------------------------------------------------

ContinuousRunResult RunContinuousSampling(const ContinuousTiming &timing, bool decimalComma,
                                          ContinuousSampleSource &source, RecordingFile &file)
{
    Clock &clock = programClock();
    ContinuousRunResult r;
    ChannelSample sample;
    TwoSampleAverage average;
    double plotted[10] = {};
    const int decimation = qMax(1, timing.decimation);
    int k = 1;
    const quint32 start = clock.tickCount();
    source.started(start);
    const SampleDeadlines grid(start, static_cast<float>(timing.periodMs));
    for (int n = 1;; ++n) {
        const qint64 stamp = static_cast<qint64>(clock.tickCount() - start);
        source.readSample(&sample);
        ++r.samples;
        // Fed with every sample, plotted or not, so that a point averages two neighbouring samples
        // even when decimation skips some.
        average.feed(sample.value, plotted);
        // With a decimation of 3, samples 3, 6 and 9 become points 0, 1 and 2.
        if (k >= decimation) {
            source.plotted(r.points++, plotted);
            k = 1;
        } else {
            ++k;
        }
        // The answer is only held here; acting on it before the append would lose this sample's
        // line.
        const bool stop = WaitForSample(grid, n, source);
        if (!file.append(RecordingDataLine(stamp, sample.value, decimalComma, sample.unread), &r.error)) {
            r.writeFailed = true;
            break;
        }
        // Tested before the stop, so a run stopped during its last wait still counts as complete.
        // A stamp exactly at the full time does not end the run.
        if (stamp > timing.fullTimeMs) {
            r.complete = true;
            break;
        }
        if (stop)
            break;
    }
    return r;
}

} // namespace qvl

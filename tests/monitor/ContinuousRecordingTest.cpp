// Continuous monitoring without a window: the timing figures, the averaged
// and thinned chart trace, the recording file's lines in both dialects, and
// the run over a scripted source on the fake clock, up to a file that can no
// longer be written.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>

#include "monitor/ContinuousRecording.h"
#include "platform/ProcessSignals.h"
#include "support/FakeClock.h"

using namespace qvl;

namespace {

// 120 minutes are 7200 s, which at 10 s each make 720 samples. One division spans five plotted
// points, so a decimation of 1 gives 50 s and 2 gives 100 s; the first that exceeds 57.6 is taken.
TEST(ContinuousTiming, TwoHoursAtTenSecondsFitTheChart)
{
    const ContinuousTiming t = ComputeContinuousTiming(120, 10, 1500);
    EXPECT_EQ(t.samples, 720);
    EXPECT_EQ(t.decimation, 2) << "50 s is not above 57.6, 100 s is";
    EXPECT_EQ(t.secondsPerDiv, 100);
    EXPECT_EQ(t.fullTimeText, QStringLiteral("2:00:00"));
    EXPECT_EQ(t.periodMs, 10000);
    EXPECT_EQ(t.fullTimeMs, 7200000);
}

// The decimation is the smallest whole number for which 5 x seconds x decimation exceeds Q. For a
// day at 10 s, 50 x 166 = 8300 is the first above 8294.4. At 300 s a single step already covers
// 1500 s, so nothing is thinned.
TEST(ContinuousTiming, DecimationEdges)
{
    const struct {
        int minutes, seconds, points, decimation;
    } cases[] = {
        {30, 10, 1500, 1},   // Q = 7.2
        {1440, 10, 1500, 166}, // Q = 8294.4: 50 x 165 = 8250 is not above it
        {1440, 300, 1500, 1},
        {120, 10, 0, 1}, // no points yet: no division by zero
    };
    for (const auto &c : cases) {
        const ContinuousTiming t = ComputeContinuousTiming(c.minutes, c.seconds, c.points);
        EXPECT_EQ(t.decimation, c.decimation) << c.minutes << " min at " << c.seconds << " s, " << c.points;
        EXPECT_EQ(t.secondsPerDiv, 5 * c.seconds * c.decimation);
    }
    // Hours do not wrap at a day, and parts of a second are cut off rather than rounded.
    EXPECT_EQ(HoursMinutesSeconds(1440 * 60000), QStringLiteral("24:00:00"));
    EXPECT_EQ(HoursMinutesSeconds(3599999), QStringLiteral("0:59:59"));
    // Also cut off, so one millisecond before the end still shows 99. Over a full day the
    // milliseconds times 100 no longer fit a 32-bit integer, so the calculation needs a wider
    // type.
    EXPECT_EQ(ProgressPercent(86399999, 86400000), 99);
    EXPECT_EQ(ProgressPercent(43200000, 86400000), 50);
}

// The first sample has no predecessor and passes unchanged. From then on each output is the mean
// of the new sample and the one before, per channel: (40 + 50) / 2 = 45 and (-8 + 8) / 2 = 0.
TEST(ContinuousTrace, FirstPointIsTheFirstSampleThenMeansOfTwo)
{
    TwoSampleAverage avg;
    double plotted[10] = {};
    const double s1[10] = {40, 0, -8};
    avg.feed(s1, plotted);
    EXPECT_EQ(plotted[0], 40.0) << "not half of it";
    EXPECT_EQ(plotted[2], -8.0);
    const double s2[10] = {50, 0, 8};
    avg.feed(s2, plotted);
    EXPECT_EQ(plotted[0], 45.0);
    EXPECT_EQ(plotted[2], 0.0);
}

// The extension is recognised in any case and then kept as typed. Any other ending is left in the
// name and .csv is added behind it.
TEST(RecordingFile, NameGetsTheCsvExtension)
{
    const struct {
        const char *chosen, *used;
    } cases[] = {{"/d/data.txt", "/d/data.txt.csv"}, {"/d/DATA.CSV", "/d/DATA.CSV"}, {"/d/Data.Csv", "/d/Data.Csv"},
                 {"/d/run", "/d/run.csv"}};
    for (const auto &c : cases)
        EXPECT_EQ(RecordingFileName(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.used));
}

// Only three of the ten channels are named, which makes the header lines fill up the rest, and one
// name holds a comma to test the quoting.
RecordingHeader sampleHeader()
{
    RecordingHeader h;
    h.typeAndCapacity = QStringLiteral("KX120-4.0");
    h.minutes = 120;
    h.secondsPerSample = 10;
    h.timeTitle = QStringLiteral("Time(ms)");
    h.itemNames = {QStringLiteral("Output frequency"), QStringLiteral("Speed, motor"), QStringLiteral("-")};
    return h;
}

TEST(RecordingFile, ExactLinesInBothDialects)
{
    // The flag selects the dialect: false is decimal point with comma as separator, true is
    // decimal comma with semicolon.
    const QStringList point = RecordingHeaderLines(sampleHeader(), false);
    ASSERT_EQ(point.size(), 5);
    EXPECT_EQ(point[0], QStringLiteral("KX120-4.0"));
    EXPECT_EQ(point[1], QStringLiteral("120(min)"));
    EXPECT_EQ(point[2], QStringLiteral("10(s/point)"));
    // Three names and seven fillers make ten channels behind the time column, matching the eleven
    // columns of each data line.
    EXPECT_EQ(point[3], QStringLiteral("Time(ms),Output frequency,\"Speed, motor\",-,-,-,-,-,-,-,-"))
        << "a name holding the separator is quoted and keeps the columns";
    EXPECT_EQ(point[4], QStringLiteral(" ,(CH1),(CH2),(CH3),(CH4),(CH5),(CH6),(CH7),(CH8),(CH9),(CH10)"));

    // The separator is now a semicolon, so the comma inside the name no longer needs quotes.
    const QStringList comma = RecordingHeaderLines(sampleHeader(), true);
    EXPECT_EQ(comma[3], QStringLiteral("Time(ms);Output frequency;Speed, motor;-;-;-;-;-;-;-;-"));
    EXPECT_EQ(comma[4], QStringLiteral(" ;(CH1);(CH2);(CH3);(CH4);(CH5);(CH6);(CH7);(CH8);(CH9);(CH10)"));

    const double values[10] = {50.5};
    // The point dialect writes a fixed six decimals. The comma dialect writes only the digits
    // needed, so 50.5 becomes 50,5 and zero a bare 0.
    EXPECT_EQ(RecordingDataLine(10012, values, false),
              QStringLiteral("10012,50.500000") + QStringLiteral(",0.000000").repeated(9));
    EXPECT_EQ(RecordingDataLine(10012, values, true), QStringLiteral("10012;50,5") + QStringLiteral(";0").repeated(9));
    // In the comma dialect a third keeps 15 significant digits, and a million is written out
    // rather than with an exponent.
    const double precise[10] = {1.0 / 3.0, -2.25, 1e6};
    EXPECT_EQ(RecordingDataLine(0, precise, true),
              QStringLiteral("0;0,333333333333333;-2,25;1000000") + QStringLiteral(";0").repeated(7));
    // A channel not read in this sample is an empty field, whatever value
    // stands in for it on the chart.
    const bool unread[10] = {false, true, true};
    // The flags go by channel: the second and third fields are empty although values stand there,
    // while the others, whose flags are false, are written even when 0.
    EXPECT_EQ(RecordingDataLine(0, precise, true, unread), QStringLiteral("0;0,333333333333333;;") + QStringLiteral(";0").repeated(7));
    EXPECT_EQ(RecordingDataLine(5, values, false, unread),
              QStringLiteral("5,50.500000,,") + QStringLiteral(",0.000000").repeated(7));
}

// Channel 0 reads 1, 2, 3, ... in turn; from read `lostFrom` on the link is
// lost: the value stays, unread.
class ScriptedContinuousSource final : public ContinuousSampleSource {
public:
    // The counter goes up before the value is taken, so the first sample reads 1. A lostFrom of 0
    // means the link is never lost.
    void readSample(ChannelSample *s) override
    {
        ++reads;
        const bool lost = lostFrom > 0 && reads >= lostFrom;
        if (!lost)
            s->value[0] = reads;
        s->fresh[0] = !lost;
        s->unread[0] = lost;
    }
    bool stopRequested() override { return stop; }
    // Only channel 0 is kept, as the other channels stay 0.
    void plotted(int p, const double (&values)[10]) override { points.append({p, values[0]}); }

    int reads = 0;
    int lostFrom = 0;
    bool stop = false;
    QList<QPair<int, double>> points;
};

class ContinuousRun : public ::testing::Test {
protected:
    // Skips the five header lines and the empty piece behind the last line end. Splitting at the
    // line feed leaves the carriage return on each line, so callers compare the start of a line or
    // trim it.
    QStringList dataLines() const
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> raw = f.readAll().split('\n');
        QStringList out;
        for (int i = 5; i < raw.size(); ++i)
            if (!raw[i].isEmpty())
                out << QString::fromLatin1(raw[i]);
        return out;
    }
    // Creates the file with its header first, because the sampling run only appends to it. A test
    // that needs another place changes path before calling this.
    ContinuousRunResult run(const ContinuousTiming &t, bool decimalComma = false)
    {
        QString error;
        EXPECT_TRUE(file.create(path, RecordingHeaderLines(sampleHeader(), decimalComma), &error))
            << error.toStdString();
        return RunContinuousSampling(t, decimalComma, source, file);
    }

    // The order of these members matters: scoped refers to clock and path is built from dir, so
    // each has to be declared after the one it uses. Destruction runs the other way round and
    // takes scoped down before the clock.
    FakeClock clock;
    ScopedClock scoped{clock};
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("run.csv"));
    ScriptedContinuousSource source;
    RecordingFile file;
};

TEST_F(ContinuousRun, SamplesALittleLateEndAtTheFirstStampPastTheFullTime)
{
    // Each wait ends a little after its deadline.
    clock.onProcessEvents = [this] { clock.advance(1); };
    // 30 minutes at 10 s plan 180 samples. The first is stamped 0, so the 180th falls just short
    // of the full time and a 181st, at 1800002 ms, ends the run. The lateness stays at 2 ms from
    // the second line to the last: deadlines do not drift with earlier delays.
    const ContinuousRunResult r = run(ComputeContinuousTiming(30, 10, 1500));
    const QStringList lines = dataLines();
    ASSERT_EQ(lines.size(), 181);
    EXPECT_EQ(r.samples, 181);
    EXPECT_FALSE(r.writeFailed);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0,1.000000,")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("10002,2.000000,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("1800002,"))) << lines.last().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The header lines end in carriage return and line feed.
    EXPECT_TRUE(f.readAll().startsWith("KX120-4.0\r\n120(min)\r\n10(s/point)\r\n"));
}

// The start box's estimate against the file a run writes, samples a little
// late as on a real link: the header, a line for each planned sample and
// one past the full time.
TEST_F(ContinuousRun, TheEstimateIsTheSizeTheRunWrites)
{
    // The cases vary the number of lines, the length of the time stamps and the dialect, as each
    // of them changes the size of the file.
    const struct {
        int minutes, seconds;
        bool decimalComma;
    } cases[] = {{3, 1, false}, {30, 10, false}, {30, 10, true}, {1440, 300, false}, {10, 1, true}};
    clock.onProcessEvents = [this] { clock.advance(1); };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.minutes << " min at " << c.seconds << " s");
        // A fresh source starts counting at 1 again, which the middle value used for the estimate
        // relies on.
        source = ScriptedContinuousSource();
        const ContinuousTiming t = ComputeContinuousTiming(c.minutes, c.seconds, 1500);
        const ContinuousRunResult r = run(t, c.decimalComma);
        EXPECT_TRUE(r.complete);
        const double written = static_cast<double>(QFileInfo(path).size()) / 1024.0;
        // Channel 1 counts the samples; the others record 0.
        const double values[10] = {t.samples / 2.0 + 1};
        // The estimate works from one typical line, so channel 1 gets the value it has halfway
        // through the run, with a middling number of digits.
        const int estimate =
            RecordingSizeEstimate(RecordingHeaderLines(sampleHeader(), c.decimalComma), c.decimalComma, t, values);
        // The 3 percent allow for lines shorter or longer than the typical one, the half KB for an
        // estimate given in whole KB.
        EXPECT_NEAR(estimate, written, written * 0.03 + 0.5) << "written " << written << " KB";
    }
}

TEST_F(ContinuousRun, StopDuringTheWaitStillAppendsThatSample)
{
    // The events are processed while the run waits, after the third sample was read and before its
    // line is written. The stop therefore takes effect only once the line stamped 20000 is in the
    // file.
    clock.onProcessEvents = [this] {
        if (source.reads == 3)
            source.stop = true;
    };
    const ContinuousRunResult r = run(ComputeContinuousTiming(120, 10, 1500), true);
    EXPECT_FALSE(r.complete);
    const QStringList lines = dataLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("20000;3;0"))) << lines[2].toStdString();
    EXPECT_EQ(r.samples, 3);
}

TEST_F(ContinuousRun, SamplesAfterTheLinkIsLostAreWrittenAsNotRead)
{
    // Reads 3, 4 and 5 find the link lost. The run goes on sampling at the same pace until it is
    // stopped.
    source.lostFrom = 3;
    clock.onProcessEvents = [this] {
        if (source.reads == 5)
            source.stop = true;
    };
    run(ComputeContinuousTiming(120, 10, 1500));
    const QStringList lines = dataLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("10000,2.000000,"))) << lines[1].toStdString();
    // The field of channel 1 is empty, while channel 2, not marked as unread, still records its 0.
    for (int k = 2; k < 5; ++k)
        EXPECT_TRUE(lines[k].startsWith(QStringLiteral("%1,,0.000000,").arg(k * 10000))) << lines[k].toStdString();
}

TEST_F(ContinuousRun, ThinnedPointsAreTwoSampleMeans)
{
    clock.onProcessEvents = [this] {
        if (source.reads == 7)
            source.stop = true;
    };
    ContinuousTiming t = ComputeContinuousTiming(120, 10, 1500);
    // Replaces the computed 2, so that samples lie between the plotted points. The means 2.5 and
    // 5.5 come from samples 2 and 3 and from 5 and 6: the averaging sees every sample, not just
    // the plotted ones.
    t.decimation = 3;
    const ContinuousRunResult r = run(t);
    // Samples 3 and 6 give points 0 and 1, each the mean with the sample
    // before; every sample still has its line.
    EXPECT_EQ(source.points, (QList<QPair<int, double>>{{0, 2.5}, {1, 5.5}}));
    EXPECT_EQ(r.points, 2);
    EXPECT_EQ(dataLines().size(), 7);
}

TEST_F(ContinuousRun, WriteFailureEndsTheRunAndSaysWhy)
{
    QTemporaryDir sub;
    // Set before run() creates the file. The directory has to exist at that moment so that
    // creation succeeds and only a later append fails.
    path = sub.filePath(QStringLiteral("gone/run.csv"));
    ASSERT_TRUE(QDir(sub.path()).mkdir(QStringLiteral("gone")));
    // Removes the directory while the run waits with the second sample. On Linux a handle kept
    // open would go on accepting writes after that, so the failure shows that an append depends on
    // the path still being there.
    clock.onProcessEvents = [&] {
        if (source.reads == 2)
            QDir(sub.filePath(QStringLiteral("gone"))).removeRecursively();
    };
    const ContinuousRunResult r = run(ComputeContinuousTiming(120, 10, 1500));
    EXPECT_TRUE(r.writeFailed);
    EXPECT_FALSE(r.error.isEmpty());
    // The sample whose line failed is counted as well.
    EXPECT_EQ(r.samples, 2) << "the run ends at the sample that could not be written";

    // Creating a file does not make missing directories; it fails with a reason.
    RecordingFile elsewhere;
    QString error;
    EXPECT_FALSE(elsewhere.create(sub.filePath(QStringLiteral("missing/run.csv")), {QStringLiteral("x")}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Files written by this process may grow to `bytes` for the scope's life:
// with the program's own signal set-up a write past it is cut short by the
// system, as on a disk that fills up (without it the system ends the test).
class FileSizeLimit {
public:
    // The old limit and signal handler are saved before anything changes. The signal is first put
    // to its default, which would end the process, so that surviving the write is the work of
    // SetUpProgramSignals alone.
    explicit FileSizeLimit(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_DFL);
        SetUpProgramSignals();
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, since an ordinary
        // process could not raise it again afterwards.
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes back first: with the old handler in place and the limit still low, a write
    // could end the test process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    // A copy would restore the limit and the handler a second time.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_set = false;
};

// The disk fills up in the middle of a line: the run ends with the system's
// reason, and the file ends on the last whole line.
TEST_F(ContinuousRun, AFullDiskEndsTheRecordingOnAWholeLine)
{
    // Optional, so that the limit can begin in the middle of the run and end before the checks.
    std::optional<FileSizeLimit> limit;
    qint64 whole = 0;
    clock.onProcessEvents = [&] {
        // The hook runs again and again during the wait, and the second condition keeps the size
        // and the limit from being taken twice. At this point two lines are in the file and the
        // third is still to come.
        if (source.reads == 3 && !limit) {
            whole = QFileInfo(path).size();
            // Room for part of the third line only.
            limit.emplace(whole + 17);
        }
    };
    const ContinuousRunResult r = run(ComputeContinuousTiming(120, 10, 1500));
    // Without a limit in force the run would not fail and the checks below would mean nothing.
    ASSERT_TRUE(limit && limit->set());
    limit.reset();
    EXPECT_TRUE(r.writeFailed);
    // EFBIG is what the system reports for a write beyond the file size limit once the signal no
    // longer ends the process.
    EXPECT_EQ(r.error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(r.samples, 3);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.size(), whole) << "the cut line is taken back";
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const QStringList lines = dataLines();
    ASSERT_EQ(lines.size(), 2);
    // Eleven fields are the time and ten channels; a line cut short would have fewer.
    for (const QString &line : lines)
        EXPECT_EQ(line.trimmed().split(u',').size(), 11) << line.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("10000,2.000000,"))) << lines[1].toStdString();

    // A disk without any room: nothing is written, and the reason is the
    // system's own.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        return;
    // /dev/full, which not every system has, refuses each write with ENOSPC. That create already
    // fails shows that it brings the header lines to the system before it returns.
    RecordingFile full;
    QString error;
    EXPECT_FALSE(full.create(QStringLiteral("/dev/full"), {QStringLiteral("x")}, &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

TEST(RecordingFile, NamesOutsideTheCodePageKeepTheirText)
{
    QTemporaryDir dir;
    RecordingHeader h = sampleHeader();
    // The micro sign has a place in the single-byte code page, so the file stays in that encoding
    // and gets no mark.
    h.itemNames[0] = QStringLiteral("Drehzahl µ");
    RecordingFile latin;
    QString error;
    ASSERT_TRUE(latin.create(dir.filePath(QStringLiteral("a.csv")), RecordingHeaderLines(h, false), &error));
    QFile a(dir.filePath(QStringLiteral("a.csv")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll().contains("Drehzahl \xB5,")) << "one byte in the system code page";

    // These characters have no place there, so the file is written as UTF-8, beginning with the
    // three-byte mark EF BB BF that tells a reader so.
    h.itemNames[0] = QStringLiteral("速度");
    RecordingFile wide;
    ASSERT_TRUE(wide.create(dir.filePath(QStringLiteral("b.csv")), RecordingHeaderLines(h, false), &error));
    const double v[10] = {1};
    // A line added after creation has to follow in the same encoding without a second mark, which
    // would end up in the middle of the data.
    ASSERT_TRUE(wide.append(RecordingDataLine(0, v, false), &error));
    QFile b(dir.filePath(QStringLiteral("b.csv")));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    const QByteArray bytes = b.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\xEF\xBB\xBF"), 1) << "the mark only at the start";
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral("速度")));
}

} // namespace

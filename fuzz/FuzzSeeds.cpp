// Seeds that no fixture holds, written by the program itself: the parameter
// file, table export, keypad and writer-unit files of the sample drive, and
// for the line targets requests of both protocols with the simulated drive's
// answers to them, and type packages. scripts/fuzz.sh runs it into each target's corpus:
//   fuzz_seeds <folder>   writes <folder>/<target>/<seed>

#include "FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include "DriveEngine.h"
#include "TypeTable.h"
#include "comm/Frames.h"
#include "files/KeypadFile.h"
#include "files/ParaFile.h"
#include "files/SaveTargets.h"
#include "files/WriterUnitFile.h"
#include "model/Datas.h"

using namespace qvl;

namespace {

// The folder given on the command line; main sets it before the first call of put.
QString root;

// The target's folder is made on demand and an older seed of the same name is replaced. A file
// that cannot be opened is passed over without a message.
void put(const QString &target, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(root + u'/' + target);
    QFile f(root + u'/' + target + u'/' + name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each file is saved into a work folder by the program's own writer and copied into the corpus
// only if that save reports success, so one failed save leaves the other seeds unaffected.
void fileSeeds()
{
    const QString work = fuzz::programFolder() + QStringLiteral("/seeds");
    QDir().mkpath(work);
    const QString qvl = work + QStringLiteral("/set.qvl");
    if (SaveParaFile(qvl, QStringLiteral("seed"), false).ok) {
        const QByteArray three = fileBytes(qvl);
        put(QStringLiteral("para_file"), QStringLiteral("three-hash.qvl"), three);
        // The same data under the older header marks.
        QByteArray two = three;
        // Three bytes give way to two, so the rest of the file moves up by one and stays otherwise
        // unchanged.
        two.replace(0, 3, "##");
        put(QStringLiteral("para_file"), QStringLiteral("two-hash.dat"), two);
        QByteArray one = three;
        one.replace(0, 3, "#");
        put(QStringLiteral("para_file"), QStringLiteral("one-hash.dlk"), one);
    }
    const QString csv = work + QStringLiteral("/set.csv");
    if (SaveTableCsv(csv, Model.Parameters->UPara, true, false).ok)
        put(QStringLiteral("para_file"), QStringLiteral("table.csv"), fileBytes(csv));
    const QString keypad = work + QStringLiteral("/KX120_0.4.cfg");
    if (SaveKeypadCfgFile(keypad).ok)
        put(QStringLiteral("keypad_cfg"), QStringLiteral("keypad.cfg"), fileBytes(keypad));
    const QString unit = work + QStringLiteral("/unit.cfg");
    if (SaveWriterCfgXml(unit).ok)
        put(QStringLiteral("writer_cfg"), QStringLiteral("unit.cfg"), fileBytes(unit));
}

// Builds requests with the program's encoder and has the simulated drive answer them. One request
// can give up to three seeds, each with the leading bytes its target expects.
void lineSeeds()
{
    drivesim::TypeTable table;
    if (!table.load(fuzz::programFolder() + QStringLiteral("/dat/KX120_V101"), nullptr))
        return;
    for (int protocol = 0; protocol < 2; ++protocol) {
        drivesim::DriveConfig config;
        config.protocol = protocol ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        drivesim::DriveEngine engine(config, table);
        const int rows = Model.ParaLastIndex + 1;
        // Takes a spread of rows: 100 rows give a step of 8, so rows 0, 8 and so on to 96. With
        // fewer than 12 rows the division gives 0, and qMax keeps the step at 1 so that the loop
        // still advances.
        for (int row = 0; row < rows; row += qMax(1, rows / 12)) {
            for (int write = 0; write < 2; ++write) {
                FrameRequest r = frameRequest(protocol ? FrameProtocol::Modbus : FrameProtocol::Maker,
                                              rowComNo(row), write ? QStringLiteral("1") : QString(),
                                              write ? QStringLiteral("W") : QStringLiteral("R"));
                r.is32Bit = isRow32Bit(row);
                r.longRead = !write && isLongReadComNo(r.comNo);
                const EncodedFrame frame = encodeRequest(r);
                // No bytes were encoded for this row and command, so there is nothing to send.
                if (frame.length <= 0)
                    continue;
                const QByteArray request(reinterpret_cast<const char *>(frame.bytes.data()), frame.length);
                const QString name = QStringLiteral("%1-%2-%3").arg(protocol).arg(row).arg(write);
                // The first byte carries only the protocol bit, leaving station and broadcast bits
                // clear. The second, 255, is above the last fault kind, so the target adds no
                // fault.
                put(QStringLiteral("drivesim_frames"), name,
                    QByteArray(1, char(protocol)) + QByteArray(1, char(0xFF)) + request);
                QList<drivesim::Emission> out;
                engine.handle(request, true, &out);
                QByteArray answer;
                for (const drivesim::Emission &e : out)
                    answer += e.bytes;
                // Laid out as the answer target reads it: a Modbus write gives 1 | 2 = 3. The
                // two-piece bit stays clear, so the cut at 3 has no effect until the input is
                // mutated.
                put(QStringLiteral("drive_answer"), name,
                    QByteArray(1, char(protocol | (write << 1))) + QByteArray(1, char(row)) + QByteArray(1, char(3)) +
                        answer);
                // The display target takes its first byte modulo 8 as the place where the data
                // starts: 3 for Modbus, 4 for the other protocol.
                if (r.longRead)
                    put(QStringLiteral("keypad_display"), name, QByteArray(1, char(protocol ? 3 : 4)) + answer);
            }
        }
    }
}

// A type package as tar: a type folder with a link and a hard link inside,
// plain or gzip-compressed; `extra` links are added at its end.
QByteArray packageBytes(bool gzip, const QList<QPair<QByteArray, QByteArray>> &extra = {})
{
    // The archive is written straight into this fixed buffer, so the whole package has to fit in
    // 256 KiB.
    QByteArray out(256 * 1024, '\0');
    size_t used = 0;
    struct archive *a = archive_write_new();
    if (gzip)
        archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    auto add = [&](const QByteArray &name, mode_t type, const QByteArray &content, const char *link = nullptr,
                   const char *hard = nullptr) {
        struct archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_filetype(e, type);
        archive_entry_set_perm(e, type == AE_IFDIR ? 0755 : 0644);
        if (link)
            archive_entry_set_symlink(e, link);
        if (hard)
            archive_entry_set_hardlink(e, hard);
        // The size must be set before the header is written. Folders and links carry no data, so
        // theirs is 0, matching the write skipped below.
        archive_entry_set_size(e, type == AE_IFREG && !hard ? content.size() : 0);
        archive_write_header(a, e);
        if (type == AE_IFREG && !hard)
            archive_write_data(a, content.constData(), size_t(content.size()));
        archive_entry_free(e);
    };
    add("KX7_V1", AE_IFDIR, {});
    add("KX7_V1/type.xml", AE_IFREG,
        "<?xml version=\"1.0\"?>\n<InverterType><Type Name=\"KX7(V1)\"/></InverterType>\n");
    add("KX7_V1/Info.ini", AE_IFREG, "[Info]\r\n");
    add("KX7_V1/sub", AE_IFDIR, {});
    add("KX7_V1/sub/data.cap", AE_IFREG, "cap");
    // A symbolic link's target is relative to its own folder, so this one reaches KX7_V1/Info.ini;
    // the hard link below names its target by the full path inside the archive.
    add("KX7_V1/sub/info", AE_IFLNK, {}, "../Info.ini");
    add("KX7_V1/copy.xml", AE_IFREG, {}, nullptr, "KX7_V1/type.xml");
    for (const auto &l : extra)
        add(l.first, AE_IFLNK, {}, l.second.constData());
    // Closing writes out what is still held back, so the used count is final only after this and
    // the buffer is cut to it last.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

void packageSeeds()
{
    const QString target = QStringLiteral("type_package");
    put(target, QStringLiteral("type.tar"), packageBytes(false));
    put(target, QStringLiteral("type.tar.gz"), packageBytes(true));
    // Links that lead through each other: sub/up resolves to KX7_V1, d goes through it to the same
    // folder, and g therefore ends at the parent of KX7_V1, although d/.. read as plain text looks
    // like KX7_V1 itself.
    put(target, QStringLiteral("chain.tar"),
        packageBytes(false, {{"KX7_V1/sub/up", ".."}, {"KX7_V1/d", "sub/up"}, {"KX7_V1/g", "d/.."}}));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    // Has to come before the seeds are made, since they use the program folder and the loaded
    // sample drive.
    fuzz::startProgram();
    fileSeeds();
    lineSeeds();
    packageSeeds();
    return 0;
}

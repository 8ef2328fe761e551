// The exports of a recording without a window: the table in both decimal
// dialects, and the pictures as other programs read them.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <gtest/gtest.h>

#include <jpeglib.h>

#include "monitor/MonitorExport.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// Checks the exported table and pictures by taking their output apart again: table lines are
// compared as text, JPEG and BMP files are decoded, and the two metafile forms are walked record
// by record. The tests share two small fixtures, sampleTable and samplePicture, so each expected
// number below follows from the values set there. Binary checks read fields at fixed byte offsets
// through u32 and u16, which do no range checks themselves. Tests that write files do so in a
// folder of their own and then read the bytes back.
std::string s(const QString &t)
{
    return t.toStdString();
}

// Channel 1 selected with 12.3 and "Err." (0), channel 2 selected without
// data, the rest unselected.
MonitorTable sampleTable()
{
    MonitorTable t;
    t.TypeForm = QStringLiteral("MX10");
    t.CapaForm = QStringLiteral("-2.2K");
    for (int i = 0; i < 10; ++i) {
        t.Names[i] = QStringLiteral("-");
        t.Units[i] = QStringLiteral("-");
    }
    t.Names[0] = QStringLiteral("Output frequency");
    t.Units[0] = QStringLiteral("(Hz)");
    t.Names[1] = QStringLiteral("Output current");
    t.Units[1] = QStringLiteral("(%)");
    // A float on purpose: it has to come out as 0.53 and not as the longer digits it gets when
    // widened to double. Multi and Offset of the other channels stay untouched, and the expected
    // lines show their defaults as 1 and 0.
    t.Multi[0] = 0.53f;
    t.Multi[1] = 2;
    t.Offset[0] = -12;
    t.ErrorCount = QStringLiteral("4");
    MonitorRow a;
    a.Time = 0;
    a.Values[0] = 12.3;
    a.Present[0] = true;
    MonitorRow b;
    b.Time = 250;
    b.Values[0] = 0;
    b.Present[0] = true;
    t.Rows = {a, b};
    return t;
}

TEST(MonitorTableExport, LinesInBothDialects)
{
    // Seven header lines and two rows make nine. The comma dialect changes two things together:
    // the decimal mark becomes a comma and the separator a semicolon, so 0.53 stays one field as
    // "0,53". The type line and the error count have no separator and are the same in both.
    const struct {
        bool comma;
        const char *lines[9];
    } cases[] = {
        {false,
         {"MX10-2.2K", "Monitoring,Output frequency,Output current,-,-,-,-,-,-,-,-", "Unit,(Hz),(%),-,-,-,-,-,-,-,-",
          "Multi.,0.53,2,1,1,1,1,1,1,1,1", "Offset,-12,0,0,0,0,0,0,0,0,0",
          "Time(ms),(CH1),(CH2),(CH3),(CH4),(CH5),(CH6),(CH7),(CH8),(CH9),(CH10)", "Error count:4",
          "0,12.300000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000",
          "250,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000"}},
        {true,
         {"MX10-2.2K", "Monitoring;Output frequency;Output current;-;-;-;-;-;-;-;-", "Unit;(Hz);(%);-;-;-;-;-;-;-;-",
          "Multi.;0,53;2;1;1;1;1;1;1;1;1", "Offset;-12;0;0;0;0;0;0;0;0;0",
          "Time(ms);(CH1);(CH2);(CH3);(CH4);(CH5);(CH6);(CH7);(CH8);(CH9);(CH10)", "Error count:4",
          "0;12,300000;0,000000;0,000000;0,000000;0,000000;0,000000;0,000000;0,000000;0,000000;0,000000",
          "250;0,000000;0,000000;0,000000;0,000000;0,000000;0,000000;0,000000;0,000000;0,000000;0,000000"}},
    };
    for (const auto &c : cases) {
        const QStringList l = monitorTableLines(sampleTable(), c.comma);
        // Stops the test here on a wrong count, because the loop below indexes up to l[8].
        ASSERT_EQ(l.size(), 9) << c.comma;
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(s(l[k]), c.lines[k]) << "comma " << c.comma << " line " << k + 1;
    }
    // No rows: the seven header lines alone.
    MonitorTable empty = sampleTable();
    empty.Rows.clear();
    EXPECT_EQ(monitorTableLines(empty, false).size(), 7);
}

// A sample whose read failed is an empty field in both dialects (a gap in a
// spreadsheet's chart), never a value.
TEST(MonitorTableExport, ASampleNotReadIsAnEmptyField)
{
    MonitorTable t = sampleTable();
    t.Rows[1].Unread[0] = true;
    // The row still carries a number next to its Unread flag, so this shows that the flag decides
    // and the number is not exported.
    t.Rows[1].Values[0] = 12.3;
    // The separator after the time and the one before channel 2 stand side by side, which makes
    // channel 1 the empty field. The nine others follow, so the row keeps its eleven fields.
    EXPECT_EQ(monitorTableLines(t, false).last(), QStringLiteral("250,") + QStringLiteral(",0.000000").repeated(9));
    EXPECT_EQ(monitorTableLines(t, true).last(), QStringLiteral("250;") + QStringLiteral(";0,000000").repeated(9));
}

TEST(MonitorTableExport, WritesCrLfLinesAndReportsAFolderItCannotWriteTo)
{
    test::ProgramFolder folder(false);
    const QString path = folder.file(QStringLiteral("run.csv"));
    QString error;
    ASSERT_TRUE(writeMonitorTable(path, sampleTable(), false, &error)) << s(error);
    QFile f(path);
    // Opened without the text flag, so no line end is translated and the CR LF pairs can be
    // compared as they are on disk.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("MX10-2.2K\r\nMonitoring,"));
    // The last line is terminated too, not just separated from the one before.
    EXPECT_TRUE(bytes.endsWith("0.000000\r\n"));
    // The folders "no/such" do not exist; the writer has to fail with a message and not create
    // them.
    EXPECT_FALSE(writeMonitorTable(folder.file(QStringLiteral("no/such/run.csv")), sampleTable(), false, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Width and height differ, and the two colours sit in opposite corners, so a swapped size, a
// flipped picture or exchanged red and blue shows up. Red covers x and y from 0 to 9, blue x from
// 54 to 63 and y from 23 to 32; the probes at (2, 2) and (60, 30) lie well inside them.
QImage samplePicture()
{
    QImage img(64, 33, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, 10, 10, Qt::red);
    p.fillRect(54, 23, 10, 10, Qt::blue);
    return img;
}

// The defaults are the failure result: ok turns true after the header has been read completely.
struct JpegInfo {
    bool ok = false;
    int components = 0;
    int width = 0, height = 0;
};

// mgr must stay the first member. libjpeg knows just the address of mgr, and decodeErrorExit casts
// that address back to the whole struct to reach the jump buffer.
struct DecodeError {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
};

// libjpeg requires that this handler does not return, and its default one ends the process.
// Jumping back to decodeHeader turns a broken file into a failed test instead.
extern "C" void decodeErrorExit(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<DecodeError *>(c->err)->back, 1);
}

JpegInfo decodeHeader(const QByteArray &bytes)
{
    JpegInfo info;
    jpeg_decompress_struct cinfo;
    DecodeError err;
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // an error through it.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = decodeErrorExit;
    // Reached a second time, with a nonzero result, when decodeErrorExit jumps. The decoder is
    // released and info goes back with ok still false.
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&cinfo);
        return info;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this buffer without copying it, so bytes must stay alive and
    // unchanged until the decoder is destroyed.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    info.ok = true;
    info.components = cinfo.num_components;
    info.width = static_cast<int>(cinfo.image_width);
    info.height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return info;
}

TEST(MonitorPictureExport, JpegIsThreeComponentRgbThatDecodesBack)
{
    test::ProgramFolder folder(false);
    const QString path = folder.file(QStringLiteral("run.jpg"));
    QString error;
    ASSERT_TRUE(writeJpeg(path, samplePicture(), &error)) << s(error);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const JpegInfo info = decodeHeader(bytes);
    ASSERT_TRUE(info.ok);
    // Three components rule out a greyscale file, which has one, and a CMYK file, which has four.
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 33);
    const QImage back = QImage::fromData(bytes, "JPG");
    ASSERT_FALSE(back.isNull());
    // Quality 100 keeps the colours close.
    const QColor red = back.pixelColor(2, 2), blue = back.pixelColor(60, 30);
    // JPEG is lossy even at this quality, so the colours are held to a range: 255 may drop to 241
    // and 0 may rise to 19. Exchanged red and blue would fail all four checks.
    EXPECT_GT(red.red(), 240);
    EXPECT_LT(red.blue(), 20);
    EXPECT_GT(blue.blue(), 240);
    EXPECT_LT(blue.red(), 20);
}

TEST(MonitorPictureExport, AnImageTheEncoderCannotTakeIsAnErrorNotAnExit)
{
    // libjpeg refuses a picture wider than 65500 pixels through its error
    // manager; the encoder comes back with the message.
    QImage wide(70000, 1, QImage::Format_RGB888);
    wide.fill(Qt::white);
    QByteArray out;
    QString error;
    EXPECT_FALSE(encodeJpeg(wide, &out, &error));
    EXPECT_FALSE(error.isEmpty());
    // A null image has no pixels to encode and is refused in the same way.
    EXPECT_FALSE(encodeJpeg(QImage(), &out, &error));
}

TEST(MonitorPictureExport, BitmapReadsBack)
{
    test::ProgramFolder folder(false);
    const QString path = folder.file(QStringLiteral("run.bmp"));
    QString error;
    ASSERT_TRUE(writeBitmap(path, samplePicture(), &error)) << s(error);
    const QImage back(path, "BMP");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(64, 33));
    // Unlike the JPEG, a bitmap is lossless, so the colours must match exactly.
    EXPECT_EQ(back.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(back.pixelColor(60, 30), QColor(Qt::blue));
    EXPECT_FALSE(writeBitmap(folder.file(QStringLiteral("no/run.bmp")), samplePicture(), &error));
}

// Reads four bytes, low byte first, at any alignment. The caller makes sure that at + 4 does not
// pass the end.
quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

TEST(MonitorPictureExport, EnhancedMetafileRecords)
{
    const QImage img = samplePicture();
    const QByteArray b = enhancedMetafileBytes(img);
    // The header record of 108 bytes and the closing record of 20 are the least there can be; past
    // this check the fixed header offsets below are in range.
    ASSERT_GT(b.size(), 108 + 20);
    EXPECT_EQ(u32(b, 0), 1u);                         // header record
    EXPECT_EQ(b.mid(40, 4), QByteArray(" EMF"));      // signature
    EXPECT_EQ(u32(b, 48), static_cast<quint32>(b.size()));
    EXPECT_EQ(u32(b, 52), 3u);
    // Walking the records by their sizes ends exactly at the end-of-file one.
    QList<quint32> types;
    qsizetype at = 0;
    // Each record starts with its type and its size in bytes, so eight bytes must be left to read
    // the next one.
    while (at + 8 <= b.size()) {
        types.append(u32(b, at));
        const quint32 size = u32(b, at + 4);
        ASSERT_EQ(size % 4, 0u);
        // A size of 0 would keep the walk on the same record forever.
        ASSERT_GT(size, 0u);
        at += size;
    }
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(types, (QList<quint32>{1, 0x51, 0x0E}));
    // The closing record is 20 bytes long and repeats its size in its last four, so it can be
    // found from the end of the file.
    EXPECT_EQ(u32(b, b.size() - 20), 0x0Eu);
    EXPECT_EQ(u32(b, b.size() - 4), 20u);
    // The bitmap record's picture is the image, bottom row first, BGR.
    const qsizetype rec = 108;
    const quint32 offBits = u32(b, rec + 56);
    EXPECT_EQ(u32(b, rec + 48 + 4), 40u);             // info header size
    const qsizetype bits = rec + offBits;
    // Rows are padded to a multiple of four bytes: 64 * 3 = 192, and (192 + 3) & ~3 is 192 again,
    // so this width needs no padding.
    const qsizetype stride = (64 * 3 + 3) & ~3;
    // Top-left pixel (red) is in the last stored row.
    const qsizetype topLeft = bits + stride * 32;
    EXPECT_EQ(static_cast<uchar>(b[topLeft + 2]), 255);
    EXPECT_EQ(static_cast<uchar>(b[topLeft]), 0);
}

TEST(MonitorPictureExport, PlaceableMetafileHeaderAndEnd)
{
    const QByteArray b = placeableMetafileBytes(samplePicture());
    EXPECT_EQ(u32(b, 0), 0x9AC6CDD7u);
    // The checksum is the exclusive or of the ten 16-bit words before it, bytes 0 to 19, and is
    // stored at byte 20.
    quint16 sum = 0;
    for (int k = 0; k < 10; ++k)
        sum ^= u16(b, 2 * k);
    EXPECT_EQ(u16(b, 20), sum);
    EXPECT_EQ(u16(b, 14), 96);                        // units per inch
    EXPECT_EQ(u16(b, 10), 64);                        // right
    EXPECT_EQ(u16(b, 12), 33);                        // bottom
    // The metafile's size in words counts everything after the placeable header.
    EXPECT_EQ(u32(b, 22 + 6) * 2, static_cast<quint32>(b.size() - 22));
    // Records by their sizes, ending with the end record.
    qsizetype at = 22 + 18;
    QList<quint16> functions;
    while (at + 6 <= b.size()) {
        const quint32 words = u32(b, at);
        ASSERT_GT(words, 0u);
        functions.append(u16(b, at + 4));
        at += 2 * static_cast<qsizetype>(words);
    }
    EXPECT_EQ(at, b.size());
    // Window origin, window extent, the bitmap, then the end record.
    EXPECT_EQ(functions, (QList<quint16>{0x020B, 0x020C, 0x0F43, 0x0000}));
}

TEST(MonitorPictureExport, MetafileWriterWritesTheRequestedForm)
{
    test::ProgramFolder folder(false);
    QString error;
    // Both names end in ".wmf", so the form has to come from the argument and not from the file's
    // suffix.
    const QString emf = folder.file(QStringLiteral("a.wmf")), wmf = folder.file(QStringLiteral("b.wmf"));
    ASSERT_TRUE(writeMetafile(emf, samplePicture(), MetafileForm::Enhanced, &error)) << s(error);
    ASSERT_TRUE(writeMetafile(wmf, samplePicture(), MetafileForm::Placeable, &error)) << s(error);
    QFile a(emf), b(wmf);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll().mid(40, 4), QByteArray(" EMF"));
    EXPECT_EQ(u32(b.readAll(), 0), 0x9AC6CDD7u);
    EXPECT_FALSE(writeMetafile(folder.file(QStringLiteral("no/c.wmf")), samplePicture(), MetafileForm::Enhanced, &error));
}

} // namespace

/*
 * Writes a recording as a text table and a picture as bitmap, JPEG or metafile. The picture
 * formats are first built complete in memory and then handed to an atomic file write, so an
 * encoding failure leaves the target file alone. JPEG goes through libjpeg, whose fatal errors are
 * brought back by a long jump; both metafile forms are assembled field by field around one shared
 * 24-bit bitmap. Failures return false, with a text in error when the caller passed a pointer.
 */
#include "monitor/MonitorExport.h"

#include <QBuffer>
#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "platform/TextFile.h"

namespace qvl {

// --- Table -------------------------------------------------------------------

QStringList monitorTableLines(const MonitorTable &t, bool decimalComma)
{
    // With a decimal comma the columns are parted by semicolons, since a comma would split the
    // numbers.
    const QChar sep = decimalComma ? u';' : u',';
    const QChar mark = decimalComma ? u',' : u'.';
    const QString zero = monitorValueText(0, mark);
    // Builds a head followed by ten cells, whatever the number of channels in use, so the columns
    // line up from line to line.
    auto line = [sep](const QString &head, const auto &cell) {
        QString s = head;
        for (int i = 0; i < 10; ++i)
            s += sep + cell(i);
        return s;
    };
    QStringList out;
    out << t.TypeForm + t.CapaForm;
    out << line(t.MonitoringHead, [&t](int i) { return t.Names[i]; });
    out << line(t.UnitHead, [&t](int i) { return t.Units[i]; });
    out << line(t.MultiHead, [&t, mark](int i) {
        return QString::number(static_cast<double>(t.Multi[i]), 'g', 7).replace(u'.', mark);
    });
    out << line(t.OffsetHead, [&t](int i) { return QString::number(t.Offset[i]); });
    out << line(t.ChannelHead, [](int i) { return QStringLiteral("(CH%1)").arg(i + 1); });
    out << t.ErrorHead + t.ErrorCount;
    for (const MonitorRow &row : t.Rows)
        out << line(QString::number(row.Time), [&row, mark, &zero](int i) {
            // A channel that is not present shows the text of 0, while a present one whose value
            // was not read leaves its cell empty, so the two can be told apart.
            return !row.Present[i] ? zero : row.Unread[i] ? QString() : monitorValueText(row.Values[i], mark);
        });
    return out;
}

bool writeMonitorTable(const QString &path, const MonitorTable &table, bool decimalComma, QString *error)
{
    return writeTextLines(path, monitorTableLines(table, decimalComma), TextEncoding::Auto, error);
}

// --- Bitmap ------------------------------------------------------------------

bool writeBitmap(const QString &path, const QImage &image, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The conversion to RGB888 drops any alpha channel and yields a 24-bit bitmap whatever the
    // source format. The null test comes first and skips the encoding.
    if (image.isNull() || !image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP")) {
        if (error)
            *error = QStringLiteral("The picture could not be encoded as a bitmap.");
        return false;
    }
    return writeFileAtomic(path, bytes, error);
}

// --- JPEG --------------------------------------------------------------------

namespace {

// libjpeg's error manager ends the process on a fatal error; this one jumps
// back to the encoder with the message.
struct JpegError {
    // Must stay the first member: libjpeg holds a pointer to mgr, and the callbacks cast it back
    // to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void jpegErrorExit(j_common_ptr cinfo)
{
    auto *e = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    // An error_exit handler must not return to libjpeg, so control leaves for the setjmp in
    // runJpeg.
    std::longjmp(e->back, 1);
}

extern "C" void jpegOutputMessage(j_common_ptr cinfo)
{
    // Warnings are kept, not printed.
    auto *e = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
}

// The encoder proper; no object with a destructor lives across the jump.
bool runJpeg(const uchar *pixels, int width, int height, qsizetype stride, unsigned char **out,
             unsigned long *outSize, char *message)
{
    jpeg_compress_struct cinfo;
    JpegError err;
    // The zeroed structure lets jpeg_destroy_compress run even when the error struck before the
    // compressor was set up.
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&err, 0, sizeof err);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.output_message = jpegOutputMessage;
    // setjmp returns 0 on the direct call and 1 after the jump. It has to stand before the first
    // library call that can fail, or the handler would jump to an unset place.
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&cinfo);
        // The message is copied out because err ends with this function.
        std::memcpy(message, err.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // As out points to a null pointer, libjpeg allocates the output buffer itself; freeing it is
    // left to the caller.
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before, and the quality is set
    // after so that the defaults do not replace it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop after the last row.
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are located by stride, not by width times 3, because QImage pads its rows. The cast
        // is needed as JSAMPROW is not const.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<qsizetype>(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool encodeJpeg(const QImage &image, QByteArray *out, QString *error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("There is no picture to encode.");
        return false;
    }
    // This copy has to outlive runJpeg, which reads its pixels through a bare pointer.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = runJpeg(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), &buffer, &size, message);
    // QByteArray copies the data, so the buffer can be freed next. It came from malloc, hence free
    // and not delete; a null pointer is allowed there.
    if (ok)
        *out = QByteArray(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    if (!ok && error)
        *error = QStringLiteral("JPEG: ") + QString::fromLocal8Bit(message);
    return ok;
}

bool writeJpeg(const QString &path, const QImage &image, QString *error)
{
    QByteArray bytes;
    return encodeJpeg(image, &bytes, error) && writeFileAtomic(path, bytes, error);
}

// --- Metafiles ---------------------------------------------------------------

namespace {

// Collects binary fields in little-endian order on any host. Values are cut to the field's width
// without a check, so callers must keep them in range.
class LittleEndian {
public:
    void u16(quint32 v) { put<quint16>(static_cast<quint16>(v)); }
    void u32(quint32 v) { put<quint32>(v); }
    void i16(int v) { put<qint16>(static_cast<qint16>(v)); }
    void i32(int v) { put<qint32>(static_cast<qint32>(v)); }
    void raw(const QByteArray &b) { bytes += b; }
    QByteArray bytes;

private:
    template <typename T>
    void put(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian(v, b);
        bytes.append(b, sizeof(T));
    }
};

constexpr quint32 kSrcCopy = 0x00CC0020;

// A bottom-up 24-bit device-independent bitmap: its info header and its
// rows, each padded to four bytes.
struct Dib {
    QByteArray header;
    QByteArray bits;
};

// Converts a picture into the bitmap block that both metafile forms embed.
Dib dibOf(const QImage &image, int dpi)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    // Rounds the row length up to a multiple of four: 5 pixels take 15 bytes and get a stride of
    // 16. The array is zero-filled, which also settles the padding bytes.
    const qsizetype stride = (static_cast<qsizetype>(w) * 3 + 3) & ~qsizetype(3);
    Dib d;
    d.bits = QByteArray(stride * h, '\0');
    for (int y = 0; y < h; ++y) {
        const uchar *src = rgb.constScanLine(y);
        // The top picture row goes to the end of the block, as a positive height in the header
        // means bottom-up order.
        char *dst = d.bits.data() + stride * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            // QImage delivers red, green, blue; the bitmap stores blue, green, red.
            dst[3 * x] = static_cast<char>(src[3 * x + 2]);
            dst[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
            dst[3 * x + 2] = static_cast<char>(src[3 * x]);
        }
    }
    // Dots per inch to dots per metre, an inch being 0.0254 m: 96 dpi gives 3779.
    const int perMetre = static_cast<int>(dpi * 10000 / 254);
    LittleEndian e;
    // The info header's own size in bytes; the fields up to the last u32(0) add up to it.
    e.u32(40);
    e.i32(w);
    e.i32(h);
    e.u16(1);
    e.u16(24);
    e.u32(0); // uncompressed
    e.u32(static_cast<quint32>(d.bits.size()));
    e.i32(perMetre);
    e.i32(perMetre);
    e.u32(0);
    e.u32(0);
    d.header = e.bytes;
    return d;
}

} // namespace

// Produces three records, header, bitmap and end, whose sizes are worked out before the first byte
// is written because the header states the total.
QByteArray enhancedMetafileBytes(const QImage &image, int dpi)
{
    const int w = image.width(), h = image.height();
    const Dib dib = dibOf(image, dpi);
    constexpr quint32 headerSize = 108;
    // The bytes of the stretch record ahead of the bitmap header, which is therefore found at
    // offset 80 and the pixels at 120.
    constexpr quint32 stretchFixed = 80;
    const quint32 stretchSize = stretchFixed + static_cast<quint32>(dib.header.size() + dib.bits.size());
    constexpr quint32 eofSize = 20;
    // For a picture of 2 by 1 pixels the row takes 8 bytes, the stretch record 80 + 40 + 8 = 128,
    // and the file 108 + 128 + 20 = 256.
    const quint32 total = headerSize + stretchSize + eofSize;
    // The reference device: the picture's own size at `dpi`.
    const int mmW = qMax(1, w * 254 / (dpi * 10)), mmH = qMax(1, h * 254 / (dpi * 10));

    LittleEndian e;
    // EMR_HEADER
    e.u32(1);
    e.u32(headerSize);
    // The comma operator evaluates from left to right, so the fields land in the order written; as
    // arguments of one call they would have no fixed order.
    e.i32(0), e.i32(0), e.i32(w - 1), e.i32(h - 1);                                  // bounds, inclusive
    e.i32(0), e.i32(0), e.i32(w * 2540 / dpi - 1), e.i32(h * 2540 / dpi - 1);       // frame, 0.01 mm
    e.u32(0x464D4520);                                                               // " EMF"
    e.u32(0x00010000);
    e.u32(total);
    e.u32(3); // records
    e.u16(1); // handles: the reserved one
    e.u16(0);
    e.u32(0), e.u32(0); // no description
    e.u32(0);           // palette entries
    e.i32(w), e.i32(h);
    e.i32(mmW), e.i32(mmH);
    e.u32(0), e.u32(0), e.u32(0); // no pixel format, no OpenGL
    // The device size again in micrometres, finer than the whole millimetres above: 960 pixels at
    // 96 dpi give 254000.
    e.i32(w * 25400 / dpi), e.i32(h * 25400 / dpi);
    // EMR_STRETCHDIBITS
    e.u32(0x51);
    e.u32(stretchSize);
    e.i32(0), e.i32(0), e.i32(w - 1), e.i32(h - 1);
    e.i32(0), e.i32(0);   // destination
    e.i32(0), e.i32(0);   // source origin
    e.i32(w), e.i32(h);   // source size
    e.u32(stretchFixed);
    e.u32(static_cast<quint32>(dib.header.size()));
    e.u32(stretchFixed + static_cast<quint32>(dib.header.size()));
    e.u32(static_cast<quint32>(dib.bits.size()));
    e.u32(0); // DIB_RGB_COLORS
    e.u32(kSrcCopy);
    e.i32(w), e.i32(h); // destination size
    e.raw(dib.header);
    e.raw(dib.bits);
    // EMR_EOF
    e.u32(0x0E);
    e.u32(eofSize);
    e.u32(0);  // palette entries
    e.u32(16); // their offset
    // The end record repeats its size as its last field.
    e.u32(eofSize);
    return e.bytes;
}

// Sizes in this format count 16-bit words, not bytes. The bitmap block divides evenly, as its
// header has 40 bytes and its rows are padded to four.
QByteArray placeableMetafileBytes(const QImage &image, int dpi)
{
    const int w = image.width(), h = image.height();
    const Dib dib = dibOf(image, dpi);
    const quint32 dibWords = static_cast<quint32>(dib.header.size() + dib.bits.size()) / 2;
    // The 14 words are size 2, function 1, raster operation 2, colour use 1, and four each for
    // source and destination.
    const quint32 stretchWords = 14 + dibWords;
    // Header, two window records, stretch record and end record; the placeable header in front is
    // not counted. A picture of 2 by 1 pixels gives 9 + 5 + 5 + 38 + 3 = 60.
    const quint32 totalWords = 9 + 5 + 5 + stretchWords + 3;

    LittleEndian e;
    // The placeable header; its checksum is the XOR of its first ten words.
    LittleEndian p;
    p.u32(0x9AC6CDD7);
    p.u16(0);
    p.i16(0), p.i16(0), p.i16(w), p.i16(h);
    // Units per inch equal the dpi, so one unit of the box is one pixel.
    p.u16(static_cast<quint32>(dpi));
    p.u32(0);
    quint16 sum = 0;
    // The ten words are the 20 bytes written so far, which is why the header is built in a writer
    // of its own and the sum appended last.
    for (int k = 0; k < 10; ++k)
        sum ^= qFromLittleEndian<quint16>(p.bytes.constData() + 2 * k);
    p.u16(sum);
    e.raw(p.bytes);
    // META_HEADER
    e.u16(1);
    e.u16(9);
    e.u16(0x0300);
    e.u32(totalWords);
    e.u16(0);
    // The size of the largest record, which is the one with the bitmap.
    e.u32(stretchWords);
    e.u16(0);
    // META_SETWINDOWORG, META_SETWINDOWEXT (y before x)
    e.u32(5), e.u16(0x020B), e.i16(0), e.i16(0);
    e.u32(5), e.u16(0x020C), e.i16(h), e.i16(w);
    // META_STRETCHDIB
    e.u32(stretchWords);
    e.u16(0x0F43);
    e.u32(kSrcCopy);
    e.u16(0); // DIB_RGB_COLORS
    e.i16(h), e.i16(w), e.i16(0), e.i16(0); // source height, width, y, x
    e.i16(h), e.i16(w), e.i16(0), e.i16(0); // destination height, width, y, x
    e.raw(dib.header);
    e.raw(dib.bits);
    // META_EOF
    e.u32(3), e.u16(0);
    return e.bytes;
}

bool writeMetafile(const QString &path, const QImage &image, MetafileForm form, QString *error)
{
    // The placeable form stores width and height as signed 16-bit numbers, which end at 32767; the
    // enhanced form has 32-bit fields and is not limited here.
    if (image.isNull() || (form == MetafileForm::Placeable && (image.width() > 32767 || image.height() > 32767))) {
        if (error)
            *error = QStringLiteral("The picture cannot be written as a metafile.");
        return false;
    }
    const QByteArray bytes =
        form == MetafileForm::Enhanced ? enhancedMetafileBytes(image) : placeableMetafileBytes(image);
    return writeFileAtomic(path, bytes, error);
}

} // namespace qvl

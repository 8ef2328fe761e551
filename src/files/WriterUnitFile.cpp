/*
 * Builds, checks and reads the writer unit's configuration file, an XML-like text with fixed line
 * positions that is handled line by line and not by an XML parser. BuildWriterCfg turns the
 * current parameter table into an identification line, data blocks of eight-character items and a
 * closing checksum comment, and SaveWriterCfgXml writes the result. For reading,
 * WriterCfgChecksumMatches works on the raw bytes, ReadWriterCfgItems on the lines, and
 * LoadWriterCfgValues puts the items into the parameter table. Writer and reader share the item
 * length and the line layout, so a change to one needs the same change to the other.
 */
#include "files/WriterUnitFile.h"

#include <QHash>
#include <QSet>
#include <array>

#include "files/ParaFile.h"
#include "model/AulTimeUnitValues.h"
#include "model/CapacityRules.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "state/AppState.h"

namespace qvl {

namespace {

const QString kZero = QStringLiteral("0");
// Used by the builder and by the checksum test, so both agree on where the covered bytes end.
const QString kChecksumStart = QStringLiteral("<!--ChecksumData::");
// GetCfgVal's answer for a number that the file does not hold. It has to be a text that does not
// parse as a number, since LoadWriterCfgValues skips an item on that ground.
const QString kErr = QStringLiteral("Err.");
// Four characters for the number and four hexadecimal digits for the value, with no separator:
// "FB07001F" is FB07 with the value 31.
constexpr int kItemLength = 8;

// Table for a CRC-16 that takes the lowest bit first; 0x8408 is the CCITT polynomial 0x1021 with
// its bits reversed. Entry 1 becomes 0x8408 in the first round and, after the other seven, 0x1189.
std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = static_cast<quint16>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0x8408) : static_cast<quint16>(crc >> 1);
        table[static_cast<size_t>(i)] = crc;
    }
    return table;
}

// The identification line holds four items; a data block the items of one
// hundred of one family, and there are three families of ten hundreds.
constexpr int kIdentificationItems = 4;
constexpr int kBlockItems = 100;
constexpr int kMaxBlocks = 30;

// Appends the items of one line, eight characters each from its start.
// With `closed` (a data block), the items end at a number slot holding "<"
// (the closing tag); a line that ends before it, or holds more items than a
// block has, is an error. Without (the identification line), only whole
// items are read, at most four.
bool readItems(const QString &line, bool closed, WriterCfgItems *items, int lineIndex)
{
    // With "FB07001F" the first round reads the number "FB07" and the digits "001F" and stores
    // "31", since values are kept as decimal text. Items read before an error stay in the lists,
    // so the caller must look at the result first.
    for (qsizetype pos = 0, count = 0;; pos += kItemLength, ++count) {
        const QString number = line.mid(pos, 4);
        if (closed && number.contains(u'<'))
            return true;
        // A rest shorter than a whole item is ignored, and a missing line, which arrives as an
        // empty text, gives no items and no error.
        if (!closed && (pos + kItemLength > line.size() || count == kIdentificationItems))
            return true;
        // Stands after the test for the closing tag, so a block of exactly 100 items passes and
        // the 101st is the error.
        if (count == kBlockItems) {
            items->error = QStringLiteral("Line %1 holds more items than a block has (%2).")
                               .arg(lineIndex + 1)
                               .arg(kBlockItems);
            return false;
        }
        const QString digits = line.mid(pos + 4, 4);
        quint16 value = 0;
        // Also what stops a data line without a closing tag: past its end the digits are shorter
        // than four characters and are refused.
        if (!ParseHex4(digits, &value)) {
            // No characters left where the value should begin means that the line ran out.
            // Otherwise the digits are there but wrong or incomplete, and the message shows them.
            items->error = closed && pos + 4 >= line.size()
                               ? QStringLiteral("Line %1 ends without the closing tag after its last item.")
                                     .arg(lineIndex + 1)
                               : QStringLiteral("Line %1: the value \"%2\" of %3 is not a hexadecimal number.")
                                     .arg(lineIndex + 1)
                                     .arg(digits, number);
            return false;
        }
        // Both lists grow together, as GetCfgVal pairs number and value by their index.
        items->CFG_CNum << number;
        items->CFG_Val << QString::number(value);
    }
}

// `what` opens the message, as in: The type number "x" is not a whole number. On success `error`
// is left as it was.
bool readIntegerField(const QString &what, const QString &text, qint64 *value, QString *error)
{
    if (CellWholeNumber(text, value))
        return true;
    *error = QStringLiteral("%1 \"%2\" is not a whole number.").arg(what, text);
    return false;
}

} // namespace

quint16 CalcCrc16(quint16 start, const quint8 *data, qsizetype length)
{
    // Built at the first call and kept for all later ones; C++ guarantees that this happens once
    // even with several threads.
    static const std::array<quint16, 256> table = makeCrcTable();
    // Nothing is added or inverted at the end, so the result for one piece can be passed as
    // `start` for the next, and the pieces together give the CRC of the whole.
    quint16 crc = start;
    for (qsizetype i = 0; i < length; ++i)
        crc = static_cast<quint16>(table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

quint16 CalcCrc16(quint16 start, const QByteArray &bytes)
{
    return CalcCrc16(start, reinterpret_cast<const quint8 *>(bytes.constData()), bytes.size());
}

bool Hex16Field(qint64 value, QString *field)
{
    // Accepts the signed and the unsigned 16-bit range together. Both -1 and 65535 become "FFFF",
    // so the digits alone do not tell the sign, and the reader has to take it from the parameter's
    // row. On false `field` is not touched.
    if (value < -32768 || value > 65535)
        return false;
    *field = QString::number(static_cast<quint16>(value & 0xFFFF), 16).toUpper().rightJustified(4, u'0');
    return true;
}

bool ParseHex4(const QString &text, quint16 *value)
{
    // Exactly four digits in either case, without sign, blank or "0x", which Qt's own number
    // parsing would let through. "00fF" gives 255. On false `value` stays as it was.
    if (text.size() != 4)
        return false;
    int v = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int d = -1;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        if (d < 0)
            return false;
        v = v * 16 + d;
    }
    *value = static_cast<quint16>(v);
    return true;
}

bool CellWholeNumber(const QString &text, qint64 *value)
{
    // Two readings in order: ParseRawValue gets the trimmed text, and only if it refuses does
    // parseCellInt get the text as it stands.
    if (ParseRawValue(text.trimmed(), value))
        return true;
    int v = 0;
    if (!parseCellInt(text, &v))
        return false;
    *value = v;
    return true;
}

QString XmlAttributeText(const QString &text)
{
    // The result is pure ASCII, so BuildWriterCfg can turn the whole text into bytes without
    // losing a character.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); continue;
        case u'<': out += QStringLiteral("&lt;"); continue;
        case u'>': out += QStringLiteral("&gt;"); continue;
        case u'"': out += QStringLiteral("&quot;"); continue;
        case u'\'': out += QStringLiteral("&apos;"); continue;
        default: break;
        }
        // Printable ASCII is copied; anything else, control characters included, becomes a numeric
        // reference: a tab is "&#x9;" and "ä" is "&#xE4;".
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        // A character beyond 16 bits takes two QChars and must give one reference: D83D DE00
        // becomes "&#x1F600;". The extra step of `i` passes over the second half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        }
        out += QStringLiteral("&#x") + QString::number(static_cast<uint>(code), 16).toUpper() + u';';
    }
    return out;
}

WriterCfgBuild BuildWriterCfg()
{
    // `ok` stays false until the last line, so each early return is a failure with its reason in
    // `error` and no bytes.
    WriterCfgBuild build;
    TParameters *p = Model.Parameters;
    if (!p) {
        build.error = QStringLiteral("No parameter set is loaded.");
        return build;
    }
    const inverter &inv = Model.CurrentInverter;
    const QString deviceId =
        IniFile(App.TypeInfoIniPath).readString(QStringLiteral("Setup"), QStringLiteral("MLD_ID"), QStringLiteral("-"));

    // The identification line: type, capacity, area code and CPU numbers.
    qint64 t = 0;
    qint64 c = 0;
    qint64 w = 0;
    qint64 cpu = 0;
    if (!readIntegerField(QStringLiteral("The type number"), inv.TypeNo, &t, &build.error))
        return build;
    I_CapaChk(inv.TypeForm, inv.CpuVer);
    // I_CapaForm and I_CapaNo are read as parallel lists, after I_CapaChk has run for this type
    // and CPU version. A capacity that is not listed is no error: `c` stays 0 and the field
    // becomes "0000".
    const qsizetype capaIndex = MainData.I_CapaForm.indexOf(inv.CapaForm);
    if (capaIndex >= 0 &&
        !readIntegerField(QStringLiteral("The capacity number"), MainData.I_CapaNo.value(capaIndex), &c, &build.error))
        return build;
    // The index counts parameters from 0, while the grid row is always the index plus one.
    const int fb72 = FindParameterIndex(QStringLiteral("FB72"));
    if (fb72 < 0 || fb72 > Model.ParaLastIndex) {
        build.error = QStringLiteral("The parameter table has no parameter FB72.");
        return build;
    }
    if (!readIntegerField(QStringLiteral("The value of FB72"), p->UPara.Cells(UP::Value, fb72 + 1), &w, &build.error))
        return build;
    if (!readIntegerField(QStringLiteral("The CPU number"), inv.CpuNo.left(3), &cpu, &build.error))
        return build;
    QString tx;
    QString cx;
    QString wx;
    QString px;
    if (!Hex16Field(t, &tx) || !Hex16Field(c, &cx) || !Hex16Field(w, &wx) || !Hex16Field(cpu, &px)) {
        build.error = QStringLiteral("An identification number does not fit in 16 bits.");
        return build;
    }

    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                      QStringLiteral("<n1:SystemConfigurationFile SystemCfgTransferMode=\"KVQ\">"),
                      QStringLiteral("<SystemConfigurationFilecomment>"),
                      QStringLiteral("Created By QARVELT"),
                      QStringLiteral("</SystemConfigurationFilecomment>"),
                      QStringLiteral("<Device DeviceSlot=\"0\" DeviceID=\"") + XmlAttributeText(deviceId) +
                          QStringLiteral("\">"),
                      QStringLiteral("<DeviceCompatibilityData>"),
                      QStringLiteral("FB07") + tx + QStringLiteral("FB05") + cx + QStringLiteral("FB72") + wx +
                          QStringLiteral("FE08") + px,
                      QStringLiteral("</DeviceCompatibilityData>"),
                      QStringLiteral("<ConfigurationSlot ConfigurationSlotID=\"0\">")};

    const StringGrid &up = p->UPara;
    // The position in this array is also the family number in CfgFileID. The first family has no
    // letter and four digits, the others a letter and three: 105 is "0105", "A105" and "C105".
    const QString families[] = {QString(), QStringLiteral("A"), QStringLiteral("C")};
    for (int f = 0; f < 3; ++f) {
        const QString &letter = families[f];
        for (int hundred = 0; hundred < 10; ++hundred) {
            QString items;
            int count = 0;
            for (int n = hundred * 100; n < hundred * 100 + 100; ++n) {
                const QString comNo = letter.isEmpty() ? QString::number(n).rightJustified(4, u'0')
                                                       : letter + QString::number(n).rightJustified(3, u'0');
                const int index = FindParameterIndex(comNo);
                // Numbers that the drive type does not have leave no gap: each item carries its
                // own number.
                if (index < 0 || index > Model.ParaLastIndex)
                    continue;
                const QString &text = up.Cells(UP::Value, index + 1);
                qint64 value = 0;
                // A cell that is not a whole number stops the whole build, while a value that
                // merely does not fit 16 bits is left out below and reported to the caller.
                if (!readIntegerField(QStringLiteral("The value of ") + comNo, text, &value, &build.error))
                    return build;
                // The file holds 16 bits, read back by the row's sign.
                const std::optional<quint16> word = RowWord16(index, value);
                if (!word) {
                    build.leftOut << comNo + QStringLiteral(" = ") + text;
                    continue;
                }
                QString digits;
                Hex16Field(*word, &digits);
                // The letter case differs by family: 255 is written as "010500ff" without a letter
                // and as "a10500FF" with one. The reading side accepts either case.
                items += letter.isEmpty() ? comNo + digits.toLower() : comNo.toLower() + digits;
                ++count;
            }
            // A hundred without items gets no block, so the block numbers in a file may have gaps.
            if (count == 0)
                continue;
            // The hundred plus one, read as hexadecimal: 1 to 9, then 16.
            const int k = (hundred + 1) < 10 ? hundred + 1 : 16;
            // Each block is four lines: the opening tag, "<Data>", the items with "</Data>"
            // attached, and the closing tag. The reader steps by these four lines and needs the
            // closing tag right behind the last item. DataSize counts characters, so 100 items
            // give 800.
            lines << QStringLiteral("<CfgFile DataSize=\"%1\" CfgFileID=\"0.0.%2.%3\">")
                         .arg(count * kItemLength)
                         .arg(f)
                         .arg(k)
                  << QStringLiteral("<Data>") << items + QStringLiteral("</Data>") << QStringLiteral("</CfgFile>");
        }
    }
    lines << QStringLiteral("</ConfigurationSlot>") << QStringLiteral("</Device>")
          << QStringLiteral("</n1:SystemConfigurationFile>");

    // Every character is ASCII now (the DeviceID is escaped).
    QByteArray bytes = (lines.join(u'\n') + u'\n').toLatin1();
    QString checksum;
    // Covers all bytes up to and including the line break before the checksum comment; the comment
    // itself is not part of the sum.
    Hex16Field(CalcCrc16(0xFFFF, bytes), &checksum);
    bytes += (kChecksumStart + checksum + QStringLiteral("-->\n\r\n")).toLatin1();
    build.bytes = bytes;
    build.ok = true;
    return build;
}

WriterCfgWriteResult SaveWriterCfgXml(const QString &path)
{
    WriterCfgWriteResult result;
    const WriterCfgBuild build = BuildWriterCfg();
    // Copied before the test for failure, so the caller also learns of values left out by then
    // when the build stops later.
    result.leftOut = build.leftOut;
    if (!build.ok) {
        result.error = build.error;
        return result;
    }
    result.ok = writeFileAtomic(path, build.bytes, &result.error);
    // After a success the error text is emptied, whatever the write put there.
    if (result.ok)
        result.error.clear();
    return result;
}

bool WriterCfgChecksumMatches(const QByteArray &bytes)
{
    const QByteArray mark = kChecksumStart.toLatin1();
    // Searches from the end for the last mark that begins a line. One in the middle of a line is
    // passed over and the search goes on before it; a mark at the very start of the data is
    // accepted.
    qsizetype at = bytes.lastIndexOf(mark);
    // The checksum line starts a line.
    while (at > 0 && bytes[at - 1] != '\n')
        at = bytes.lastIndexOf(mark, at - 1);
    if (at < 0)
        return false;
    // Four digits and "-->" make seven bytes. Fewer bytes, as in a file cut off here, or anything
    // else in the place of "-->" counts as no match.
    const QByteArray rest = bytes.mid(at + mark.size(), 7);
    if (rest.size() < 7 || !rest.endsWith("-->"))
        return false;
    quint16 stored = 0;
    if (!ParseHex4(QString::fromLatin1(rest.left(4)), &stored))
        return false;
    // Computed over the bytes in front of the mark, as the builder does. They must be the file's
    // raw bytes: converted line ends would change the sum.
    return CalcCrc16(0xFFFF, reinterpret_cast<const quint8 *>(bytes.constData()), at) == stored;
}

WriterCfgItems ReadWriterCfgItems(const QStringList &lines)
{
    WriterCfgItems items;
    if (!readItems(lines.value(7), false, &items, 7))
        return items;
    // The first block needs a line that is exactly "<Data>". Without one the identification items
    // are returned alone and `error` stays empty.
    qsizetype index = lines.indexOf(QStringLiteral("<Data>"));
    if (index < 0)
        return items;
    for (int blocks = 0; index < lines.size() && lines[index].contains(QLatin1String("<Data>")); ++blocks) {
        // Three families of ten hundreds give at most 30 blocks, so a 31st ends the reading with
        // an error.
        if (blocks == kMaxBlocks) {
            items.error = QStringLiteral("The file holds more data blocks than the layout has (%1).").arg(kMaxBlocks);
            return items;
        }
        // If the file ends right after "<Data>", the item line is empty, and readItems reports the
        // missing closing tag.
        if (!readItems(lines.value(index + 1), true, &items, static_cast<int>(index + 1)))
            return items;
        // From one "<Data>" to the next: items, "</CfgFile>", "<CfgFile ...>", "<Data>". If the
        // line reached is no "<Data>", the blocks are over and the loop ends without an error.
        index += 4;
    }
    return items;
}

QString GetCfgVal(const WriterCfgItems &items, const QString &comNo)
{
    // The first match wins, so when a number occurs twice the later value is never returned.
    for (qsizetype i = 0; i < items.CFG_CNum.size(); ++i)
        if (items.CFG_CNum[i].compare(comNo, Qt::CaseInsensitive) == 0)
            return items.CFG_Val.value(i);
    return kErr;
}

QStringList LoadWriterCfgValues(const WriterCfgItems &items, bool capacity, QStringList *notes)
{
    TParameters *p = Model.Parameters;
    if (!p)
        return {};
    if (notes) {
        QHash<QString, int> count;
        QStringList order;
        for (const QString &number : items.CFG_CNum) {
            // Counted in upper case, so "a105" and "A105" are one number. `order` keeps the
            // sequence of first appearance, which the hash does not.
            const QString upper = number.toUpper();
            if (count[upper]++ == 0)
                order << upper;
        }
        for (const QString &upper : std::as_const(order)) {
            // An unknown number gets this one note however often it occurs; a repetition is
            // reported only for numbers that the drive type has.
            if (FindParameterIndex(upper) < 0)
                *notes << LangText(QStringLiteral("Main"), QStringLiteral("ItemUnknown"),
                                   QStringLiteral("%1: no parameter of this drive type, not read"))
                              .arg(QuotedField(upper));
            else if (count[upper] > 1)
                *notes << LangText(QStringLiteral("Main"), QStringLiteral("ItemRepeated"),
                                   QStringLiteral("%1: given %2 times; the first is taken"))
                              .arg(QuotedField(upper))
                              .arg(count[upper]);
        }
    }
    const StringGrid &pd = p->ParaDat;
    StringGrid &up = p->UPara;

    // One change of values: every row back to its shipment value, then the
    // file's items; the rules of the multi-rating and time unit the file
    // gives apply once and keep the file's own values.
    ParameterChange change;
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        const int row = i + 1;
        int dIndex = 0;
        // A DIndex of 0 means that the table's own default is the shipment value; for any other
        // content GetShipmentValue supplies it.
        const QString shipment = parseCellInt(pd.Cells(PD::DIndex, row), &dIndex) && dIndex == 0
                                     ? pd.Cells(PD::Default, row)
                                     : GetShipmentValue(pd.Cells(PD::ComNo, row));
        double number = 0;
        // A row whose shipment value is not a number keeps its value and its marks, unless the
        // file has an item for it.
        if (!parseCellNumber(shipment, &number))
            continue;
        StoreValue(i, shipment, ValueOrigin::Shipment);
        up.Cells(UP::ChangeIndex, row) = kZero;
        // A value replaced: no longer one that a transfer failed to read.
        up.Cells(UP::CommErrIndex, row) = kZero;
    }

    // Numbers that are not taken from the file when `capacity` is false. Their rows were reset in
    // the loop above, so they end with their shipment values and not with those they had before
    // the call.
    QSet<QString> capacityNumbers;
    if (!capacity)
        for (const QString &no : MainData.CapPara + MainData.CapParaR)
            capacityNumbers.insert(no.toUpper());
    // The multi-rating and time unit are loaded all the same.
    for (const QString &no : CurrentSettingNumbers())
        capacityNumbers.remove(no);
    FileValueCheck check;
    for (const QString &number : items.CFG_CNum) {
        const QString upper = number.toUpper();
        if (capacityNumbers.contains(upper))
            continue;
        const int index = FindParameterIndex(upper);
        qint64 raw = 0;
        // The value is looked up by number instead of being taken from the current item. With A105
        // given as 5 and later as 7, both rounds therefore store 5, as the note about repeated
        // items says. The "Err." text would not parse and the item would be skipped.
        if (index < 0 || !ParseRawValue(GetCfgVal(items, number), &raw))
            continue;
        const int row = index + 1;
        // The file holds a bare 16-bit word, and the row decides on the sign: FFFF arrives as
        // 65535 and becomes -1 in a signed row.
        const qint64 value = RowValueOfWord16(index, static_cast<quint16>(raw));
        check.take(index, QString::number(value));
        StoreValue(index, QString::number(value));
        up.Cells(UP::SelectIndex, row) = kZero;
        up.Cells(UP::BlindIndex, row) = kZero;
        // The snapshot is a separate copy of the blind marks and is cleared together with the grid
        // cell. It may be shorter than the table, hence the size test.
        if (static_cast<size_t>(row) < p->BlindSnapshot.size())
            p->BlindSnapshot[static_cast<size_t>(row)] = kZero;
        UpdateChangedFlag(upper, static_cast<double>(value));
        ClearValueMarks(index);
    }
    change.commit();
    // Comes after the commit, so the collected values are judged when the whole file is in and the
    // rules have been applied. The list it returns is the function's result.
    return check.refuseOutOfRange();
}

} // namespace qvl

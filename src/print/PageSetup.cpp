/*
 * Moves the one global PageSetup between memory and the ini's [Page] section, and holds the lists,
 * checks and conversions that go with it. Loading settles list entries and the font at once, but
 * takes the margins and the cell height over as raw text. The check functions judge such texts and
 * hand back a message number with a possible replacement, changing nothing themselves. The
 * conversion functions turn the texts into numbers later and have to cope with whatever was
 * stored. Paper and font size are stored as list positions, so reordering either list changes what
 * existing ini files mean.
 */
#include "print/PageSetup.h"

#include <cmath>

#include "model/CellNumbers.h"
#include "platform/IniFile.h"
#include "platform/ResetForTests.h"

namespace qvl {

PageSetupState PageSetup;
// Must stay below PageSetup: objects in one source file are constructed in order, so the state
// exists before this one refers to it.
static const ResetForTests pageSetupReset([] { PageSetup.reset(); });

namespace {

const QString kSection = QStringLiteral("Page");

// The stored index of a list entry, or the default when the text is none.
int listIndex(const IniFile &ini, const QString &key, int def)
{
    // The number comes back without a range check; the callers compare it with the length of their
    // own list before using it.
    return ini.readInteger(kSection, key, def);
}

// Ignores case but returns the installed list's own spelling, so a stored "arial" becomes "Arial"
// and then passes checkFont, which compares exactly.
QString findFont(const QStringList &fonts, const QString &name)
{
    if (name.isEmpty())
        return QString();
    for (const QString &f : fonts)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return QString();
}

PageFieldCheck wholeInRange(const QString &text, int low, int high)
{
    int v = 0;
    // Blank text is refused here whatever parseCellInt makes of it.
    if (!parseCellInt(text, &v) || text.trimmed().isEmpty())
        return {67, QString()};
    // A number past a limit is answered with that limit as the replacement: for 10 to 30, "35"
    // gives message 41 and "30".
    if (v < low)
        return {41, QString::number(low)};
    if (v > high)
        return {41, QString::number(high)};
    return {};
}

} // namespace

int PageSetupState::paperCode() const
{
    return paperCodeOfIndex(PaperIndex);
}

const QStringList &paperNames()
{
    static const QStringList names = {QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5"),
                                      QStringLiteral("B4"), QStringLiteral("B5")};
    return names;
}

int paperCodeOfIndex(int index)
{
    // The order follows paperNames(), and paperIndexOfCode has to mirror it: index 4 is "B5", code
    // 13, and 13 leads back to 4. Index -1 gives 9, which leads back to 1, so "none selected" does
    // not survive the round trip.
    static const int codes[] = {8, 9, 11, 12, 13};
    return index >= 0 && index < 5 ? codes[index] : 9;
}

int paperIndexOfCode(int code)
{
    switch (code) {
    case 8: return 0;
    case 11: return 2;
    case 12: return 3;
    case 13: return 4;
    default: return 1;
    }
}

QPageSize pageSizeOfCode(int code)
{
    switch (code) {
    case 8: return QPageSize(QPageSize::A3);
    case 11: return QPageSize(QPageSize::A5);
    case 12: return QPageSize(QPageSize::JisB4);
    case 13: return QPageSize(QPageSize::JisB5);
    default: return QPageSize(QPageSize::A4);
    }
}

const QStringList &fontSizeNames()
{
    static const QStringList names = {QStringLiteral("5"),  QStringLiteral("6"),  QStringLiteral("7"),
                                      QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"),
                                      QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14"),
                                      QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"),
                                      QStringLiteral("22")};
    return names;
}

void LoadPageSetup(const QString &iniPath, const QStringList &fonts, const QString &languageName,
                   const QString &fallbackFont)
{
    const IniFile ini(iniPath);
    // Comment, ClearValue and PrinterName are not touched here and keep their current values.
    PageSetupState &s = PageSetup;
    s.DayPrint = ini.readBool(kSection, QStringLiteral("Item1"), true);
    s.TimePrint = ini.readBool(kSection, QStringLiteral("Item2"), true);
    s.TypeFormPrint = ini.readBool(kSection, QStringLiteral("Item3"), true);
    s.PageNoPrint = ini.readBool(kSection, QStringLiteral("Item4"), true);
    s.CpuPrint = ini.readBool(kSection, QStringLiteral("Item7"), true);
    s.CommentPrint = ini.readBool(kSection, QStringLiteral("Item5"), false);
    s.Portrait = ini.readBool(kSection, QStringLiteral("PSet1"), true);
    s.ValueColor = ini.readInteger(kSection, QStringLiteral("ValCol"), 0);

    // The font is kept by its name; a name that is not installed (or an
    // index written by an older version) gives the default font.
    QString font = findFont(fonts, ini.readString(kSection, QStringLiteral("PSet2")));
    // Each step runs only if the one before found nothing. The name stays empty when the fallback
    // is not installed either, and checkFont then answers 67.
    if (font.isEmpty()) {
        const QString def = languageName == QStringLiteral("Japanese") ? QStringLiteral("ＭＳ ゴシック")
                                                                     : QStringLiteral("Arial");
        font = findFont(fonts, def);
        if (font.isEmpty())
            font = findFont(fonts, fallbackFont);
    }
    s.FontName = font;

    const int paper = listIndex(ini, QStringLiteral("PSet3"), 1);
    // A missing key gives 1, "A4"; a stored number outside the list gives -1, for which
    // paperCode() still returns A4's code.
    s.PaperIndex = paper >= 0 && paper < paperNames().size() ? paper : -1;
    s.TopMarg = ini.readString(kSection, QStringLiteral("PSetT"), QStringLiteral("10"));
    s.BottomMarg = ini.readString(kSection, QStringLiteral("PSetB"), QStringLiteral("10"));
    s.LeftMarg = ini.readString(kSection, QStringLiteral("PSetL"), QStringLiteral("10"));
    s.RightMarg = ini.readString(kSection, QStringLiteral("PSetR"), QStringLiteral("10"));
    s.CellHeight = ini.readString(kSection, QStringLiteral("PSet4"), QStringLiteral("15"));
    const int size = listIndex(ini, QStringLiteral("PSet5"), 3);
    // Position 3 is "8", the same default as in PageSetupState. A position outside the list leaves
    // the size empty.
    s.FontSize = size >= 0 && size < fontSizeNames().size() ? fontSizeNames()[size] : QString();
}

bool SavePageSetup(const QString &iniPath, QString *error)
{
    IniFile ini(iniPath);
    const PageSetupState &s = PageSetup;
    // A typed size that is no list entry is kept as the largest listed size
    // not above it, so that the next start shows a size that passes.
    int sizeIndex = fontSizeNames().indexOf(s.FontSize.trimmed());
    // The list ascends, so the last match is the largest size that fits: "13" ends at position 7,
    // "12". Text that is no number, or is below 5, matches nothing, and the stored -1 loads as an
    // empty size.
    if (sizeIndex < 0) {
        const int typed = wholeNumber(s.FontSize, -1);
        for (int i = 0; i < fontSizeNames().size(); ++i)
            if (fontSizeNames()[i].toInt() <= typed)
                sizeIndex = i;
    }
    // Every key reaches the file in one replacement of it.
    ini.deferWrites();
    ini.writeBool(kSection, QStringLiteral("Item1"), s.DayPrint);
    ini.writeBool(kSection, QStringLiteral("Item2"), s.TimePrint);
    ini.writeBool(kSection, QStringLiteral("Item3"), s.TypeFormPrint);
    ini.writeBool(kSection, QStringLiteral("Item4"), s.PageNoPrint);
    ini.writeBool(kSection, QStringLiteral("Item7"), s.CpuPrint);
    ini.writeBool(kSection, QStringLiteral("Item5"), s.CommentPrint);
    ini.writeInteger(kSection, QStringLiteral("ValCol"), s.ValueColor);
    ini.writeBool(kSection, QStringLiteral("PSet1"), s.Portrait);
    ini.writeString(kSection, QStringLiteral("PSet2"), s.FontName);
    ini.writeInteger(kSection, QStringLiteral("PSet3"), s.PaperIndex);
    ini.writeString(kSection, QStringLiteral("PSetT"), s.TopMarg);
    ini.writeString(kSection, QStringLiteral("PSetB"), s.BottomMarg);
    ini.writeString(kSection, QStringLiteral("PSetL"), s.LeftMarg);
    ini.writeString(kSection, QStringLiteral("PSetR"), s.RightMarg);
    ini.writeString(kSection, QStringLiteral("PSet4"), s.CellHeight);
    ini.writeInteger(kSection, QStringLiteral("PSet5"), sizeIndex);
    // The outcome of the whole save is known only here, since the writes above were deferred.
    const bool ok = ini.commit();
    if (!ok && error)
        *error = ini.lastError();
    return ok;
}

PageFieldCheck checkMargin(const QString &text)
{
    double v = 0;
    if (text.trimmed().isEmpty() || !parseTypedNumber(text, &v))
        return {67, QString()};
    if (v < 0)
        return {41, QStringLiteral("0")};
    if (v > 30)
        return {41, QStringLiteral("30")};
    return {};
}

PageFieldCheck checkCellHeight(const QString &text)
{
    return wholeInRange(text, 10, 30);
}

PageFieldCheck checkFontSize(const QString &text)
{
    return wholeInRange(text, 5, 22);
}

PageFieldCheck checkFont(const QString &text, const QStringList &fonts)
{
    if (text.isEmpty())
        return {67, QString()};
    if (!fonts.contains(text))
        return {18, QString()};
    return {};
}

PageFieldCheck checkPaper(const QString &text)
{
    if (text.isEmpty())
        return {67, QString()};
    if (!paperNames().contains(text))
        return {17, QString()};
    return {};
}

int wholeMillimetres(const QString &text)
{
    double v = 0;
    if (!parseTypedNumber(text, &v))
        return 0;
    // Cuts toward zero instead of rounding: "12.7", which checkMargin accepts, gives 12.
    return static_cast<int>(std::trunc(v));
}

int wholeNumber(const QString &text, int def)
{
    int v = 0;
    return parseCellInt(text, &v) ? v : def;
}

int reportCellHeight(const QString &text)
{
    // A height outside the limits falls back to 15 and is not pulled to the nearest limit: "31"
    // gives 15, not 30.
    return checkCellHeight(text).ok() ? wholeNumber(text, 15) : 15;
}

} // namespace qvl

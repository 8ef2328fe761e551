#pragma once
// The page setup: which header items the parameter report prints, its
// comment, the colour of the set values, paper, orientation, printer,
// margins, cell height, font and font size. The dialog (print/QVL_PrintOp)
// edits this state; the reports and the spreadsheet export read it whenever
// they lay out or print. Kept in the program ini's [Page] section.

#include <QPageSize>
#include <QString>
#include <QStringList>

namespace qvl {

struct PageSetupState {
    bool DayPrint = true;
    bool TimePrint = true;
    bool TypeFormPrint = true;
    bool CpuPrint = true;
    bool PageNoPrint = true;
    bool CommentPrint = false;
    // The open parameter file's comment (at most 90 characters).
    QString Comment;
    // Print empty set values and notes; not stored.
    bool ClearValue = false;
    // Colour of the set values, 0x00BBGGRR.
    int ValueColor = 0;
    bool Portrait = true;
    // Report font; empty when none is chosen.
    QString FontName;
    // Index into paperNames(); -1 when none is selected.
    int PaperIndex = 1;
    QString TopMarg = QStringLiteral("10");
    QString BottomMarg = QStringLiteral("10");
    QString LeftMarg = QStringLiteral("10");
    QString RightMarg = QStringLiteral("10");
    QString CellHeight = QStringLiteral("15");
    QString FontSize = QStringLiteral("8");
    // The printer chosen for this run (not stored); kPdfPrinter prints to a file.
    QString PrinterName;

    // The Windows paper code of the selected paper (9 when none is selected).
    int paperCode() const;
    void reset() { *this = PageSetupState(); }
};

extern PageSetupState PageSetup;

// The maximum length of the comment.
constexpr int kCommentMaxLength = 90;

// The paper list "A3", "A4", "A5", "B4", "B5" and their paper codes.
const QStringList &paperNames();
int paperCodeOfIndex(int index);
// The list entry of a paper code: 8, 11, 12, 13 give A3, A5, B4, B5, any other A4.
int paperIndexOfCode(int code);
// The page size of a paper code; B4 and B5 are the JIS sizes. Unknown codes give A4.
QPageSize pageSizeOfCode(int code);

// The font size list "5" ... "22".
const QStringList &fontSizeNames();

// The printer entry that writes a PDF file.
inline const QString kPdfPrinter = QStringLiteral("Print to PDF");

// Reads [Page] of the ini into PageSetup. `fonts` is the list of installed
// font names; the default font ("Arial", or "ＭＳ ゴシック" for Japanese) is
// chosen when the stored name is missing or not installed, else `fallbackFont`
// when that is installed, else none.
void LoadPageSetup(const QString &iniPath, const QStringList &fonts, const QString &languageName,
                   const QString &fallbackFont);
// Writes every key of [Page], in the fixed order. False when the ini cannot be written.
bool SavePageSetup(const QString &iniPath, QString *error = nullptr);

// The outcome of a field check: the message to show (-1 none) and the text
// the field takes (empty: it keeps its text).
struct PageFieldCheck {
    int message = -1;
    QString replacement;
    bool ok() const { return message < 0; }
};

// Margins: millimetres 0 to 30, fractions allowed (67 not a number, 41 out of range).
PageFieldCheck checkMargin(const QString &text);
// Cell height: whole number 10 to 30.
PageFieldCheck checkCellHeight(const QString &text);
// Font size: whole number 5 to 22 (sizes outside the list pass).
PageFieldCheck checkFontSize(const QString &text);
// Font: one of the installed fonts (67 empty, 18 not listed).
PageFieldCheck checkFont(const QString &text, const QStringList &fonts);
// Paper: a list entry (67 nothing selected, 17 not listed).
PageFieldCheck checkPaper(const QString &text);

// A margin text as a whole number of millimetres (the fraction dropped); 0
// for a text that is not a number.
int wholeMillimetres(const QString &text);
// A whole-number text of a field; `def` when it is not one.
int wholeNumber(const QString &text, int def);
// The cell height the reports draw with: the stored one when page setup
// would accept it, else the default 15 (a hand-edited ini may hold anything).
int reportCellHeight(const QString &text);

} // namespace qvl

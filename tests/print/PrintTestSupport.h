#pragma once
// A hand-made parameter set for the printing tests, and the text of a PDF
// file as pdftotext reads it.

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <QString>
#include <QStringList>

#include "../model/TypeTestSupport.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "support/ScriptedMessageService.h"

namespace qvl::test {

// A program folder with the English texts and a type "KX120" (V101, -0.4)
// whose table has `rows` parameters "0000", "0001", ...: parameter i has the
// value i x 10 with divisor 10, every third one changed.
class PrintFolder {
public:
    explicit PrintFolder(int rows = 0)
    {
        m.writeType(QStringLiteral("KX120_V101"), QStringLiteral("KX120(V101)"));
        m.write(QStringLiteral("QARVELT.ini"), QStringList{QStringLiteral("[Options]"), QStringLiteral("DF=\\dat")});
        m.select(QStringLiteral("KX120_V101"), QStringLiteral("KX120"), QStringLiteral("V101"),
                 QStringLiteral("-0.4"));
        MainData.reset();
        I_TypeFormSet();
        setRows(rows);
    }

    void setRows(int rows)
    {
        TParameters *p = Model.Parameters;
        p->ParaDat.setRow(0, ParaDatHeadings);
        p->UPara.setRow(0, UParaHeadings);
        for (int i = 0; i < rows; ++i) {
            const QString c = QStringLiteral("%1").arg(i, 4, 16, QChar(u'0')).toUpper();
            const QString v = QString::number(i * 10);
            p->ParaDat.setRow(i + 1, {c, QStringLiteral("0"), v, QStringLiteral("Name ") + c,
                                      QStringLiteral("Title ") + c, QStringLiteral("Hz"), QStringLiteral("2"),
                                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("60000"),
                                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("#.#"),
                                      QStringLiteral("10"), QStringLiteral("EEP"), QStringLiteral("0"),
                                      QStringLiteral("1"), QString()});
            p->UPara.setRow(i + 1, {v, QStringLiteral("60000"), QStringLiteral("0"),
                                    i % 3 == 0 ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("0"),
                                    QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
                                    QStringLiteral("0"), QStringLiteral("0")});
        }
        Model.ParaLastIndex = rows - 1;
        Model.DispLastIndex = rows - 1;
        RebuildComNoList();
    }

    QString path(const QString &relative) const { return m.path(relative); }
    ModelFolder m;
};

// The text of a PDF file, pages separated by form feeds; empty when
// pdftotext cannot read it.
inline QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A member of a workbook (an ".xlsx" is a zip archive); empty when it
// cannot be read.
inline QString xlsxMember(const QString &path, const QString &name)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, name});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString xmlText(QString s)
{
    return s.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// The strings of a workbook's shared-string table, in order.
inline QStringList xlsxSharedStrings(const QString &path)
{
    QStringList list;
    static const QRegularExpression si(QStringLiteral("<si><t(?: [^>]*)?>(.*?)</t></si>"));
    auto it = si.globalMatch(xlsxMember(path, QStringLiteral("xl/sharedStrings.xml")));
    while (it.hasNext())
        list.append(xmlText(it.next().captured(1)));
    return list;
}

// The rows of a workbook's first sheet as the cells' texts (a shared string,
// or a number as written), by row number from 1; a column a row leaves out
// is an empty text.
inline QMap<int, QStringList> xlsxRows(const QString &path)
{
    const QStringList strings = xlsxSharedStrings(path);
    const QString sheet = xlsxMember(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    static const QRegularExpression cell(
        QStringLiteral("<c r=\"([A-Z]+)(\\d+)\"([^>]*?)(?:/>|>(.*?)</c>)"));
    static const QRegularExpression value(QStringLiteral("<v>(.*?)</v>"));
    QMap<int, QStringList> rows;
    for (auto it = cell.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        int column = 0;
        for (QChar ch : m.captured(1))
            column = column * 26 + (ch.unicode() - u'A' + 1);
        QString text = value.match(m.captured(4)).captured(1);
        if (m.captured(3).contains(QLatin1String("t=\"s\"")))
            text = strings.value(text.toInt());
        QStringList &row = rows[m.captured(2).toInt()];
        while (row.size() < column)
            row.append(QString());
        row[column - 1] = xmlText(text);
    }
    return rows;
}

// The pages of a pdftotext text.
inline QStringList pdfPages(const QString &text)
{
    QStringList pages = text.split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A word of a PDF page as pdftotext places it, in points from the page's
// top-left corner.
struct PdfWord {
    int page = 0;
    QString text;
    QRectF box;
};

// Every word of a PDF file; empty when pdftotext cannot read it.
inline QList<PdfWord> pdfWords(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression token(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    int page = -1;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        words.append({page, text, QRectF(x0, y0, m.captured(3).toDouble() - x0, m.captured(4).toDouble() - y0)});
    }
    return words;
}

// The pairs of words of one page whose boxes overlap by more than `slack`
// points either way: text written over text.
inline QStringList overprintedWords(const QList<PdfWord> &words, double slack = 0.3)
{
    QStringList clashes;
    for (qsizetype i = 0; i < words.size(); ++i)
        for (qsizetype j = i + 1; j < words.size(); ++j) {
            if (words[i].page != words[j].page)
                continue;
            const QRectF a = words[i].box.adjusted(slack, slack, -slack, -slack);
            if (a.intersects(words[j].box.adjusted(slack, slack, -slack, -slack)))
                clashes << words[i].text + QStringLiteral(" / ") + words[j].text;
        }
    return clashes;
}

// The words of a PDF file that reach past `right` points from the page's
// left edge (the right margin's line), each with where it ends.
inline QStringList wordsPast(const QList<PdfWord> &words, double right, double slack = 0.5)
{
    QStringList past;
    for (const PdfWord &w : words)
        if (w.box.right() > right + slack)
            past << QStringLiteral("%1 (to %2 pt of %3)").arg(w.text).arg(w.box.right()).arg(right);
    return past;
}

// The words of the first page, joined without blanks (a text broken over
// lines reads whole again), ligatures the font set ("fi") as letters.
inline QString firstPageLetters(const QList<PdfWord> &words)
{
    QString all;
    for (const PdfWord &w : words)
        if (w.page == 0)
            all += w.text;
    return all.normalized(QString::NormalizationForm_KC);
}

// How a typed zoom is finished: Enter, or leaving the box for another control.
enum class ZoomFinish { Enter, Leave };

// Types `text` into an emptied box of a shown window key by key, as the
// user types (the window active, the box holding the focus), then finishes it.
inline void typeZoom(QComboBox *box, const QString &text, ZoomFinish finish)
{
    QWidget *window = box->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        ADD_FAILURE() << "the window did not become active";
    box->setFocus();
    box->lineEdit()->clear();
    QTest::keyClicks(box, text);
    if (finish == ZoomFinish::Enter) {
        QTest::keyClick(box, Qt::Key_Return);
    } else {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &out);
    }
}

// The zoom cases both print windows share: what is typed and how it is
// finished, the box's text and the preview's zoom afterwards, and whether
// the bound came with message 41.
struct ZoomCase {
    const char *typed;
    ZoomFinish finish;
    const char *after;
    double zoom;
    bool refused;
};
inline const ZoomCase kZoomCases[] = {
    {"15", ZoomFinish::Enter, "15", 0.15, false},  {"1", ZoomFinish::Enter, "2", 0.02, true},
    {"7", ZoomFinish::Leave, "7", 0.07, false},    {"1", ZoomFinish::Leave, "2", 0.02, true},
    {"20", ZoomFinish::Enter, "20", 0.2, false},   {"0", ZoomFinish::Leave, "2", 0.02, true},
};

// Types each of kZoomCases into a print window's zoom box and checks the
// box, the preview's zoom, the message and the window's ZoomInvalid.
template <typename PrintWindow>
void expectZoomCases(PrintWindow &w, ScriptedMessageService &boxes)
{
    for (const ZoomCase &c : kZoomCases) {
        SCOPED_TRACE(std::string(c.typed) + (c.finish == ZoomFinish::Enter ? " Enter" : " leave"));
        boxes.clear();
        typeZoom(w.ComboBox1, QString::fromLatin1(c.typed), c.finish);
        EXPECT_EQ(w.ComboBox1->currentText(), QString::fromLatin1(c.after));
        EXPECT_NEAR(w.QRPreview1->zoomFactor(), c.zoom, 1e-9);
        EXPECT_EQ(boxes.texts(), c.refused ? QStringList{Msg(41)} : QStringList{});
        EXPECT_EQ(w.ZoomInvalid, c.refused);
    }
}

// While a zoom is typed, before Enter or leaving the box, the preview takes
// each zoom in range as it appears and keeps its zoom for any other: "1" on
// the way to "150" is not shown, "0" gives no zero zoom, a fourth digit
// cannot be typed. Nothing is reported until the box is left.
template <typename PrintWindow>
void expectZoomWhileTyping(PrintWindow &w, ScriptedMessageService &boxes)
{
    typeZoom(w.ComboBox1, QStringLiteral("50"), ZoomFinish::Enter);
    ASSERT_NEAR(w.QRPreview1->zoomFactor(), 0.5, 1e-9);
    boxes.clear();
    w.ComboBox1->lineEdit()->clear();
    const struct {
        char key;
        const char *text; // the box's afterwards
        double zoom;      // the preview's afterwards
    } keys[] = {{'1', "1", 0.5}, {'5', "15", 0.15}, {'0', "150", 1.5}, {'7', "150", 1.5}};
    for (const auto &k : keys) {
        SCOPED_TRACE(std::string("typed ") + k.key);
        QTest::keyClick(w.ComboBox1, k.key);
        EXPECT_EQ(w.ComboBox1->currentText(), QString::fromLatin1(k.text));
        EXPECT_NEAR(w.QRPreview1->zoomFactor(), k.zoom, 1e-9);
    }
    w.ComboBox1->lineEdit()->clear();
    QTest::keyClick(w.ComboBox1, '0');
    EXPECT_NEAR(w.QRPreview1->zoomFactor(), 1.5, 1e-9);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(w.ZoomInvalid);
}

// A print window taken down as at the program's end (hidden, then deleted
// once the loop has ended, before the window system's word that it lost
// the focus has come) while its zoom box holds the focus and a zoom out of
// range that nobody has left the box with yet: the box's leaving is no
// check then, nothing is asked and nothing of the window is used once its
// children go.
template <typename PrintWindow>
void expectTakenDownWithoutACheck(PrintWindow *w, ScriptedMessageService &boxes)
{
    w->hide();
    // Offscreen the window loses the focus with its hiding at once; the
    // window system's word comes later, and may never come.
    QApplication::setActiveWindow(w);
    // (Leaving a field of the window may check it and give the focus on.)
    for (int k = 0; k < 3 && QApplication::focusWidget() != w->ComboBox1; ++k)
        w->ComboBox1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w->ComboBox1);
    w->ComboBox1->lineEdit()->clear();
    QTest::keyClicks(w->ComboBox1, QStringLiteral("1"));
    boxes.clear();
    delete w;
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

// The words of a printed report, checked as a reader would look at the
// page: no word written over another, none below `pageBottom` (report
// units from the paper's top), and each word of the `rows` rows from
// `rowsTop` (report units from the paper's top, `rowHeight` each) between
// its row's lines. Returns the words' texts.
inline QStringList checkedReportWords(const QString &pdf, double rowsTop, double rowHeight, int rows,
                                      double pageBottom)
{
    const QList<PdfWord> words = pdfWords(pdf);
    EXPECT_FALSE(words.isEmpty());
    EXPECT_EQ(overprintedWords(words), QStringList());
    constexpr double kPointsPerUnit = 0.75;
    QStringList texts;
    for (const PdfWord &w : words) {
        texts << w.text;
        EXPECT_LE(w.box.bottom() / kPointsPerUnit, pageBottom + 0.4) << w.text.toStdString();
        const double mid = w.box.center().y() / kPointsPerUnit;
        if (mid < rowsTop || mid > rowsTop + rows * rowHeight)
            continue;
        const double rowTop = rowsTop + std::floor((mid - rowsTop) / rowHeight) * rowHeight;
        EXPECT_GE(w.box.top() / kPointsPerUnit, rowTop - 0.4) << w.text.toStdString();
        EXPECT_LE(w.box.bottom() / kPointsPerUnit, rowTop + rowHeight + 0.4) << w.text.toStdString();
    }
    return texts;
}

} // namespace qvl::test

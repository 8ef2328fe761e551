/*
 * Prints a plain text on a paged device: the page setup becomes the device's page layout, then a
 * QTextDocument breaks the text into pages.
 */
#include "print/TextReport.h"

#include <QFontDatabase>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QTextDocument>
#include <QTextOption>

#include "print/PageSetup.h"

namespace qvl {

void PaintPlainText(QPagedPaintDevice &device, const QString &text, const PageSetupState &setup)
{
    const QMarginsF margins(wholeMillimetres(setup.LeftMarg), wholeMillimetres(setup.TopMarg),
                            wholeMillimetres(setup.RightMarg), wholeMillimetres(setup.BottomMarg));
    QPageLayout layout(pageSizeOfCode(setup.paperCode()),
                       setup.Portrait ? QPageLayout::Portrait : QPageLayout::Landscape, margins,
                       QPageLayout::Millimeter);
    if (!device.setPageLayout(layout)) {
        // The device keeps margins of its own; the page and orientation still apply.
        device.setPageSize(layout.pageSize());
        device.setPageOrientation(layout.orientation());
    }
    QTextDocument doc;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    doc.setDefaultFont(font);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    // Without wrapping, a long line is not continued on a second printed line, so columns lined up
    // by spaces stay lined up.
    doc.setDefaultTextOption(option);
    doc.setPlainText(text);
    // The document has no page size of its own and is divided by the device's page, so the layout
    // has to be set before this call.
    doc.print(&device);
}

} // namespace qvl

#include "print/PreviewParts.h"

#include <QComboBox>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "model/Datas.h"
#include "platform/MessageService.h"

namespace qvl {

QPrintPreviewWidget *MakeReportPreview(QWidget *window, std::unique_ptr<QPrinter> *printer)
{
    *printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    (*printer)->setOutputFormat(QPrinter::PdfFormat);
    auto *preview = new QPrintPreviewWidget(printer->get(), window);
    preview->setObjectName(QStringLiteral("QRPreview1"));
    preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    return preview;
}

QComboBox *MakeZoomBox(QWidget *window)
{
    auto *box = new QComboBox(window);
    box->setObjectName(QStringLiteral("ComboBox1"));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems({QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("75"), QStringLiteral("100"),
                   QStringLiteral("150"), QStringLiteral("200")});
    box->setFixedWidth(57);
    return box;
}

QLabel *MakePrintingLabel(QWidget *window, const char *name)
{
    auto *label = new QLabel(QStringLiteral("Printing..."), window);
    label->setObjectName(QString::fromLatin1(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->hide();
    return label;
}

void ShowPrintWindowError(const QString &text)
{
    showMessage(text, Model.MsgBoxCaption, MsgIcon::Error, MsgButtons::Ok, Placement::mainWindow());
}

} // namespace qvl

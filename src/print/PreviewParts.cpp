#include "print/PreviewParts.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "model/CellNumbers.h"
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

QComboBox *MakeZoomBox(QWidget *window, std::function<void()> apply)
{
    auto *box = new QComboBox(window);
    box->setObjectName(QStringLiteral("ComboBox1"));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems({QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("75"), QStringLiteral("100"),
                   QStringLiteral("150"), QStringLiteral("200")});
    box->setFixedWidth(57);
    // The list offers steps; a typed zoom is taken as typed.
    box->setCompleter(nullptr);
    box->lineEdit()->setMaxLength(3);
    // Typed text only (not the box's own changes, such as the bound put
    // back after a refusal) and a picked step.
    QObject::connect(box, &QComboBox::textActivated, window, [apply] { apply(); });
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, window, [apply] { apply(); });
    return box;
}

namespace {

bool zoomInRange(int percent)
{
    return percent >= 2 && percent <= 999;
}

} // namespace

int ZoomBoxPercent(const QComboBox *box, int fallback)
{
    int v = 0;
    return parseCellInt(box->currentText(), &v) ? v : fallback;
}

void ApplyZoomBox(const QComboBox *box, QPrintPreviewWidget *preview, int fallback)
{
    const int v = ZoomBoxPercent(box, fallback);
    if (!zoomInRange(v))
        return;
    const int page = preview->currentPage();
    preview->setZoomFactor(v * 0.01);
    preview->setCurrentPage(page);
}

bool CheckZoomBox(QComboBox *box, QPrintPreviewWidget *preview, int fallback, bool *checking)
{
    const int v = ZoomBoxPercent(box, fallback);
    const bool taken = zoomInRange(v);
    if (!taken) {
        *checking = true;
        ShowPrintWindowError(Msg(41));
        box->setEditText(v < 2 ? QStringLiteral("2") : QStringLiteral("999"));
        if (box->window()->isVisible())
            box->setFocus();
        *checking = false;
    }
    ApplyZoomBox(box, preview, fallback);
    return taken;
}

namespace {

class ZoomBoxWatch : public QObject {
public:
    ZoomBoxWatch(QComboBox *box, std::function<void()> check) : QObject(box), m_box(box), m_check(std::move(check)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // A window that is hidden or being taken down is no longer left for
        // another of its controls: its focus goes with it, and its members
        // (the preview) may be gone already.
        if (!m_box->window()->isVisible())
            return false;
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_check();
                return true;
            }
        } else if (e->type() == QEvent::FocusOut && watched == m_box) {
            // The box's own list and other windows take the focus without
            // the box being left.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                m_check();
        }
        return false;
    }

private:
    QComboBox *m_box;
    std::function<void()> m_check;
};

} // namespace

void WatchZoomBox(QComboBox *box, std::function<void()> check)
{
    // Keys reach the box, which hands them to its line edit, or the line
    // edit itself; the focus belongs to the box.
    auto *watch = new ZoomBoxWatch(box, std::move(check));
    box->installEventFilter(watch);
    if (box->lineEdit())
        box->lineEdit()->installEventFilter(watch);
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

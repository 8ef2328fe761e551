#pragma once
// The parts the two print windows share: the page preview, the zoom box,
// the "Printing..." label and their error box.
#include <memory>

class QComboBox;
class QString;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QWidget;

namespace qvl {

// A one-page preview at a custom zoom, drawn on `*printer`, which is made
// here and kept by the window (screen resolution, PDF output, so that the
// preview needs no printer).
QPrintPreviewWidget *MakeReportPreview(QWidget *window, std::unique_ptr<QPrinter> *printer);

// The editable zoom box, in percent, with the usual steps from 25 to 200.
QComboBox *MakeZoomBox(QWidget *window);

// The bold label shown while a print runs; hidden until then.
QLabel *MakePrintingLabel(QWidget *window, const char *name);

// An error box of a print window (the program's caption, OK).
void ShowPrintWindowError(const QString &text);

} // namespace qvl

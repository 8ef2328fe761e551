#pragma once
// The parts the two print windows share: the page preview, the zoom box,
// the "Printing..." label and their error box.
#include <functional>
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
// It completes nothing from its list: "1" stays 1, not 100.
QComboBox *MakeZoomBox(QWidget *window);

// Runs `check` when Enter is pressed in the zoom box (the key goes no
// further) and when the focus leaves it for another control of its window;
// not when a popup or another window takes the focus.
void WatchZoomBox(QComboBox *box, std::function<void()> check);

// The bold label shown while a print runs; hidden until then.
QLabel *MakePrintingLabel(QWidget *window, const char *name);

// An error box of a print window (the program's caption, OK).
void ShowPrintWindowError(const QString &text);

} // namespace qvl

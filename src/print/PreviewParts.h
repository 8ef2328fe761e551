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

// The editable zoom box, in percent, with the usual steps from 25 to 200
// and room for three digits. It completes nothing from its list: "1" stays
// 1, not 100. The preview follows a zoom picked or typed (`apply`).
QComboBox *MakeZoomBox(QWidget *window, std::function<void()> apply);

// The zoom the box holds, in percent; `fallback` when it holds no number.
int ZoomBoxPercent(const QComboBox *box, int fallback);

// Gives the preview the box's zoom when it is one the box takes (2 to
// 999 %): a zoom still being typed ("1" on the way to "150") or out of range
// waits for the check on leaving the box. Keeps the page shown.
void ApplyZoomBox(const QComboBox *box, QPrintPreviewWidget *preview, int fallback);

// The check on leaving the zoom box: a zoom out of range is reported
// (message 41), the box takes the nearer bound and the focus again. The
// preview then takes the box's zoom. False when the zoom was refused;
// `*checking` is set while the message shows.
bool CheckZoomBox(QComboBox *box, QPrintPreviewWidget *preview, int fallback, bool *checking);

// Runs `check` when Enter is pressed in the zoom box (the key goes no
// further) and when the focus leaves it for another control of its window;
// not when a popup or another window takes the focus, nor once the window
// is hidden or being taken down.
void WatchZoomBox(QComboBox *box, std::function<void()> check);

// The bold label shown while a print runs; hidden until then.
QLabel *MakePrintingLabel(QWidget *window, const char *name);

// An error box of a print window (the program's caption, OK).
void ShowPrintWindowError(const QString &text);

} // namespace qvl

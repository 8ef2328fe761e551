#pragma once
// A plain text report (the communication result window's lines) on a paged
// device, in a fixed-pitch font, on the page setup's paper, orientation and
// margins, one text line per printed line, broken into pages.

#include <QString>

class QPagedPaintDevice;

namespace qvl {

struct PageSetupState;

// An empty text gives one empty page.
void PaintPlainText(QPagedPaintDevice &device, const QString &text, const PageSetupState &setup);

} // namespace qvl

#pragma once
// The layout check of a window as it stands on the screen: a visible control
// that partly covers a sibling or sticks out of its parent, and a caption
// (label, button, check box, radio button, group box title) that its control
// cannot show whole at the font it is drawn in.

#include <QStringList>

class QWidget;

namespace qvl::test {

// The faults of `window` and of every control in it, one line each, naming
// the window, the controls and what is cut or covered.
QStringList layoutFaults(const QWidget *window);

} // namespace qvl::test

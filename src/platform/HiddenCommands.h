#pragma once
// A window that is hidden between its uses, not closed, keeps its buttons,
// and an assistive tool (a screen reader, an automation tool) can still
// press a button of a hidden window. Such a window's commands are off from
// its hiding on; when it shows again they come back as it left them, before
// its own showing sets them further.

#include <QList>

class QAbstractButton;
class QWidget;

namespace qvl {

void offWhileHidden(QWidget &window, const QList<QAbstractButton *> &commands);

} // namespace qvl

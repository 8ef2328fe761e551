#pragma once
// What a window shows, as text for a test's failure message: its class and
// title, and what a user reads in it. A file dialog: its folder, its name
// field, its file type and what it would return; a box: its text and
// buttons; any other window: the texts of its visible labels, fields, lists
// and buttons.

#include <QString>

class QWidget;

namespace qvl::test {

QString windowReport(const QWidget *window);
// Every visible top-level window, one line each, the active modal one marked.
QString openWindowsReport();

} // namespace qvl::test

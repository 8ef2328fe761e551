#pragma once
// What the parameter table shows has changed: its values, its rows, its view
// filters, the drive setting in its caption or the access level it shows
// them at. The table sends the notice after each refresh of its grid, so
// that a window showing the same set in another form (the print preview)
// can follow it without knowing the table.

#include <QObject>

namespace qvl {

class ShownSetNotice final : public QObject {
    Q_OBJECT

public:
    static ShownSetNotice &instance();
    void send() { Q_EMIT shownSetChanged(); }

Q_SIGNALS:
    void shownSetChanged();

private:
    ShownSetNotice() = default;
};

} // namespace qvl

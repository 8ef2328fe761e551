/*
 * Fills the parameter tables with one row, opens the view on them and checks contents, column
 * widths and the close callback. The same checks run with refresh before and after show, because
 * the viewport has its final width only once the window is laid out.
 */
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

#include "state/AppState.h"
#include "model/Datas.h"
#include "app/ParametersView.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// The columns share the width of their table whether the view is filled
// before its first show (as the option opens it) or after, and again after
// the user resizes it.
TEST(ParametersView, ShowsTheTablesAndSpreadsTheWidthOverTheColumns)
{
    test::ProgramFolder folder;
    setLanguage("English");
    TParameters *p = NewParameters();
    p->FormCreate();
    // Row 0 supplies the view's headers, so grid row 1 appears as model row 0.
    p->ParaDat.setRow(0, ParaDatHeadings);
    p->ParaDat.setRow(1, {"0000", "0", "0", "F000", "Operation frequency"});
    p->ParaDat.setRowCount(2);

    for (const bool filledFirst : {false, true}) {
        SCOPED_TRACE(filledFirst ? "filled before the show" : "filled after the show");
        TParametersView view;
        bool closed = false;
        view.onClosed = [&] { closed = true; };
        view.resize(900, 500);
        if (filledFirst)
            view.refresh();
        view.show();
        if (!filledFirst)
            view.refresh();
        // Delivers the pending layout and resize events; the widths are not settled before.
        QApplication::processEvents();

        EXPECT_EQ(view.ParaDat->model()->headerData(18, Qt::Horizontal).toString(), "No");
        EXPECT_EQ(view.ParaDat->model()->index(0, 4).data().toString(), "Operation frequency");
        EXPECT_EQ(view.Messages->count(), p->Messages.size());
        // Whole-number division: a viewport of 860 gives 19 columns of 45 and leaves 5 pixels
        // over.
        const auto spread = [&view] {
            const int width = view.ParaDat->viewport()->width();
            for (int c = 0; c < 19; ++c)
                EXPECT_EQ(view.ParaDat->columnWidth(c), width / 19) << c;
            const int uWidth = view.UPara->viewport()->width();
            EXPECT_EQ(view.UPara->columnWidth(10), uWidth / 11);
        };
        spread();
        view.resize(1300, 600);
        QApplication::processEvents();
        spread();

        view.close();
        // No events are processed in between, so the callback must run within close itself.
        EXPECT_TRUE(closed);
    }
}

} // namespace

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

TEST(ParametersView, ShowsTheTablesAndSpreadsTheWidthOverTheColumns)
{
    test::ProgramFolder folder;
    setLanguage("English");
    TParameters *p = NewParameters();
    p->FormCreate();
    p->ParaDat.setRow(0, ParaDatHeadings);
    p->ParaDat.setRow(1, {"0000", "0", "0", "F000", "Operation frequency"});
    p->ParaDat.setRowCount(2);

    TParametersView view;
    bool closed = false;
    view.onClosed = [&] { closed = true; };
    view.resize(900, 500);
    view.show();
    view.refresh();
    QApplication::processEvents();

    EXPECT_EQ(view.ParaDat->model()->headerData(18, Qt::Horizontal).toString(), "No");
    EXPECT_EQ(view.ParaDat->model()->index(0, 4).data().toString(), "Operation frequency");
    EXPECT_EQ(view.Messages->count(), p->Messages.size());
    const int width = view.ParaDat->viewport()->width();
    for (int c = 0; c < 19; ++c)
        EXPECT_EQ(view.ParaDat->columnWidth(c), width / 19) << c;
    const int uWidth = view.UPara->viewport()->width();
    EXPECT_EQ(view.UPara->columnWidth(10), uWidth / 11);

    view.close();
    EXPECT_TRUE(closed);
}

} // namespace

#include "print/ReportLayout.h"

#include <QPageSize>
#include <cmath>

#include "print/PageSetup.h"
#include "print/ParameterReport.h"

namespace qvl {

namespace {

constexpr double kLineFactors[8] = {0.078, 0.156, 0.4958, 0.585, 0.6741, 0.7632, 0.8524, 0.9304};

ReportBox centred(int centre, double width)
{
    return {centre - width * 0.5, width};
}

} // namespace

int ReportLayout::pageCount(int rows) const
{
    if (rows <= 0)
        return 1;
    return (rows + rowsPerPage - 1) / rowsPerPage;
}

ReportLayout LayoutParameterReport(const PageSetupState &setup, bool shipment, const QStringList &captions,
                                   const TextMeasure &measure)
{
    ReportLayout l;
    l.paperCode = setup.paperCode();
    l.portrait = setup.Portrait;
    QSizeF mm = pageSizeOfCode(l.paperCode).size(QPageSize::Millimeter);
    if (!l.portrait)
        mm.transpose();
    l.paperMm = mm;
    l.marginTop = wholeMillimetres(setup.TopMarg);
    l.marginBottom = wholeMillimetres(setup.BottomMarg);
    l.marginLeft = wholeMillimetres(setup.LeftMarg);
    l.marginRight = wholeMillimetres(setup.RightMarg);
    l.cellHeight = reportCellHeight(setup.CellHeight);
    l.fontSize = wholeNumber(setup.FontSize, 8);
    l.shipment = shipment;

    const double w = std::trunc((mm.width() - (l.marginLeft + l.marginRight)) * kUnitsPerMm);
    l.width = static_cast<int>(w);
    l.height = static_cast<int>(std::trunc((mm.height() - (l.marginTop + l.marginBottom)) * kUnitsPerMm));

    l.lines[0] = 0;
    l.x[0] = 0;
    for (int k = 0; k < 8; ++k) {
        l.lines[static_cast<size_t>(k + 1)] = w * kLineFactors[k];
        l.x[static_cast<size_t>(k + 1)] = static_cast<int>(std::trunc(w * kLineFactors[k]));
    }
    l.lines[9] = w;
    l.x[9] = l.width;
    const auto &x = l.x;
    const int wi = l.width;

    l.headerLeft = w * 0.0111;
    l.dateLeft = w * 0.86;
    l.timeLeft = w * 0.96;
    l.pageNoLeft = w * 0.454;

    auto text = [&](int col) { return col < captions.size() ? captions[col] : QString(); };
    auto cap = [&](int col, int centre) {
        l.captionCentre[static_cast<size_t>(col)] = centre;
        l.caption[static_cast<size_t>(col)] = centred(centre, measure(text(col), col == RepCol::Value));
    };
    auto dat = [&](int col, int centre, const QString &sample) {
        l.dataCentre[static_cast<size_t>(col)] = centre;
        l.data[static_cast<size_t>(col)] =
            centred(centre, sample.isEmpty() ? 0.0 : measure(sample, col == RepCol::Value));
    };
    const QString valueSample = QStringLiteral("00000.00");

    cap(RepCol::Title, x[1] / 2);
    cap(RepCol::ComNo, (x[2] + x[1]) / 2);
    cap(RepCol::Shipment, (x[5] + x[4] + 2) / 2);
    cap(RepCol::Low, (x[6] + x[5]) / 2);
    cap(RepCol::High, (x[7] + x[6]) / 2);
    cap(RepCol::Unit, (x[8] + x[7]) / 2);
    cap(RepCol::Notes, (wi + x[8]) / 2);
    dat(RepCol::Title, (x[1] - 1) / 2, QString());
    dat(RepCol::ComNo, (x[2] + x[1]) / 2, QString());
    dat(RepCol::Shipment, (x[5] + x[4]) / 2, valueSample);
    dat(RepCol::Low, (x[6] + x[5]) / 2, valueSample);
    dat(RepCol::High, (x[7] + x[6]) / 2, valueSample);
    dat(RepCol::Unit, (x[8] + x[7]) / 2, QStringLiteral("0000000"));
    dat(RepCol::Notes, (wi + x[8]) / 2, QString());

    const double nameLeft = x[2] + 5;
    if (shipment) {
        l.data[RepCol::Name] = {nameLeft, (x[3] - 5) - nameLeft};
        cap(RepCol::Name, (x[3] + x[2]) / 2);
        cap(RepCol::Value, (x[4] + x[3]) / 2);
        dat(RepCol::Value, (x[4] + x[3]) / 2, valueSample);
    } else {
        l.data[RepCol::Name] = {nameLeft, (x[4] - 5) - nameLeft};
        cap(RepCol::Name, (x[4] + x[2]) / 2);
        cap(RepCol::Value, (x[5] + x[4] + 2) / 2);
        dat(RepCol::Value, (x[5] + x[4]) / 2, valueSample);
    }
    l.dataCentre[RepCol::Name] = static_cast<int>(nameLeft);

    const int h = l.cellHeight;
    l.rowsPerPage = qMax(1, (l.height - h - (h + 3) - 30) / h);
    return l;
}

} // namespace qvl

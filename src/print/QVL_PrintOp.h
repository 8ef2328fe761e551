#pragma once
// The page setup dialog "Page Setup" (PrintSetWindow): the printed header
// items, the comment, the set-value colour, paper, orientation, printer,
// margins, cell height, font and font size of the reports. It edits the
// page setup state (print/PageSetup.h), which the reports read at any time;
// it loads [Page] when it is made and writes it at every close. It has no
// OK or Cancel: its close box closes it once every field passes its check.

#include <QDialog>
#include <QRect>
#include <QStringList>
#include <functional>

#include "print/PageSetup.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qvl {

// The paper sketch: the paper and its four margin lines, one pixel to the millimetre.
class PaperSketch : public QWidget {
public:
    enum Side { Top, Bottom, Left, Right };
    PaperSketch(int width, int height, QWidget *parent);
    // The paper rectangle inside the widget.
    QRect paper() const { return m_paper; }
    // Where a margin's line lies: y of the top and bottom lines, x of the left and right.
    int linePosition(Side side) const;
    void setMargin(Side side, int millimetres);
    void setHighlighted(Side side, bool red);
    bool highlighted(Side side) const { return m_red[side]; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRect m_paper;
    int m_margin[4] = {10, 10, 10, 10};
    bool m_red[4] = {false, false, false, false};
};

class TPrintSetWindow : public QDialog {
    Q_OBJECT

public:
    explicit TPrintSetWindow(QWidget *owner = nullptr);
    ~TPrintSetWindow() override;

    // What the dialog asks of the main window.
    struct MainWindowHooks {
        // The main window's frame, to dock under it.
        std::function<QRect()> MainFrame;
        // The comment was edited (the main window keeps it and makes Save available).
        std::function<void(const QString &)> CommentEdited;
    } Hooks;
    // The installed font names and the printers (replaceable for tests).
    std::function<QStringList()> FontNames;
    std::function<QStringList()> PrinterNames;

    QCheckBox *DayPrint, *TimePrint, *TypeFormPrint, *CpuPrint, *PageNoPrint, *CommentPrint, *ClearValue;
    QLineEdit *Edit1;
    QLabel *Panel1;
    QPushButton *DBFontColor, *Property;
    QComboBox *PSize, *PrinterName, *DBFont, *DBFontSize;
    QRadioButton *POrientP, *POrientL;
    QLineEdit *TopMarg, *BottomMarg, *LeftMarg, *RightMarg, *DBHeight;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label10, *Label11, *Label13, *Label15, *Label16,
        *Label17, *Label18, *Label19, *Label20;
    PaperSketch *Shape1, *Shape2;
    bool FieldInvalid = false;

    // Creation: docks, loads the texts and [Page], fills the lists.
    void FormCreate();
    // Showing: the set-value colour and the comment from the state; FieldInvalid cleared.
    void FormShow();
    // Runs the checks in order; false (after their boxes) when one fails.
    bool FormCloseQuery();
    // Writes [Page].
    void FormClose();
    // The close box and Escape: closes after the checks pass.
    void reject() override;

    // The field checks (leaving the field); true when the field passes.
    bool TopMargExit() { return marginExit(TopMarg, Label2, PaperSketch::Top); }
    bool BottomMargExit() { return marginExit(BottomMarg, Label3, PaperSketch::Bottom); }
    bool LeftMargExit() { return marginExit(LeftMarg, Label4, PaperSketch::Left); }
    bool RightMargExit() { return marginExit(RightMarg, Label5, PaperSketch::Right); }
    bool DBHeightExit();
    bool DBFontSizeExit();
    bool DBFontExit();
    bool PSizeExit();
    void PSizeChange();
    void PrinterNameChange();
    void PropertyClick();
    void POrientPClick();
    void POrientLClick();
    void CommentPrintClick();
    void DBFontColorClick();
    // Sets the set-value colour (0x00BBGGRR) of the report and the sample.
    void setValueColor(int bgr);

    // The colour chosen in the colour dialog (replaceable for tests); invalid: cancelled.
    std::function<QColor(const QColor &initial)> ChooseColor;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool marginExit(QLineEdit *field, QLabel *label, PaperSketch::Side side);
    void marginEnter(QLineEdit *field, QLabel *label, PaperSketch::Side side);
    bool report(QLabel *label, QWidget *focus, const PageFieldCheck &check, const std::function<void(const QString &)> &setText);
    void applyTexts();
    void loadControls();
    void storeControls();
    void placeMarginLine(PaperSketch::Side side, const QString &text);
    QStringList m_fonts;
    bool m_checking = false;
    bool m_created = false;
    bool m_loading = false;
};

extern TPrintSetWindow *PrintSetWindow;

} // namespace qvl

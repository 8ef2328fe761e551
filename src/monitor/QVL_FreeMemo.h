#pragma once
// The free memo dialog "FreeMemo": edits a copy of the monitoring window's
// free memo; OK puts the edited lines back, any other close leaves the memo
// as it was.

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace qvl {

class TFreeMemo : public QDialog {
    Q_OBJECT

public:
    // `target`: the memo lines OK replaces.
    explicit TFreeMemo(QWidget *owner, QStringList *target);

    void FormCreate();
    void FormActivate();
    void FormResize();
    // OK: the dialog's lines replace the target's; the dialog closes.
    void Button1Click();
    // Clear: empties the dialog's text only.
    void Button2Click();
    void ApplyFreeMemoLanguage();

    // The dialog's text as lines (a final line break adds no line).
    QStringList lines() const;
    void setLines(const QStringList &lines);

    QPlainTextEdit *Memo1;
    QPushButton *Button1, *Button2;

protected:
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QStringList *m_target;
};

} // namespace qvl

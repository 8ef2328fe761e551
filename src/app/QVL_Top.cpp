/*
 * Offers language, inverter type, CPU version, capacity and two optional drive settings, and turns
 * the choice into Model.CurrentInverter and the paths in App. The first show queues the set-up,
 * which reads the settings, scans the types into Lists and preselects a remembered drive, a drive
 * found on the line or the first entries. Each choice refills the boxes that depend on it. Box
 * positions index parallel number lists, so a box and its list must change together. Closing goes
 * through done(), which commits on OK and puts the language back on Cancel; App.StartupAbort marks
 * a start-up that cannot go on.
 */
#include "app/QVL_Top.h"

#include <QComboBox>
#include <algorithm>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "app/QVL_Login.h"
#include "app/QVL_Main.h"
#include "comm/CommState.h"
#include "comm/DriveAnswers.h"
#include "comm/Link.h"
#include "comm/QVL_Progress.h"
#include "comm/QVL_SearchDrv.h"
#include "identify/DriveIdentity.h"
#include "model/Language.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace qvl {

// The form's destructor sets this back to null when it points at that form.
Ttype *type = nullptr;

namespace {

const QString kOptions = QStringLiteral("Options");

// The constructor places the widgets at fixed positions that count on this size: a button at x 268
// with a width of 82 ends at 350, inside the 358.
constexpr int kFormWidth = 358;
constexpr int kFormHeight = 327;

// A drop-down list of the form: 12 px font, given width and rows.
QComboBox *makeList(QWidget *parent, const char *name, int x, int y, int width, int rows)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // Only place and width are fixed; the height is what the style and font ask for.
    c->setGeometry(x, y, width, c->sizeHint().height());
    c->setMaxVisibleItems(rows);
    return c;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    l->setFont(f);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->move(x, y);
    // Has to follow setFont(): measured earlier, the label would keep the size of the default font
    // and could cut the bold text.
    l->adjustSize();
    return l;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, 82, 30);
    return b;
}

// Filling a box from code does not emit activated(), so no change handler runs and the caller must
// refresh whatever depends on the box.
void setItems(QComboBox *box, const QStringList &items)
{
    box->clear();
    box->addItems(items);
}

QString itemAt(const QStringList &list, int index)
{
    // A box with nothing selected reports -1, which gives an empty text here and not a read
    // outside the list.
    return index >= 0 && index < list.size() ? list[index] : QString();
}

// Selects an entry of a list; none when the list is shorter.
void selectIndex(QComboBox *box, int index)
{
    // In a list of three entries, index 2 selects the last one and index 3 clears the selection.
    box->setCurrentIndex(index < box->count() ? index : -1);
}

// How the form's capacity lists report: their captions, and an empty
// capacity number when a capacity file cannot be read.
CapaListStyle formCapaListStyle()
{
    return {QStringLiteral("Ttype::I_CapaChk2"), QStringLiteral("Ttype::OpenCapfile"), QString()};
}

// The built-in picture of the form.
QPixmap builtInPicture()
{
    // Drawn smaller than the form; Image1 stretches it to 358 by 327 through setScaledContents().
    QPixmap pm(255, 239);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 239);
    g.setColorAt(0.0, QColor(0x1f, 0x3b, 0x5c));
    g.setColorAt(1.0, QColor(0x8a, 0xa9, 0xc6));
    p.fillRect(pm.rect(), g);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 12, 255, 40), Qt::AlignCenter, QStringLiteral("QARVELT"));
    return pm;
}

} // namespace

// Builds the widgets and connects them but leaves the lists empty; TypeMain() fills them after the
// first show.
Ttype::Ttype(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("type"));
    // Its own window with its own task-bar entry, no frame, above the others.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowStaysOnTopHint);
    setWindowTitle(App.ProductTitle);
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(kFormWidth, kFormHeight);
    move(25, 25);

    // Created before the other children, because later siblings are stacked above it. Made last,
    // the picture would cover the controls.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kFormWidth, kFormHeight);
    Image1->setScaledContents(true);
    Image1->setPixmap(builtInPicture());

    Label1 = makeLabel(this, "Label1", QStringLiteral("Language"), 12, 92);
    LangForm = makeList(this, "LangForm", 12, 110, 130, 10);
    Label5 = makeLabel(this, "Label5", QStringLiteral("Inverter Type-Form"), 12, 146);
    I_TypeForm = makeList(this, "I_TypeForm", 12, 164, 130, 10);
    I_CapaForm = makeList(this, "I_CapaForm", 149, 164, 113, 10);
    SearchBtn = makeButton(this, "SearchBtn", QStringLiteral("Search Drive"), 268, 164);
    Label2 = makeLabel(this, "Label2", QStringLiteral("CPU Ver."), 12, 190);
    I_CpuForm = makeList(this, "I_CpuForm", 12, 208, 93, 9);
    Label_AUL = makeLabel(this, "Label_AUL", QStringLiteral("Multi-rating"), 12, 234);
    I_AULForm = makeList(this, "I_AULForm", 12, 252, 250, 10);
    Label_TimeUnit = makeLabel(this, "Label_TimeUnit", QStringLiteral("Unit of Acc/Dec time"), 12, 278);
    I_TimeUnitForm = makeList(this, "I_TimeUnitForm", 12, 296, 250, 10);
    // A setting the drive did not tell is shown unselected.
    for (QComboBox *row : {I_AULForm, I_TimeUnitForm})
        row->setPlaceholderText(QStringLiteral("Not read from the drive: select"));
    OkBtn = makeButton(this, "OkBtn", QStringLiteral("OK"), 268, 287);
    // Shares its place with OK until placeButtons() separates the two.
    CancelBtn = makeButton(this, "CancelBtn", QStringLiteral("Cancel"), 268, 287);
    CancelBtn->setVisible(false);

    // The order follows how the lists depend on each other and not where they stand: the CPU
    // version comes before the capacity, whose list is filled for the chosen CPU version.
    QWidget::setTabOrder(LangForm, I_TypeForm);
    QWidget::setTabOrder(I_TypeForm, I_CpuForm);
    QWidget::setTabOrder(I_CpuForm, I_CapaForm);
    QWidget::setTabOrder(I_CapaForm, I_AULForm);
    QWidget::setTabOrder(I_AULForm, I_TimeUnitForm);
    QWidget::setTabOrder(I_TimeUnitForm, SearchBtn);
    QWidget::setTabOrder(SearchBtn, OkBtn);
    QWidget::setTabOrder(OkBtn, CancelBtn);

    // The user's choices; code that selects an entry calls the handler itself.
    connect(LangForm, &QComboBox::activated, this, [this] { LangFormChange(); });
    connect(I_TypeForm, &QComboBox::activated, this, [this] { I_TypeFormChange(); });
    connect(I_CpuForm, &QComboBox::activated, this, [this] { I_CpuFormChange(); });
    connect(I_CapaForm, &QComboBox::activated, this, [this] { I_CapaFormChange(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(SearchBtn, &QPushButton::clicked, this, [this] { SearchBtnClick(); });

    // Taken before the set-up switches the language, so that FormClose() can put all four values
    // back on Cancel.
    m_savedLanguageName = App.LanguageName;
    m_savedLanguageCode = App.LanguageCode;
    m_savedLangIniPath = App.LangIniPath;
    m_savedCaption = Model.MsgBoxCaption;
}

Ttype::~Ttype()
{
    // The global is cleared only if it still names this form, so another form it may point at by
    // then stays reachable.
    if (type == this)
        type = nullptr;
    // The data window made for the set-up goes with the form.
    if (m_ownParameters && Model.Parameters == m_ownParameters) {
        Model.ownedParameters.reset();
        // The plain pointer has to be cleared together with its owner, or it would go on naming a
        // window that is gone.
        Model.Parameters = nullptr;
    }
}

Placement Ttype::boxPlacement() const
{
    return Placement::centredOver(frameGeometry());
}

void Ttype::showBox(const QString &text)
{
    showMessage(text, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
}

void Ttype::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Queued, so that the show is completed and control is back in the event loop before the
    // set-up begins, which can take long and opens boxes of its own.
    if (!m_setUpDone && !m_setUpRunning)
        QMetaObject::invokeMethod(this, &Ttype::FormShowed, Qt::QueuedConnection);
}

void Ttype::FormShowed()
{
    // Tested again, because two shows in quick succession can queue two calls before the first one
    // runs. The second ends here.
    if (m_setUpDone || m_setUpRunning)
        return;
    TypeMain();
    // The steps of TypeMain() only raise the flag and return; the form is closed here, once the
    // set-up has unwound.
    if (App.StartupAbort)
        done(ResultNone);
}

void Ttype::placeButtons(bool withCancel)
{
    // With Cancel shown, OK moves up to y 252, which leaves 5 pixels between the 30-pixel buttons.
    // Without it, OK takes the lower place at 287.
    if (withCancel) {
        OkBtn->move(268, 252);
        CancelBtn->move(268, 287);
        CancelBtn->setVisible(true);
    } else {
        OkBtn->move(268, 287);
        CancelBtn->setVisible(false);
    }
}

// A relative path is taken from the program's folder and looked up without regard to case. In
// every failure the built-in picture stays: an empty setting or a missing file passes silently, a
// file that cannot be loaded is logged.
void Ttype::loadPicture()
{
    if (BmpPath.isEmpty())
        return;
    const QString internal = toInternalPath(BmpPath);
    const QString path = findPathNoCase(QFileInfo(internal).isAbsolute() ? internal : joinPath(App.AppDir, internal));
    if (!QFileInfo(path).isFile())
        return;
    QPixmap pm;
    if (pm.load(path))
        Image1->setPixmap(pm);
    else
        logWarning(QStringLiteral("The start-up picture %1 cannot be read.").arg(path));
}

void Ttype::TypeMain()
{
    m_setUpRunning = true;
    // Its destructor runs at each return below, the aborting ones included, so the set-up counts
    // as done and a later show does not start it again.
    struct Done {
        Ttype *t;
        ~Done()
        {
            t->m_setUpRunning = false;
            t->m_setUpDone = true;
        }
    } done{this};

    // 1. Nothing to choose while the set-up runs.
    const bool langEnabled = LangForm->isEnabled();
    // The language box may have been disabled before the set-up, so its state was noted first and
    // step 20 opens it only if it was open.
    for (QWidget *w : {static_cast<QWidget *>(LangForm), static_cast<QWidget *>(I_TypeForm),
                       static_cast<QWidget *>(I_CapaForm), static_cast<QWidget *>(I_CpuForm),
                       static_cast<QWidget *>(SearchBtn), static_cast<QWidget *>(OkBtn),
                       static_cast<QWidget *>(CancelBtn)})
        w->setEnabled(false);

    // 2. Cancel only on New (or when the form comes back after a failed load).
    const bool mainShowing = Main && Main->isVisible();
    placeButtons(mainShowing || Retry);

    // 3. Picture and place.
    setFixedSize(kFormWidth, kFormHeight);
    move(25, 25);

    // 4.-7. Settings.
    {
        IniFile ini(App.ProgramIniPath);
        setItems(LangForm, ini.readSection(QStringLiteral("Language")));
        LanguageNumber = readRememberedLanguage(ini);
        // A drive identity taken from a file is offered as it is.
        Remembered = Model.CurrentInverter;
        if (!(Main && Main->AssOp))
            readRememberedDrive(ini, &Remembered);
        CheckLang = ini.readInteger(kOptions, QStringLiteral("CheckLang"), kNotInIni);

        CheckInv = ReadOfferLastInverter(ini);
        DataFolderName = ini.readString(kOptions, QStringLiteral("DF"), QStringLiteral("\\dat"));
        // The time-out of the form's own exchanges; outside the range the
        // settings accept, the default (as the link's own time-out does).
        const int delay = ini.readInteger(QStringLiteral("Comms"), QStringLiteral("Delay"), CommDefaults::Delay);
        SearchLink.Delay = static_cast<qint16>(
            delay >= CommDefaults::DelayMin && delay <= CommDefaults::DelayMax ? delay : CommDefaults::Delay);
        AppendNo = ini.readBool(QStringLiteral("Comms"), QStringLiteral("AppendNo"), false);
        Douhou = ini.readBool(QStringLiteral("Comms"), QStringLiteral("Douhou"), false);
        MemberLogin = ini.readInteger(kOptions, QStringLiteral("MemberLogin"), 0);
        URL = ini.readString(kOptions, QStringLiteral("URL"));
        BmpPath = ini.readString(QStringLiteral("File"), QStringLiteral("BmpPath"));
    }

    // 8. The language; a remembered number that no longer names a language
    // of the list takes the first one.
    const bool starting = !(Main && Main->StartUp);
    // Two numbers come back: applied is put into force at once, because the texts below are read
    // in that language, and shown is what the box displays from step 16 on.
    const LanguagePick language = pickLanguage(LanguageNumber, LangForm->count(), CheckLang, starting);
    LanguageNumber = language.applied;
    setLanguage(LangForm->itemText(LanguageNumber));

    // 9. The texts of the form's boxes.
    Model.MsgBoxCaption = LangMessageByKey(0, QStringLiteral("Confirmation"));
    // These must follow setLanguage(). The key is one lower than the number in the member's name:
    // Message3 has key 2 and Message86 key 85.
    Message3 = LangMessageByKey(2, QStringLiteral("Usable serial port is not found."));
    Message86 = LangMessageByKey(85, App.ProductTitle + QStringLiteral(" is closed."));
    Message93 = LangMessageByKey(92, QStringLiteral("Not found the Last Inverter data file."));
    Message94 = LangMessageByKey(93, QStringLiteral("Not found Inverter data file."));
    Message137 = LangMessageByKey(
        136, QStringLiteral("Type, Capa. cannot identify. Check the connected Type, Capa. and select it."));
    SearchLink.NoPortText = Message3;

    // 10. A picture of the user's.
    loadPicture();

    // 11. The installed types.
    TypeFolderRead();

    // 12. None installed: the program cannot go on.
    Model.CurrentInverter.TypeCount = I_TypeForm->count();
    if (I_TypeForm->count() < 1) {
        showBox(Message94 + u'\n' + Message86);
        // Marks the end without closing anything here; FormShowed() does that after the return.
        App.StartupAbort = true;
        return;
    }

    // 13. Type and area numbers of the types.
    if (I_TypeNoSet() == -1) {
        App.StartupAbort = true;
        return;
    }

    // 14. The member-site login runs only when an address is set.
    if (URL.isEmpty()) {
        // Without an address the stored switch is turned off, so an address entered later does not
        // start the login until the switch is set to 1 again.
        IniFile(App.ProgramIniPath).writeInteger(kOptions, QStringLiteral("MemberLogin"), 0);
    } else if (MemberLogin == 1) {
        auto *progress = new TProgress(this);
        StartupProgress = progress;
        progress->setWindowTitle(
            LangText(QStringLiteral("Progress"), QStringLiteral("Login"),
                     QStringLiteral("Web Latest data currently confirming...")));
        progress->ProgressBar1->setValue(0);
        progress->show();
        // Lets the progress window paint before the login takes over the thread.
        programClock().processEvents();
        MemberLoginRan = true;
        const int login = StartupMemberLogin(progress, this);
        progress->ProgressBar1->setValue(100);
        progress->hide();
        progress->deleteLater();
        // Only -1 ends the start-up; with any other result the set-up goes on.
        if (login == -1) {
            App.StartupAbort = true;
            return;
        }
        programClock().processEvents();
    }

    // 15. The data window for the messages of the set-up.
    if (!Model.Parameters) {
        // Remembered separately, so that the destructor removes only a window made here and not
        // one that existed before.
        m_ownParameters = NewParameters();
        m_ownParameters->FormCreate();
    }

    // 16. The language shown.
    LangForm->setCurrentIndex(language.shown);

    // 17./18. The type, capacity and CPU offered.
    int mode = 1;
    // Keeps its default values for StartupRoad::FirstEntries and when the remembered drive is not
    // found.
    ChoiceIndexes pos;
    switch (startupRoad(Remembered, CheckInv)) {
    case StartupRoad::SearchDrive:
        // No usable last selection: the drive on the serial line decides.
        SearchDriveAtStartup(&pos.type, &pos.capa, &pos.cpu);
        // Makes ShowAULTimeUnit() ask the drive for its settings and not use the remembered ones.
        mode = 3;
        break;
    case StartupRoad::Remembered: {
        I_TypeForm->setCurrentIndex(positionOfText(Lists.I_TypeForm, Remembered.TypeForm));
        I_TypeFormChange();
        // The capacities are listed again, because I_TypeFormChange() has just filled them for the
        // first CPU version. If the remembered drive has the second version, its capacities would
        // otherwise be searched in the wrong list.
        if (I_CapaChk2(Remembered.TypeForm, Remembered.CpuVer) == -1) {
            App.StartupAbort = true;
            return;
        }
        const std::optional<ChoiceIndexes> found =
            findRemembered(Remembered, Lists.I_TypeForm, Lists.I_CapaForm, Lists.I_CpuForm);
        if (found)
            pos = *found;
        else
            showBox(Message93 + u'\n' + Remembered.TypeForm + u'(' + Remembered.CpuVer + u')' + Remembered.CapaForm);
        break;
    }
    case StartupRoad::FirstEntries:
        break;
    }

    // 19. Select them.
    selectFound(pos);

    // 20. The choices are open.
    I_TypeForm->setEnabled(true);
    I_CapaForm->setEnabled(true);
    I_CpuForm->setEnabled(true);
    SearchBtn->setEnabled(true);
    OkBtn->setEnabled(true);
    // isVisibleTo() asks whether the button would show together with the form, so the answer also
    // holds while the form itself is hidden.
    if (CancelBtn->isVisibleTo(this))
        CancelBtn->setEnabled(true);
    if (langEnabled)
        LangForm->setEnabled(true);

    // 21.
    ShowAULTimeUnit(mode);
}

// Rebuilds the multi-rating and time unit rows for the current type, CPU version and capacity.
// Mode 1 is the set-up with remembered values, mode 2 a change of one of the lists, and mode 3
// follows a drive search and reads the values from the drive.
void Ttype::ShowAULTimeUnit(int mode)
{
    // The same type, CPU version and capacity chosen again: the rows keep
    // what they show (the settings read from the drive above all).
    const QString rowsFor = I_TypeForm->currentText() + u'|' + I_CpuForm->currentText() + u'|' +
                            I_CapaForm->currentText();
    // Only mode 2 may stop here. The list handlers already run during the set-up, so modes 1 and 3
    // can meet the same three texts and must still fill the rows with their own values.
    if (mode == 2 && rowsFor == m_choiceRowsFor)
        return;
    m_choiceRowsFor = rowsFor;
    // Set before the rows are filled, because in mode 3 they are read over this link.
    SearchLink.Protocol =
        IniFile(App.ProgramIniPath).readInteger(QStringLiteral("Comms"), QStringLiteral("Prtocol"), 0);
    // Each box is cleared together with its number list; FormClose() looks the number up by the
    // box's position.
    I_AULForm->clear();
    I_AULNo.clear();
    I_TimeUnitForm->clear();
    I_TimeUnitNo.clear();

    // Multi-rating: the names may depend on the capacity. Time unit: they do not.
    QStringList unread;
    // A result of 1 shows the row and -1 leaves both rows as they are; any other result hides it.
    // Unread settings of both rows are collected first, so that one box names them together.
    const int a =
        fillChoiceRow(QStringLiteral("AUL"), true, I_AULForm, &I_AULNo, Label_AUL, Remembered.AulNo, mode, &unread);
    const int t = fillChoiceRow(QStringLiteral("TimeUnit"), false, I_TimeUnitForm, &I_TimeUnitNo, Label_TimeUnit,
                                Remembered.TimeUnitNo, mode, &unread);
    // Nothing is chosen in the drive's name that the drive did not tell.
    if (!unread.isEmpty())
        showBox(LangMessageByKey(162, QStringLiteral("These settings could not be read from the drive:")) + u'\n' +
                unread.join(u'\n') + u'\n' +
                LangMessageByKey(163, QStringLiteral("Select each of them as the drive is set.")));

    // The rows; a type.xml that is missing or unreadable leaves them as they are.
    if (a == -1 || t == -1)
        return;
    Label_AUL->setVisible(a == 1);
    I_AULForm->setVisible(a == 1);
    I_AULForm->setEnabled(a == 1);
    Label_TimeUnit->setVisible(t == 1);
    I_TimeUnitForm->setVisible(t == 1);
    I_TimeUnitForm->setEnabled(t == 1);
    // With the multi-rating hidden, the time unit takes its place at 234 and 252; otherwise it
    // stands below it at 278 and 296.
    if (a != 1 && t == 1) {
        Label_TimeUnit->move(12, 234);
        I_TimeUnitForm->move(12, 252);
    } else {
        Label_TimeUnit->move(12, 278);
        I_TimeUnitForm->move(12, 296);
    }
}

// Fills one row and returns what GetXmlPara() said of the property; on anything but 1, box and
// numbers are untouched. The entries are appended, so the caller has to clear both first. Settings
// the drive did not tell are added to unread with the row's title.
int Ttype::fillChoiceRow(const QString &property, bool byCapacity, QComboBox *box, QStringList *numbers,
                         QLabel *label, const QString &remembered, int mode, QStringList *unread)
{
    const QString typeForm = I_TypeForm->currentText();
    const QString cpuVer = I_CpuForm->currentText();
    const QString capaForm = I_CapaForm->currentText();
    QString comNo;
    // For the property itself the name slot carries the communication number, which is used below
    // to read the drive and to name the setting in the message.
    const int found = GetXmlPara(property, typeForm, cpuVer, nullptr, &comNo);
    if (found != 1)
        return found;

    int current = 0;
    // Why the drive's setting is not known (mode 3 only).
    QString notTold;
    // Modes 1 and 2 start from the remembered number. In mode 3 without a link, current stays 0
    // and notTold stays empty, so the row gets a selection and is not listed as unread.
    if (mode != 3) {
        current = choiceNumber(remembered);
    } else if (m_driveLinked) {
        qint16 v = 0;
        if (SearchLink.readNumberSettled(comNo, &v, &notTold))
            current = v;
    }

    QStringList names;
    // Entries may have gaps, and the position in the box is then not the number in the entry's
    // name: with only _Val1 and _Val3 present, _Val3 is at index 1.
    for (int n = 1; n <= 8; ++n) {
        const QString entry = property + QStringLiteral("_Val%1").arg(n);
        QString name, value;
        const int r = byCapacity ? GetXmlCapaPara(entry, typeForm, cpuVer, capaForm, &value, &name)
                                 : GetXmlPara(entry, typeForm, cpuVer, &value, &name);
        if (r != 1)
            continue;
        // Name and number are appended as a pair, which keeps both lists at the same index.
        names.append(name);
        numbers->append(value);
    }
    // A property without entries still gets one blank line with the number 0, so the two lists are
    // never empty after a successful fill.
    if (names.isEmpty()) {
        names.append(QString());
        numbers->append(QStringLiteral("0"));
    }
    box->addItems(names);
    // An answer that matches no entry counts as not told. If the list has 0, 1 and 2 and the drive
    // answers 5, the row stays unselected and the message quotes the 5.
    if (mode == 3 && m_driveLinked && notTold.isEmpty() &&
        std::none_of(numbers->cbegin(), numbers->cend(),
                     [current](const QString &n) { return choiceNumber(n) == current; }))
        notTold = DriveAnsweredText(QString::number(current));
    box->setCurrentIndex(notTold.isEmpty() ? pickChoiceIndex(*numbers, current, mode == 2) : -1);

    QString title;
    // The title comes before the message line below, which takes the label's text to name the row.
    if (GetXmlPara(property + QStringLiteral("_Title"), typeForm, cpuVer, nullptr, &title) == 1) {
        label->setText(title);
        label->adjustSize();
    }
    if (!notTold.isEmpty())
        unread->append(label->text() + QStringLiteral(" (") + comNo + QStringLiteral("): ") + notTold);
    return found;
}

QStringList Ttype::rowsWithoutChoice() const
{
    QStringList titles;
    // A row counts as open only when it is shown, enabled and filled but has no selection; a
    // hidden row does not hold OK back.
    for (const auto &[label, box] : {std::pair{Label_AUL, I_AULForm}, std::pair{Label_TimeUnit, I_TimeUnitForm}})
        if (box->isVisibleTo(this) && box->isEnabled() && box->count() > 0 && box->currentIndex() < 0)
            titles.append(label->text());
    return titles;
}

void Ttype::LangFormChange()
{
    // The focus moves on only when the next list can take it. During the set-up the lists are
    // disabled, and the handlers called from code leave the focus where it is.
    if (isVisible() && I_TypeForm->isEnabled())
        I_TypeForm->setFocus();
    LanguageNumber = LangForm->currentIndex();
    setLanguage(LangForm->currentText());
}

// Works from left to right through the dependencies: the type gives the CPU versions, the first of
// them gives the capacities, and all three decide the two rows. The capacities must be listed
// after the CPU version is selected, because its text is the key for them.
void Ttype::I_TypeFormChange()
{
    const QString typeForm = I_TypeForm->currentText();
    I_CpuFormSet(typeForm);
    I_CpuForm->setCurrentIndex(I_CpuForm->count() > 0 ? 0 : -1);
    I_CapaChk2(typeForm, I_CpuForm->currentText());
    I_CapaForm->setCurrentIndex(I_CapaForm->count() > 0 ? 0 : -1);
    if (isVisible() && I_CpuForm->isEnabled())
        I_CpuForm->setFocus();
    ShowAULTimeUnit(2);
}

void Ttype::I_CpuFormChange()
{
    // Noted before the list is rebuilt, so that the capacity stays selected if the new CPU version
    // offers it too. Otherwise the first entry is taken, or none in an empty list.
    const QString capa = I_CapaForm->currentText();
    I_CapaChk2(I_TypeForm->currentText(), I_CpuForm->currentText());
    const int pos = I_CapaForm->findText(capa, Qt::MatchExactly | Qt::MatchCaseSensitive);
    I_CapaForm->setCurrentIndex(pos >= 0 ? pos : (I_CapaForm->count() > 0 ? 0 : -1));
    if (isVisible() && I_CapaForm->isEnabled())
        I_CapaForm->setFocus();
    ShowAULTimeUnit(2);
}

void Ttype::I_CapaFormChange()
{
    ShowAULTimeUnit(2);
}

// Refills the CPU and capacity lists without restoring a selection. A position outside the CPU
// list gives an empty version text.
void Ttype::SelectTypeAndCpu(const QString &typeForm, int cpuIndex)
{
    I_CpuFormSet(typeForm);
    I_CapaChk2(typeForm, itemAt(Lists.I_CpuForm, cpuIndex));
}

void Ttype::selectFound(const ChoiceIndexes &found)
{
    // The type goes first, because its text decides how the two other lists are filled. Their
    // positions are set only after the refill, which would wipe them.
    selectIndex(I_TypeForm, found.type);
    SelectTypeAndCpu(I_TypeForm->currentText(), found.cpu);
    selectIndex(I_CapaForm, found.capa);
    selectIndex(I_CpuForm, found.cpu);
}

// Lets the form close only when each row on show has a selection. FormClose() takes the numbers by
// position, and an unselected row would store an empty one.
void Ttype::OkBtnClick()
{
    // A setting the drive did not tell is the user's to choose.
    if (const QStringList open = rowsWithoutChoice(); !open.isEmpty()) {
        showBox(LangMessageByKey(163, QStringLiteral("Select each of them as the drive is set.")) + u'\n' +
                open.join(u'\n'));
        (I_AULForm->isVisibleTo(this) && I_AULForm->currentIndex() < 0 ? I_AULForm : I_TimeUnitForm)->setFocus();
        return;
    }
    done(ResultOk);
}

void Ttype::CancelBtnClick()
{
    done(ResultCancel);
}

// --- The drive search ------------------------------------------------------

namespace {

// The search's progress window: a new TProgress owned by the form each time.
class FormSearchProgress final : public SearchProgress {
public:
    explicit FormSearchProgress(QWidget *owner) : m_owner(owner) {}

    void open(const QString &caption) override
    {
        m_window = new TProgress(m_owner);
        StartupProgress = m_window;
        m_window->setWindowTitle(caption);
        m_window->show();
    }
    void setPosition(int percent) override
    {
        // The window is missing before open() and after it has been destroyed; progress reports
        // are then ignored.
        if (m_window)
            m_window->ProgressBar1->setValue(percent);
    }
    bool cancelled() const override { return m_window && m_window->Cancelled; }
    void close() override
    {
        // Only hides the window, so cancelled() can still be asked afterwards.
        if (m_window)
            m_window->hide();
    }

private:
    QWidget *m_owner;
    QPointer<TProgress> m_window;
};

} // namespace

QList<QWidget *> Ttype::choiceControls(bool withRows) const
{
    QList<QWidget *> controls = {LangForm, I_TypeForm, I_CapaForm, I_CpuForm};
    if (withRows) {
        // A hidden row is left out, so the search neither disables nor enables it.
        if (I_AULForm->isVisibleTo(this))
            controls.append(I_AULForm);
        if (I_TimeUnitForm->isVisibleTo(this))
            controls.append(I_TimeUnitForm);
    }
    controls.append(SearchBtn);
    controls.append(OkBtn);
    if (CancelBtn->isVisibleTo(this))
        controls.append(CancelBtn);
    return controls;
}

void Ttype::SearchBtnClick()
{
    // 1. The prompt.
    SearchDrv = new TSearchDrv(this);
    SearchDrv->exec();
    // Covers a prompt that is gone after its own event loop as well as one closed without
    // starting. Nothing has been disabled yet at this point.
    if (!SearchDrv || !SearchDrv->Started)
        return;

    // 2. Nothing to choose while the search runs; the language box keeps
    // the state New gave it.
    const bool langEnabled = LangForm->isEnabled();
    // The same list is used to close and to reopen the choices, so exactly the controls disabled
    // here are handled again after the search.
    const QList<QWidget *> controls = choiceControls(true);
    for (QWidget *w : controls)
        w->setEnabled(false);

    // 3. The search.
    ChoiceIndexes found;
    SearchDriveAtStartup(&found.type, &found.capa, &found.cpu);

    // 4. What it found, or the first entries.
    selectFound(found);

    // 5. The choices are open again; the multi-rating and time unit of the drive.
    for (QWidget *w : controls)
        w->setEnabled(w != LangForm || langEnabled);
    // Must follow the loop above, because it decides itself which rows are visible and enabled. In
    // the other order the loop could enable a row it had just turned off.
    ShowAULTimeUnit(3);

    // An identification that failed on the type data ends the start-up, as
    // it does when the set-up runs the search.
    if (App.StartupAbort)
        done(ResultNone);
}

SearchOutcome Ttype::SearchDriveAtStartup(int *typeIdx, int *capaIdx, int *cpuIdx)
{
    FormSearchProgress progress(this);
    // Taken anew for each search, so that the boxes follow the form's current place.
    SearchLink.BoxPlacement = boxPlacement();
    // The namespace is needed: without it the name would mean this member function. The lambda
    // hands the identification back to TypeXmlCheck(), which works on the form's own Lists.
    const SearchOutcome outcome = qvl::SearchDriveAtStartup(
        SearchLink, progress, [this](int *t, int *c, int *k) { return TypeXmlCheck(t, c, k); }, typeIdx, capaIdx,
        cpuIdx);
    // A drive that could not be identified still counts as linked, so its multi-rating and time
    // unit can be read in mode 3.
    m_driveLinked = outcome == SearchOutcome::Identified || outcome == SearchOutcome::NotIdentified;
    return outcome;
}

void Ttype::ListCommPorts()
{
    SearchLink.BoxPlacement = boxPlacement();
    SearchLink.ListCommPorts();
}

void Ttype::DetectDrive()
{
    SearchLink.DetectDrive();
}

int Ttype::OpenCommPortAt(int portIndex, int speedIndex, int parityIndex)
{
    return SearchLink.OpenCommPortAt(portIndex, speedIndex, parityIndex);
}

quint32 Ttype::TransactCommNo(const QString &comNo, const QString &data, quint8 &status, int modbus,
                              const QString &command)
{
    return SearchLink.TransactCommNo(comNo, data, status, modbus, command);
}

// Identifies the drive through a reader that goes over the form's own link. The boxes are not
// touched here; selectFound() refills them when the search has returned.
int Ttype::TypeXmlCheck(int *typeIdx, int *capaIdx, int *cpuIdx)
{
    const IdDriveReader read = [this](const QString &comNo, qint16 *v, QString *why) {
        return SearchLink.readNumberSettled(comNo, v, why);
    };
    return StartupTypeXmlCheck(Lists, DataFolderName, formCapaListStyle(), read, typeIdx, capaIdx, cpuIdx,
                               boxPlacement());
}

// Where Cancel is hidden, or disabled during the set-up or a search, the request is dropped and
// the form stays open.
void Ttype::reject()
{
    // Escape or the window's close: only where the form offers Cancel.
    if (CancelBtn->isVisibleTo(this) && CancelBtn->isEnabled())
        CancelBtnClick();
}

void Ttype::done(int r)
{
    // A second call while the form is closing ends here, so the choice is not committed twice. The
    // flag is not lowered again in this code.
    if (m_closing)
        return;
    m_closing = true;
    // Set before FormClose(), which decides by it whether the choice is committed or undone.
    Result = r;
    FormClose();
    QDialog::done(r);
}

void Ttype::TypeFolderRead()
{
    // Starts from empty lists, so nothing of an earlier scan remains.
    Lists = CatalogueLists();
    Lists.DataRootName = DataFolderName;
    I_TypeForm->clear();
    TypeFolderScan(Lists, DataFolderName, false);
    setItems(I_TypeForm, Lists.I_TypeForm);
    if (I_TypeForm->count() > 0) {
        I_TypeForm->setCurrentIndex(0);
        // Called by hand, since selecting from code does not emit activated(). Without it the CPU
        // and capacity lists would stay empty.
        I_TypeFormChange();
    }
}

void Ttype::I_CpuFormSet(const QString &typeForm)
{
    CpuFormSetIn(Lists, typeForm);
    setItems(I_CpuForm, Lists.I_CpuForm);
}

// The box is refilled even when the check fails. A result of -1 ends the start-up only where the
// remembered drive is restored; the list handlers ignore it.
int Ttype::I_CapaChk2(const QString &typeForm, const QString &cpuVer)
{
    const int r = CapaChkIn(Lists, DataFolderName, typeForm, cpuVer, formCapaListStyle());
    setItems(I_CapaForm, Lists.I_CapaForm);
    return r;
}

QString Ttype::GetTypeFolder(const QString &typeForm, const QString &cpuVer) const
{
    return TypeFolderOf(Lists, typeForm, cpuVer);
}

// Leaves the CPU list of the last type behind in Lists, so it has to run before selectFound(),
// which fills the list for the selected type again.
int Ttype::I_TypeNoSet()
{
    const int r = StartupTypeNoSet(Lists, DataFolderName, QStringLiteral("Ttype::I_TypeNoSet"), boxPlacement());
    // The types were looked up by their CPU lists; the list shows the last one.
    setItems(I_CpuForm, Lists.I_CpuForm);
    return r;
}

void Ttype::FormClose()
{
    // An aborted start-up commits nothing, even if the result is OK; unless it was also cancelled,
    // the language stays as the set-up left it.
    if (Result == ResultCancel || App.StartupAbort) {
        if (Result == ResultCancel) {
            // Nothing of the choice stays: the language the set-up looked at goes back.
            App.LanguageName = m_savedLanguageName;
            App.LanguageCode = m_savedLanguageCode;
            App.LangIniPath = m_savedLangIniPath;
            Model.MsgBoxCaption = m_savedCaption;
        }
    } else {
        // 2. The language.
        LanguageNumber = LangForm->currentIndex();
        setLanguage(LangForm->currentText());

        // 3. The drive identity.
        inverter &inv = Model.CurrentInverter;
        inv.TypeIndex = I_TypeForm->currentIndex();
        inv.CapaIndex = I_CapaForm->currentIndex();
        inv.CpuIndex = I_CpuForm->currentIndex();
        // Each group of numbers goes with the position in its own box: capacity index 2 takes the
        // third entry of both I_CapaNo and I_CapaArea. Without a selection the numbers are empty.
        inv.TypeNo = itemAt(Lists.I_TypeNo, inv.TypeIndex);
        inv.AreaNo = itemAt(Lists.I_AreaNo, inv.TypeIndex);
        inv.CapaNo = itemAt(Lists.I_CapaNo, inv.CapaIndex);
        inv.CapaArea = itemAt(Lists.I_CapaArea, inv.CapaIndex);
        inv.CpuNo = itemAt(Lists.I_CpuNo, inv.CpuIndex);
        inv.CpuRev = itemAt(Lists.I_CpuRev, inv.CpuIndex);
        inv.TypeForm = I_TypeForm->currentText();
        inv.CapaForm = I_CapaForm->currentText();
        inv.CpuVer = I_CpuForm->currentText();
        inv.AulNo = itemAt(I_AULNo, I_AULForm->currentIndex());
        inv.TimeUnitNo = itemAt(I_TimeUnitNo, I_TimeUnitForm->currentIndex());

        // 4. The user's decimal separator.
        const QString point = QLocale::system().decimalPoint();
        // Any other separator leaves the flag as it was.
        if (point == QLatin1String(","))
            App.DecimalComma = true;
        else if (point == QLatin1String("."))
            App.DecimalComma = false;

        // 5. The remembered choice.
        IniFile ini(App.ProgramIniPath);
        // A failed write is only logged: the choice still holds for this run but may not be
        // offered at the next start.
        if (!writeRememberedChoice(ini, LanguageNumber, inv))
            logWarning(QStringLiteral("The choice cannot be kept in %1: %2").arg(ini.fileName(), ini.lastError()));

        // 6. Parameter help in the older format.
        const bool winHelp = ini.readBool(kOptions, QStringLiteral("WHP"), false);

        // 7./8. The language file and the program help.
        App.HelpFilePath = joinPath(App.AppDir, App.ProductTitle + u'(' + App.LanguageCode + QStringLiteral(").chm"));

        // 9. The type's folders.
        const QString folder = GetTypeFolder(inv.TypeForm, inv.CpuVer);
        const QString root = TypeDataRoot(DataFolderName);
        const QString typeFolder = root.isEmpty() ? QString() : confinedPath(root, folder);
        App.TypeFolder = typeFolder.isEmpty() ? joinPath(root, folder) : typeFolder;
        App.CapFolder = App.TypeFolder;
        // The [User] list of the maintenance login is read from this file, so the path has to be
        // set before that login can be restored.
        App.TypeInfoIniPath = findPathNoCase(joinPath(App.TypeFolder, QStringLiteral("Info.ini")));

        // 10. The parameter help of the type and language.
        const QString helpName = inv.TypeForm + u'(' + App.LanguageCode + QStringLiteral(").") +
                                 (winHelp ? QStringLiteral("hlp") : QStringLiteral("chm"));
        QString helpFolder;
        // A folder named in the type data is taken from the program's folder. Without one, or when
        // the path comes back empty, the help is looked for in the type's own folder.
        if (GetXmlPara(QStringLiteral("ParameterHelp"), inv.TypeForm, inv.CpuVer, nullptr, &helpFolder) == 1)
            helpFolder = confinedPath(App.AppDir, helpFolder);
        else
            helpFolder = App.TypeFolder;
        App.ParaHelpFilePath = joinPath(helpFolder.isEmpty() ? App.TypeFolder : helpFolder, helpName);

        // 11. The main window's copies of the CPU lists.
        MainData.I_CpuForm_M = Lists.I_CpuForm;
        MainData.I_CpuNo_M = Lists.I_CpuNo;
    }

    // 12. In every case the port the form may have opened is closed.
    ReleaseCommPort();
}

} // namespace qvl

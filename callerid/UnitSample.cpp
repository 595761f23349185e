/*
 * Implements the line monitor. Device events reach EventHandler through the cidr event queue's
 * handler. EventHandler logs each one, adds indicators on a system event, and otherwise dispatches
 * on the first character of the text to change the line's indicator, write descriptions and start
 * or stop recordings. Caller events go on to storeCall, which searches subscribers by the last
 * eight characters of the number, colours the caller panel by the match count and appends a
 * call-log row inside its own transaction. Mouse releases on the indicators come back through
 * PhoneMouseUp to listen or record, and the callerid functions drive the monitor from other
 * windows.
 */
#include "callerid/UnitSample.h"

#include "callerid/CallerPanel.h"
#include "callerid/UnitPOS_CIDR.h"
#include "controls/DBControls.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "controls/Session.h"
#include "data/Errors.h"
#include "data/PendingRow.h"
#include "data/Schema.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitService.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QVBoxLayout>

// The one monitor instance that other windows reach; the destructor clears it only while it still
// points at the form being destroyed.
TFormSample* FormSample = nullptr;

namespace {

Q_LOGGING_CATEGORY(lcMonitor, "desk.callerid")

// The search text of a caller without a number: matches no subscriber in normal data.
const QString kNoNumber = QStringLiteral("6666666666666");

// True only for a non-empty text of ASCII digits: "3" passes, while "" and "3a" fail, and so does
// any digit outside '0'..'9' because the comparison is by code unit.
bool isWholeNumber(const QString& t)
{
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The width of the call log's number column, as the file's layout has it.
int numberWidth()
{
    // Falls back to 15 when the schema has no cid table or that table has no num column.
    const TableDef* t = schemaTable(QStringLiteral("cid"));
    const ColumnDef* c = t ? t->column(QStringLiteral("num")) : nullptr;
    return c ? c->size : 15;
}

} // namespace

namespace callerid {

QString driverMissingMessage()
{
    return QStringLiteral("Device driver is not installed!\n"
                          "لطفا درايور دستگاه را نصب نموده و حداقل يکبار دستگاه را به کامپيوتر متصل نماييد");
}

} // namespace callerid

// Builds the phone panel, the Auto Record box and Get Info button, the description list and the
// log list, top to bottom; the indicators themselves are created later, on system events.
TFormSample::TFormSample(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormSample");
    setWindowTitle(QStringLiteral("CID Monitor"));
    setEscapeCloses(false);
    // The monitor's own captions are English and read left to right.
    setLayoutDirection(Qt::LeftToRight);
    // Shown only for a moment to run its start-up: it never takes the keyboard from the
    // window the operator is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(760, 520);
    // The default recordings folder beside the executable; it is only created when a recording
    // starts, in StartRecording.
    CallsFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Calls"));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);

    PanelPhones = new QFrame(this);
    PanelPhones->setObjectName("PanelPhones");
    PanelPhones->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelPhones->setFixedHeight(121);
    // The filter relays the panel's resize events so that eventFilter can lay the indicators out
    // again.
    PanelPhones->installEventFilter(this);
    v->addWidget(PanelPhones);

    auto* h = new QHBoxLayout;
    CheckBoxAutoRecord = new QCheckBox(QStringLiteral("Auto Record"), this);
    CheckBoxAutoRecord->setObjectName("CheckBoxAutoRecord");
    // Checked by default, so a pick-up starts a recording and an on-hook, no-device or no-line
    // event stops it.
    CheckBoxAutoRecord->setChecked(true);
    Button1 = new QPushButton(QStringLiteral("Get Info"), this);
    Button1->setObjectName("Button1");
    h->addWidget(CheckBoxAutoRecord);
    h->addWidget(Button1);
    h->addStretch(1);
    v->addLayout(h);

    ListViewDescription = new QTreeWidget(this);
    ListViewDescription->setObjectName("ListViewDescription");
    ListViewDescription->setColumnCount(3);
    ListViewDescription->setHeaderLabels({QStringLiteral("Date/Time"), QStringLiteral("Line"),
                                          QStringLiteral("Description")});
    ListViewDescription->setRootIsDecorated(false);
    ListViewDescription->setUniformRowHeights(true);
    ListViewDescription->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewDescription->setAllColumnsShowFocus(true);
    ListViewDescription->setFont(fonts::screen(12));
    ListViewDescription->setStyleSheet(
        QStringLiteral("QTreeWidget::item { border-right: 1px solid #D0D0D0; border-bottom: 1px solid #D0D0D0; }"));
    ListViewDescription->header()->setStretchLastSection(true);
    ListViewDescription->setColumnWidth(0, 150);
    ListViewDescription->setColumnWidth(1, 50);
    // Stretch factor 1: the description list takes the height left over by the fixed-height panel
    // and log.
    v->addWidget(ListViewDescription, 1);

    ListBoxLog = new QListWidget(this);
    ListBoxLog->setObjectName("ListBoxLog");
    ListBoxLog->setUniformItemSizes(true);
    ListBoxLog->setFixedHeight(130);
    v->addWidget(ListBoxLog);

    connectGuarded(Button1, &QPushButton::clicked, this, &TFormSample::Button1Click);

    // Events reach the monitor on the user-interface thread, and wait while the desk is
    // inside a step that holds the file's write lock (a message box of that step runs a
    // nested event loop): a call is stored in a step of its own, never in another's.
    cidr::EventQueue& queue = cidr::EventQueue::instance();
    queue.setHandler([this](int line, const QString& text) { guarded([&] { EventHandler(line, text); }); });
    // DM may still be null before the data module exists; then nothing counts as busy.
    queue.setBusy([] { return DM && DM->db().inTransaction(); });
}

TFormSample::~TFormSample()
{
    cidr::EventQueue& queue = cidr::EventQueue::instance();
    // Both callbacks capture this, so they are cleared before the form goes and the queue can no
    // longer call into it.
    queue.setHandler({});
    queue.setBusy({});
    if (FormSample == this)
        FormSample = nullptr;
}

void TFormSample::setCallerPanel(TCallerPanel* panel) { panel_ = panel; }

TPhoneButton* TFormSample::phone(int line) const
{
    return line >= 1 && line <= phones_.size() ? phones_[line - 1] : nullptr;
}

bool TFormSample::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes of the phone panel re-lay the indicators so each keeps panel width / n; every event
    // then passes on unchanged.
    if (watched == PanelPhones && event->type() == QEvent::Resize)
        TPhoneButton::layOut(PanelPhones, phones_);
    return TFormBase::eventFilter(watched, event);
}

// ---------------------------------------------------------------- logs

QString TFormSample::stamp() const { return now().toString(QStringLiteral("yy-MM-dd HH:mm:ss.zzz")); }

void TFormSample::log(const QString& text)
{
    ListBoxLog->addItem(stamp() + QStringLiteral(": ") + text);
    // Selecting the last row scrolls the log to the newest entry.
    ListBoxLog->setCurrentRow(ListBoxLog->count() - 1);
}

void TFormSample::describe(int line, const QString& description)
{
    const QString at = stamp();
    auto* item = new QTreeWidgetItem(QStringList{at, line <= 0 ? QStringLiteral("SYS") : QString::number(line),
                                                 description});
    ListViewDescription->addTopLevelItem(item);
    // The new row is the last. Scrolling lays the whole list out, so a hidden monitor
    // (the usual case) scrolls when it is shown instead, once.
    if (ListViewDescription->isVisible())
        ListViewDescription->scrollToBottom();
    // The caller panel is held by a QPointer, so a destroyed panel reads as null and is skipped.
    if (panel_)
        panel_->Memo1->appendPlainText(at + QStringLiteral("  خط ") + QString::number(line) + QStringLiteral("  ") +
                                       description);
}

// ---------------------------------------------------------------- start-up

void TFormSample::FormShow()
{
    // Catches up on the scrolling that describe skipped while the list was hidden, before the
    // start-up runs.
    ListViewDescription->scrollToBottom();
    startUp();
}

void TFormSample::startUp()
{
    // Without the device library the operator is told and no event procedure is registered, so no
    // events arrive.
    if (!cidr::available()) {
        Prompts::current().message(callerid::driverMissingMessage());
        return;
    }
    log(cidr::parseInfo(cidr::info()).description);
    log(QStringLiteral("Registering Callback"));
    // Registration comes last: from then on the device may call back.
    cidr::registerEvent();
}

void TFormSample::Button1Click()
{
    if (!cidr::available()) {
        Prompts::current().message(callerid::driverMissingMessage());
        return;
    }
    // Shows the raw info text, all three of its lines.
    Prompts::current().message(cidr::info());
}

// ---------------------------------------------------------------- events

void TFormSample::EventHandler(int line, const QString& text)
{
    // Every event is logged raw first, including those ignored below.
    log(QStringLiteral("[") + QString::number(line) + QStringLiteral("] ") + text);
    if (line == 0) {
        systemEvent();
        return;
    }
    // An empty line event has no kind letter to dispatch on.
    if (text.isEmpty())
        return;
    TPhoneButton* b = phone(line);
    if (!b) {
        log(QStringLiteral("line %1 has no indicator (%2 announced); event ignored").arg(line).arg(phones_.size()));
        return;
    }
    // Set by the events that end use of the line; it is acted on after the switch, and only when
    // Auto Record is checked.
    bool stopRecording = false;
    const QString rest = text.mid(1);
    switch (text.at(0).unicode()) {
    case 'C':
        callerEvent(line, text);
        break;
    case 'D':
        // Only the first character after D is taken as the key: "D5" appends "5".
        b->AppendDigits(rest.left(1));
        describe(line, QStringLiteral("دکمه فشرده شده ") + rest.left(1));
        break;
    case 'F':
        b->SetState(lsOffHook);
        describe(line, QStringLiteral("گوشي برداشته شده است"));
        // Auto Record starts one recording per pick-up; a line already marked as recorded is not
        // asked again.
        if (CheckBoxAutoRecord->isChecked() && !b->Recording())
            StartRecording(line);
        break;
    case 'I': {
        const QString word = text.mid(1, 5);
        if (word.compare(QLatin1String("SAVES"), Qt::CaseInsensitive) == 0) {
            b->SetRecording(false);
            describe(line, QStringLiteral("ذخيره سازي متوقف شده است"));
        } else if (word.compare(QLatin1String("SAVE "), Qt::CaseInsensitive) == 0) {
            b->SetRecording(true);
            describe(line, QStringLiteral("ذخيره سازي شروع شده است ") + text.mid(6));
        } else if (word.compare(QLatin1String("FAIL "), Qt::CaseInsensitive) == 0) {
            // The device could not start or write a recording: the operator is told, and
            // the line is no longer marked as recorded.
            b->SetRecording(false);
            describe(line, QStringLiteral("ذخيره سازي انجام نشد ") + text.mid(6));
        }
        break;
    }
    case 'N': {
        // Decided before the state changes: the long form only after a pick-up.
        QString description = QStringLiteral("گوشي گذاشته شده است");
        // Long form: "N12D4455" gives seconds "12" and dialled "4455"; "N12D" gives an empty
        // dialled part, so only the seconds are shown; with no D at all the whole rest is taken as
        // the seconds.
        if (b->State() == lsOffHook) {
            const int d = rest.indexOf(QLatin1Char('D'));
            const QString seconds = d < 0 ? rest : rest.left(d);
            const QString dialled = d < 0 ? QString() : rest.mid(d + 1);
            description = QStringLiteral("گوشي پس از ") + seconds + QStringLiteral(" ثانيه");
            if (!dialled.isEmpty())
                description += QStringLiteral(" و شماره گيري ") + dialled;
            description += QStringLiteral(" گذاشته شده است");
        }
        b->SetState(lsOnHook);
        describe(line, description);
        stopRecording = true;
        break;
    }
    case 'Q':
        b->SetState(lsNoDevice);
        describe(line, QStringLiteral("دستگاه مربوطه متصل نيست"));
        stopRecording = true;
        break;
    case 'R':
        // A ring count that is not plain digits returns early, leaving the state unchanged.
        if (!isWholeNumber(rest)) {
            log(QStringLiteral("ring count \"%1\" is not a number; event ignored").arg(rest));
            return;
        }
        // A real change to ringing arms the indicator's ring time-out, which falls back to on-hook
        // when no further ring follows.
        b->SetState(lsRinging);
        describe(line, QStringLiteral("در حال زنگ خوردن ") + rest + QStringLiteral(" بار"));
        break;
    case 'X':
        b->SetState(lsNoLine);
        describe(line, QStringLiteral("خط تلفن قطع است"));
        stopRecording = true;
        break;
    // Other kind letters were logged above and are otherwise ignored.
    default:
        break;
    }
    if (CheckBoxAutoRecord->isChecked() && stopRecording)
        cidr::saveLine(line, QString());
}

void TFormSample::systemEvent()
{
    const cidr::DeviceInfo info = cidr::parseInfo(cidr::info());
    // The line count is clamped to 0..maxLines, so a bad count cannot create more than maxLines
    // indicators.
    const int lines = std::clamp(info.lines, 0, cidr::maxLines);
    // Indicators are only ever added: a lower count keeps the existing ones, e.g. going from 3 to
    // 2 lines leaves three indicators.
    if (lines <= phones_.size())
        return;
    for (int line = phones_.size() + 1; line <= lines; ++line) {
        auto* b = new TPhoneButton(PanelPhones, line);
        // Mouse releases go through guarded() into PhoneMouseUp.
        b->OnMouseUp = [this](TPhoneButton* p, Qt::MouseButton button) { guarded([&] { PhoneMouseUp(p, button); }); };
        phones_ << b;
    }
    // Laid out once after all new indicators exist; later panel resizes go through eventFilter.
    TPhoneButton::layOut(PanelPhones, phones_);
}

void TFormSample::callerEvent(int line, const QString& text)
{
    const int comma = text.indexOf(QLatin1Char(','));
    // A comma with at least 8 characters after it is required. "C0912345678,03151430" gives number
    // "0912345678" and "03151430", shown as 03/15 14:30.
    if (comma < 0 || text.size() - comma - 1 < 8) {
        log(QStringLiteral("caller event without the exchange's date and time; ignored"));
        return;
    }
    const QString number = text.mid(1, comma - 1);
    const QString at = text.mid(comma + 1, 8);
    // Not null here: EventHandler checked the indicator before dispatching.
    phone(line)->SetCallerText(number);
    describe(line, QStringLiteral("شماره تماس گيرنده ") + number + QStringLiteral(" ساعت و تاريخ مخابرات ") +
                       at.left(2) + QLatin1Char('/') + at.mid(2, 2) + QLatin1Char(' ') + at.mid(4, 2) +
                       QLatin1Char(':') + at.mid(6, 2));
    // An empty number, as in "C,03151430", still stores a call; its search uses kNoNumber.
    storeCall(number);
}

void TFormSample::storeCall(const QString& number)
{
    // The subscribers whose phone text holds the number's last 8 characters, taken
    // literally: a quote, '%', '_' or '\' in a number neither breaks nor widens the match.
    Query& matches = *DM->QueryFTel;
    // "+989121234567" is searched as "21234567"; numbers of 8 characters or fewer are searched
    // whole.
    const QString searched = number.isEmpty() ? kNoNumber : number.right(8);
    matches.rebuild({QStringLiteral("select *"), QStringLiteral("from acount"),
                     QStringLiteral("where ") + containsCondition(QStringLiteral("acount_tel"), searched)});
    const int found = matches.recordCount();
    // The colour follows the count: exactly one match, none, or several.
    if (panel_)
        panel_->setMatchColour(found == 1   ? TCallerPanel::oneMatchColour()
                               : found == 0 ? TCallerPanel::noMatchColour()
                                            : TCallerPanel::severalMatchesColour());
    // Moves to the first match, whose fields fill the call row when found > 0.
    matches.first();

    QString stored = number;
    // A number longer than the num column is cut to it, e.g. to 15 characters under the fallback
    // width.
    if (stored.size() > numberWidth()) {
        // No exchange sends such a number; the whole of it stays in the monitor log.
        qCWarning(lcMonitor).noquote() << "caller number longer than the call log's column, kept cut:" << number;
        log(QStringLiteral("caller number longer than %1 characters stored cut; whole: %2")
                .arg(numberWidth())
                .arg(number));
        stored = number.left(numberWidth());
    }
    // The call is stored in a short step of its own; the new row stays current, so the
    // caller panel shows it selected.
    Table& calls = *DM->ADOTableCid;
    // While the transaction is open the queue's busy test is true, so later events wait until
    // commit.
    Database::Transaction tx(DM->db());
    {
        PendingRow row(calls, PendingRow::Append);
        calls.setValue(QStringLiteral("time"), Session::instance().workingDate() + QLatin1Char(' ') +
                                                   now().time().toString(QStringLiteral("HH:mm:ss")));
        calls.setValue(QStringLiteral("num"), stored);
        // With several matches the first one's subscriber is stored; with none, accid is 0 and the
        // name and address are left unset.
        if (found > 0) {
            calls.setValue(QStringLiteral("accid"), QVariant(qint64(matches.asInteger(QStringLiteral("acount_id")))));
            calls.setValue(QStringLiteral("accname"), matches.value(QStringLiteral("acount_name")));
            calls.setValue(QStringLiteral("accadd"), matches.value(QStringLiteral("acount_add")));
        } else {
            calls.setValue(QStringLiteral("accid"), QVariant(qint64(0)));
        }
        row.post();
    }
    tx.commit();
}

// ---------------------------------------------------------------- recordings, listening

QString TFormSample::RecordingFileName(int line, const QDateTime& at) const
{
    const QString name = at.toString(QStringLiteral("yy-MM-dd-HH-mm-ss")) + QStringLiteral(" [") +
                         QString::number(line) + QStringLiteral("].mp3");
    return QDir::toNativeSeparators(QDir(CallsFolder).filePath(name));
}

void TFormSample::StartRecording(int line)
{
    // mkpath also succeeds when the folder already exists, so this branch is taken only when the
    // folder cannot be made.
    if (!QDir().mkpath(CallsFolder)) {
        // Reported, never silently lost: the recording cannot be written there.
        describe(line, QStringLiteral("ذخيره سازي انجام نشد ") + QDir::toNativeSeparators(CallsFolder));
        return;
    }
    // Only asks the device; the indicator's record mark is set when the ISAVE confirmation
    // arrives.
    cidr::saveLine(line, RecordingFileName(line, now()));
}

void TFormSample::PhoneMouseUp(TPhoneButton* indicator, Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        const int line = indicator->Playing() ? 0 : indicator->line();
        // All marks are cleared first because the device plays one line at a time.
        for (TPhoneButton* p : phones_)
            p->SetPlaying(false);
        const int answer = cidr::playLine(line);
        // The mark is set only on success and only when starting, so a stop leaves every mark off.
        if (answer > 0 && line > 0)
            indicator->SetPlaying(true);
    } else if (button == Qt::RightButton) {
        // A right click toggles recording; a stop clears the mark at once rather than waiting for
        // ISAVES.
        if (indicator->Recording()) {
            cidr::saveLine(indicator->line(), QString());
            indicator->SetRecording(false);
        } else {
            StartRecording(indicator->line());
        }
    }
}

// ---------------------------------------------------------------- the caller panel

namespace callerid {

void showCallerPanel()
{
    // Does nothing before the monitor exists.
    if (!FormSample)
        return;
    FormSample->show(); // runs the monitor's start-up
    if (TCallerPanel* panel = FormSample->callerPanel())
        panel->setVisible(true);
    // The last row is the newest call; DM may not exist yet.
    if (DM)
        DM->ADOTableCid->last();
    // Hidden again so the monitor stays in the background.
    FormSample->hide();
}

void registerServiceFromCall()
{
    if (!FormService || !DM)
        return;
    // Stores what was typed in the caller panel's grid before the call's fields are read.
    if (FormSample && FormSample->callerPanel())
        FormSample->callerPanel()->DBGrid3->storePending();
    if (FormService->EditMode) {
        // The window is correcting a stored service: the call starts a new service, so
        // that the next press of the edit button cannot write the caller over it.
        FormService->hide();
        FormService->NumberHold = 0;
        FormService->NewService();
    }
    const DataSet& turns = *DM->QueryDriverM;
    // A data set counts as having a row only when it is active with recNo at 0 or above; otherwise
    // its fields are passed as empty texts.
    const bool driver = turns.active() && turns.recNo() >= 0;
    const DataSet& calls = *DM->ADOTableCid;
    const bool call = calls.active() && calls.recNo() >= 0;
    auto field = [](bool has, const DataSet& ds, const char* name) {
        return has ? ds.asString(QLatin1String(name)) : QString();
    };
    FormService->FillFromCall(field(driver, turns, "driver_id"), field(driver, turns, "driver_name"),
                              field(call, calls, "accid"), field(call, calls, "accname"), field(call, calls, "accadd"),
                              field(driver, turns, "driver_credit"));
}

} // namespace callerid

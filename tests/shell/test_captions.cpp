// Every caption of the started program stands whole on screen: each label, button and
// entry field is as tall as its face needs, and the captions that read right to left stand
// where they are meant to (at the right, or in the middle) in the picture that is drawn.
#include "AppFixture.h"

#include "controls/Session.h"
#include "masterdata/UnitDriver.h"
#include "shell/UnitMain.h"
#include "shell/UnitProgress.h"
#include "users/Unit10.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// Where a control draws its text, and where it lets it show: labels and buttons lay the
// text out in a rectangle by their alignment (and clip it there when its line does not fit
// the rectangle; otherwise only the control's own edges cut it), entry fields put their
// line in the middle of their contents and clip what stands outside.
struct Placed {
    QString text;
    QRect room;       // what shows of the text when its line fits the box
    QRect box;        // the rectangle the text is laid out in (labels, buttons)
    int flags = 0;    // alignment in `box`
    int baseline = 0; // entry fields: the line's baseline
};

// Letters that reach far above and below the line, for a field that holds no text yet.
const QString kTallAndDeep = QStringLiteral("گچ ژرف يکي ً آ 0123 Wgjy");

std::optional<Placed> placedText(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText)
            return std::nullopt;
        const int align = int(QStyle::visualAlignment(l->layoutDirection(), l->alignment()));
        QRect box = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        // The indent keeps the text off the edge it is aligned to.
        if (const int indent = std::max(l->indent(), 0)) {
            if (align & Qt::AlignLeft)
                box.setLeft(box.left() + indent);
            if (align & Qt::AlignRight)
                box.setRight(box.right() - indent);
            if (align & Qt::AlignTop)
                box.setTop(box.top() + indent);
            if (align & Qt::AlignBottom)
                box.setBottom(box.bottom() - indent);
        }
        return Placed{l->text(), l->rect(), box, align, 0};
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (b->text().isEmpty())
            return std::nullopt;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect box = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        return Placed{b->text(), b->rect(), box, Qt::AlignCenter, 0};
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->contentsRect();
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        const QRect r =
            e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
        const QFontMetrics fm = e->fontMetrics();
        // A field keeps one pixel above or below its line when aligned there, and
        // centres it otherwise.
        int top = r.y() + (r.height() - fm.height() + 1) / 2;
        if (e->alignment() & Qt::AlignTop)
            top = r.y() + 1;
        else if (e->alignment() & Qt::AlignBottom)
            top = r.y() + r.height() - fm.height() - 1;
        QString text = e->displayText();
        if (text.isEmpty())
            text = e->echoMode() == QLineEdit::Normal
                       ? kTallAndDeep
                       : QString(4, QChar(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &opt, e)));
        return Placed{text, r, {}, 0, top + fm.ascent()};
    }
    return std::nullopt;
}

// The rows and columns the letters cover, drawn as the control draws them on a canvas
// large enough to hold whatever would be cut off.
QRect inkOfText(QWidget* w, Placed& p)
{
    const int spare = 200;
    QImage canvas(w->width() + 2 * spare, w->height() + 2 * spare, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.translate(spare, spare);
        painter.setFont(w->font());
        painter.setPen(Qt::black);
        painter.setLayoutDirection(w->layoutDirection());
        if (p.box.isValid()) {
            if (!p.box.contains(painter.boundingRect(p.box, p.flags, p.text)))
                p.room = p.room.intersected(p.box);
            painter.drawText(p.box, p.flags | Qt::TextDontClip, p.text);
        } else
            painter.drawText(QPoint(p.room.x(), p.baseline), p.text);
    }
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qGray(canvas.pixel(x, y)) < 240) // anything but the faintest fringe
                ink |= QRect(x - spare, y - spare, 1, 1);
    return ink;
}

// The program's windows as start-up made them (menus and other pop-ups left out).
QList<QWidget*> programWindows()
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!qobject_cast<QMenu*>(w) && !w->objectName().isEmpty() && !w->inherits("QTipLabel"))
            out << w;
    return out;
}

// Lists every visible control of the window whose letters do not all show, as
// "window/control (class): letters <rows> outside <rows>". Entry fields are measured
// empty too: they are there to take text. Horizontally only labels and buttons count:
// a field scrolls its text.
QStringList cutOff(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap() && !l->text().isEmpty()) {
            if (l->height() < l->heightForWidth(l->width()))
                out << QStringLiteral("%1/%2 (wrapped): %3 high, its lines need %4")
                           .arg(window->objectName(), w->objectName())
                           .arg(l->height())
                           .arg(l->heightForWidth(l->width()));
            continue;
        }
        auto placed = placedText(w);
        if (!placed)
            continue;
        const QRect ink = inkOfText(w, *placed);
        const QRect room = placed->room;
        bool whole = ink.top() >= room.top() && ink.bottom() <= room.bottom();
        if (placed->box.isValid())
            whole = whole && ink.left() >= room.left() && ink.right() <= room.right();
        if (!whole)
            out << QStringLiteral("%1/%2 (%3) \"%4\": letters %5..%6 x %7..%8 outside %9..%10 x %11..%12")
                       .arg(window->objectName(), w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                            placed->text)
                       .arg(ink.left())
                       .arg(ink.right())
                       .arg(ink.top())
                       .arg(ink.bottom())
                       .arg(room.left())
                       .arg(room.right())
                       .arg(room.top())
                       .arg(room.bottom());
    }
    return out;
}

// Where the letters of a control stand in its own picture: the columns and rows that hold
// anything else than the colour most of the picture has.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
    bool any() const { return left >= 0; }
};

Ink inkOf(QWidget* w)
{
    // What the window shows where the control stands, its parents' background included.
    const QImage image = w->window()
                             ->grab(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++count[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == ground)
                continue;
            if (!ink.any()) {
                ink = {x, x, y, y};
                continue;
            }
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

enum class Stands { Right, Centre };

// Checks where the label's letters stand across it, and that no row of them touches its
// top or bottom edge (letters cut off there).
void expectStands(QLabel* label, Stands where, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_TRUE(label->isVisible());
    const Ink ink = inkOf(label);
    ASSERT_TRUE(ink.any());
    const int leftGap = ink.left;
    const int rightGap = label->width() - 1 - ink.right;
    if (where == Stands::Right) {
        EXPECT_LE(rightGap, 8) << "left gap " << leftGap;
        EXPECT_GT(leftGap, rightGap);
    } else {
        EXPECT_LE(std::abs(leftGap - rightGap), 8) << "left gap " << leftGap << ", right gap " << rightGap;
    }
    EXPECT_GT(ink.top, 0);
    EXPECT_LT(ink.bottom, label->height() - 1);
}

class CaptionsTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent, \"Add\", Tel) values "
               "('آژانس تاكسي تلفني ستاره شهر', 12, 'تهران، خيابان وليعصر', '88776655')");
        d.exec("insert into Users (UserName, PassWord) values ('مدير', '1234')");
    }
    void SetUp() override
    {
        startup::initApplication(); // the program's faces, as the program has them
        AppTest::SetUp();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        // The run's login and working date stay behind in the session otherwise.
        Session::instance().setUserName({});
        Session::instance().setWorkingDate({});
    }
};

} // namespace

TEST_F(CaptionsTest, EveryWindowShowsTheWholeOfEveryLetterOfItsCaptionsAndFields)
{
    // The caller panel is part of the main window's face once switched on.
    FormMain->CallerPanel->setVisible(true);
    FormMain->Timer1Timer();
    const QList<QWidget*> windows = programWindows();
    ASSERT_GE(windows.size(), 10);
    QStringList found;
    for (QWidget* window : windows) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << window->objectName().toStdString();
        found << cutOff(window);
        window->hide();
    }
    // The progress window lives only during start-up.
    TFormProgress progress;
    progress.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    found << cutOff(&progress);
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

TEST_F(CaptionsTest, CaptionsStandWhereTheyAreMeantToOnScreen)
{
    startup::showFirstWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormEnter));
    expectStands(FormEnter->Label1, Stands::Right, "login caption");

    FormEnter->Edit1->setText("1234");
    QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormMain));
    FormMain->Timer1Timer();
    expectStands(FormMain->Label2, Stands::Centre, "main window heading");

    TFormProgress progress;
    progress.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    expectStands(progress.Label1, Stands::Centre, "progress caption");

    FormConfirm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormConfirm));
    expectStands(FormConfirm->Label1, Stands::Centre, "confirmation question");
}

TEST_F(CaptionsTest, MessageBoxesSetTheirTextAtTheRight)
{
    // The program's own message box, as the operator sees it, over the login window.
    startup::showFirstWindow();
    Prompts::install(nullptr);
    struct Case {
        const char* name;
        std::function<void()> ask;
    } cases[] = {
        {"message", [] { Prompts::current().message(QStringLiteral("كد موجود نيست")); }},
        {"message beginning with a space",
         [] { Prompts::current().message(QStringLiteral(" پشتيبان گيري به درستي انجام نشد")); }},
        {"long message",
         [] {
             Prompts::current().message(QStringLiteral("عمليات پشتيبان گيري روي درايو اصلي با موفقيت به پايان رسيد "));
         }},
        {"question", [] { Prompts::current().question(QStringLiteral("آيا مايل به چاپ سرويس هستيد ؟")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = QTest::qWaitForWindowExposed(box);
            auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (!text) {
                ADD_FAILURE() << "no text label in the message box";
                box->done(QMessageBox::No);
                return;
            }
            // The text keeps to the right: to the box's right edge, or to the question
            // mark standing there; any width the text does not need lies at its left.
            int rightEnd = box->width();
            if (auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
                icon && icon->isVisible())
                rightEnd = icon->geometry().left();
            const Ink ink = inkOf(text);
            const int inkRight = text->mapTo(box, QPoint(ink.right, 0)).x();
            const int inkLeft = text->mapTo(box, QPoint(ink.left, 0)).x();
            const int rightGap = rightEnd - 1 - inkRight;
            EXPECT_LE(rightGap, 40) << "box " << box->width() << ", text " << inkLeft << ".." << inkRight;
            if (inkLeft + rightGap > 80)
                EXPECT_GT(inkLeft, rightGap) << "box " << box->width() << ", text " << inkLeft << ".." << inkRight;
            box->done(QMessageBox::No);
        });
        QObject watch;
        QTimer::singleShot(5000, &watch, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        c.ask();
        EXPECT_TRUE(seen);
    }
    Prompts::install(&prompts);
}

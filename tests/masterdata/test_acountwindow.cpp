/*
 * Tests for the subscriber windows, driven from the main window's N5 action. The new-subscriber
 * form proposes a code, walks its fields by Enter and, on a bad save, shows one message and stores
 * nothing. The list grid lets the name, address and phone be edited but not the code. The
 * fixture's helpers open the form, fill its four fields and read the acount table back as
 * code|name|address|phone. AcountListTest starts with subscribers 40 and 42 already in the table.
 */
#include "AppFixture.h"
#include "MasterData.h"

#include "data/Errors.h"
#include "masterdata/MasterGrid.h"
#include "masterdata/UnitAcount.h"
#include "shell/UnitMain.h"

#include <QTest>

using namespace masterdata_test;

namespace {

// Message expected when the code, name or address is left empty, as in the first three cases
// below.
const QString kIncomplete = QStringLiteral("اطلاعات كامل نيست");

class AcountWindowTest : public AppTest {
protected:
    // Each step asserts its window is showing, so a later failure is not misread as a problem with
    // the form's contents.
    void openNew()
    {
        FormMain->N5->trigger();
        ASSERT_TRUE(FormAcount->isVisible());
        QTest::mouseClick(FormAcount->BitBtn1, Qt::LeftButton);
        ASSERT_TRUE(FormNewAcount->isVisible());
    }
    void fill(const QString& code, const QString& name, const QString& address, const QString& phone)
    {
        FormNewAcount->LabeledEdit1->setText(code);
        FormNewAcount->LabeledEdit2->setText(name);
        FormNewAcount->LabeledEdit3->setText(address);
        FormNewAcount->LabeledEdit4->setText(phone);
    }
    // ifnull turns a null phone into "-", which keeps it apart from an empty phone. The second
    // test expects "41|علي|آدرس|", so an empty phone field is stored as an empty string, not as
    // null.
    QStringList rows()
    {
        return stored(db, "select acount_id || '|' || acount_name || '|' || acount_add || '|' || "
                          "ifnull(acount_tel, '-') from acount order by rowid");
    }
};

class AcountListTest : public AcountWindowTest {
protected:
    void prepare(TestDb& d) override
    {
        // Codes 40 and 42 leave a gap at 41, so the proposed code (the highest plus one, 43)
        // differs from the first free one.
        d.exec("insert into acount values (40, 'احمد', 'ميدان', '021-1'), (42, 'مريم', 'كوچه', '021-2')");
    }
};

} // namespace

// The empty table gives a first proposed code of 1, with the cursor already on the name field.
TEST_F(AcountWindowTest, NewSubscribersAreEnteredOneAfterAnotherByKeys)
{
    openNew();
    EXPECT_EQ(FormNewAcount->windowTitle(), QStringLiteral("ثبت اشتراك جديد"));
    EXPECT_EQ(FormNewAcount->LabeledEdit1->text(), "1");
    EXPECT_EQ(FormNewAcount->focusWidget(), FormNewAcount->LabeledEdit2);
    // Enter in the code field goes on to the name.
    FormNewAcount->LabeledEdit1->setFocus();
    QTest::keyClick(FormNewAcount->LabeledEdit1, Qt::Key_Return);
    ASSERT_EQ(FormNewAcount->focusWidget(), FormNewAcount->LabeledEdit2);
    // Name, address, phone, each followed by Enter; the chain ends on the save button.
    for (const QString& t : {QStringLiteral("زهرا"), QStringLiteral("خيابان دوم"), QStringLiteral("09121234567")})
        typeEnterInFocus(FormNewAcount, t);
    // Three Enters after the name leave focus on the save button, and Enter there saves.
    ASSERT_EQ(FormNewAcount->focusWidget(), FormNewAcount->BitBtn1);
    QTest::keyClick(FormNewAcount->BitBtn1, Qt::Key_Return);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_EQ(rows(), QStringList({"1|زهرا|خيابان دوم|09121234567"}));
    // After a save the code moves on by one, the other fields are cleared and focus returns to the
    // name, ready for the next subscriber.
    EXPECT_EQ(FormNewAcount->LabeledEdit1->text(), "2");
    for (QLineEdit* e : {FormNewAcount->LabeledEdit2, FormNewAcount->LabeledEdit3, FormNewAcount->LabeledEdit4})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_EQ(FormNewAcount->focusWidget(), FormNewAcount->LabeledEdit2);
    // The subscriber picker's query and the list grid see the new subscriber.
    EXPECT_EQ(DM->QueryAcount->recordCount(), 1);
    EXPECT_EQ(FormAcount->DBGrid1->model()->rowCount(), 1);
}

// 43 comes from the highest stored code, 42. After 41 is typed and saved, the next proposal is 41
// + 1 = 42, taken from the typed code rather than the table.
TEST_F(AcountListTest, CodeIsProposedFromTheHighestAndCountedOnFromTheTypedOne)
{
    openNew();
    EXPECT_EQ(FormNewAcount->LabeledEdit1->text(), "43");
    fill("41", "علي", "آدرس", ""); // a subscriber without a phone can be saved
    QTest::mouseClick(FormNewAcount->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_EQ(FormNewAcount->LabeledEdit1->text(), "42"); // even though 42 exists
    EXPECT_EQ(rows().last(), "41|علي|آدرس|");
    EXPECT_EQ(DM->QueryAcount->recordCount(), 3);
}

TEST_F(AcountWindowTest, MissingOrBadInputStoresNothingThenOrLater)
{
    openNew();
    // The first three cases each leave one required field empty. Two have codes that are not
    // integers. The last two exceed the address (101 characters) and name (51 characters) lengths,
    // and their messages are matched only by the column name they contain.
    struct Case {
        QString code, name, address;
        QString message;
    } cases[] = {
        {"1", "", "آدرس", kIncomplete},
        {"", "علي", "آدرس", kIncomplete},
        {"1", "علي", "", kIncomplete},
        {"x1", "علي", "آدرس", notAnIntegerMessage("x1")},
        {"1 2", "علي", "آدرس", notAnIntegerMessage("1 2")},
        {"1", "علي", QString(101, QChar(0x0628)), "acount_add"},
        {"1", QString(51, QChar(0x0628)), "آدرس", "acount_name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        prompts.messages.clear();
        // The phone stays "0912" in every case, so each failure comes from the field the case
        // changes.
        fill(c.code, c.name, c.address, "0912");
        QTest::mouseClick(FormNewAcount->BitBtn1, Qt::LeftButton);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(c.message)) << prompts.messages[0].toStdString();
        EXPECT_EQ(rows(), QStringList());
        // Back in Browse means the failed insert was given up. Otherwise the later good save would
        // carry a leftover row with it.
        EXPECT_EQ(DM->ADOTableAcount->state(), DataSet::State::Browse);
        // The window keeps every field as typed.
        EXPECT_EQ(FormNewAcount->LabeledEdit1->text(), c.code);
        EXPECT_EQ(FormNewAcount->LabeledEdit2->text(), c.name);
        EXPECT_EQ(FormNewAcount->LabeledEdit3->text(), c.address);
        EXPECT_EQ(FormNewAcount->LabeledEdit4->text(), "0912");
    }
    // The next good subscriber is the only row stored.
    prompts.messages.clear();
    // Code 5 has not been used by any failed case, so the single stored row shows that nothing
    // from the failures was kept.
    fill("5", "علي", "آدرس", "0912");
    QTest::mouseClick(FormNewAcount->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty());
    FormAcount->hide();
    EXPECT_EQ(rows(), QStringList({"5|علي|آدرس|0912"}));
}

TEST_F(AcountListTest, GridEditsNameAddressAndPhoneButNotTheCode)
{
    FormMain->N5->trigger();
    EXPECT_EQ(FormAcount->windowTitle(), QStringLiteral("ليست مشتركين"));
    QAbstractItemModel* m = FormAcount->DBGrid1->model();
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c) {
        titles << m->headerData(c, Qt::Horizontal).toString();
        // Column 0, the code, is the only column that is not editable; the loop checks each column
        // against that on the first row.
        EXPECT_EQ(bool(m->flags(m->index(0, c)) & Qt::ItemIsEditable), c != 0) << c;
    }
    EXPECT_EQ(titles, QStringList({"اشتراك", "نام", "آدرس", "تلفن"}));
    FormAcount->DBGrid1->setCurrentIndex(m->index(0, 1));
    // Writing to the code is refused by the model itself, not just by the flags.
    EXPECT_FALSE(m->setData(m->index(0, 0), "99"));
    EXPECT_TRUE(m->setData(m->index(0, 1), "احمد رضا"));
    FormAcount->DBGrid1->setCurrentIndex(m->index(1, 1)); // leaving the row stores it
    EXPECT_EQ(rows(), QStringList({"40|احمد رضا|ميدان|021-1", "42|مريم|كوچه|021-2"}));
}

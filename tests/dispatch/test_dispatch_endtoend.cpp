// The operator's daily loop, by keys on the named controls: drivers and their turns, a
// subscriber, then one service registered with its receipt.
#include "DispatchFixture.h"

#include "masterdata/MasterGrid.h"
#include "masterdata/UnitAcount.h"
#include "masterdata/UnitDriver.h"
#include "reports/Document.h"

#include <QRegularExpression>

using namespace dispatch_test;

namespace {

class DispatchEndToEnd : public DispatchTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent, \"Add\", Tel) values "
               "('تاكسي تلفني پارس', 15, 'خيابان آزادي پلاك 12', '66001122 - 66001133')");
        d.exec("insert into PriceList (Place, Price) values ('ميدان انقلاب', 180000000), ('فرودگاه مهرآباد', "
               "250000000), ('راه آهن', 200000000)");
    }

    // Enters one driver in the new-driver window by keys, ending with Enter on "ثبت".
    void enterDriver(const QString& name, const QString& car, const QString& address, const QString& phone)
    {
        ASSERT_EQ(FormNewDriver->focusWidget(), FormNewDriver->LabeledEdit2);
        for (const QString& t : {name, car, address, phone})
            typeEnterInFocus(FormNewDriver, t);
        ASSERT_EQ(FormNewDriver->focusWidget(), FormNewDriver->BitBtn1);
        QTest::keyClick(FormNewDriver->BitBtn1, Qt::Key_Return);
    }

    void giveTurnToRow(int row)
    {
        clickCell(FormDriver->DBGrid1, row);
        ASSERT_EQ(DM->ADOTableDriver->recNo(), row);
        QTest::mouseClick(FormDriver->Button1, Qt::LeftButton);
    }
};

} // namespace

TEST_F(DispatchEndToEnd, OneServiceFromDriversToReceipt)
{
    FormMain->show();
    FormMain->setWorkingDate(kDay);
    FormMain->Timer1Timer();
    QApplication::setActiveWindow(FormMain);

    // Three drivers, entered one after another, then queued in the order 2, 1, 3.
    QTest::keyClick(FormMain, Qt::Key_F4);
    ASSERT_TRUE(FormDriver->isVisible());
    QTest::mouseClick(FormDriver->NewDriver, Qt::LeftButton);
    ASSERT_TRUE(FormNewDriver->isVisible());
    retype(FormNewDriver->credit, "500000");
    FormNewDriver->LabeledEdit2->setFocus();
    enterDriver("علي رضايي", "پژو 405", "خيابان اول", "09121111111");
    enterDriver("حسن كريمي", "پرايد", "خيابان دوم", "09122222222");
    enterDriver("محمد احمدي", "سمند", "خيابان سوم", "09123333333");
    ASSERT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    QTest::keyClick(FormNewDriver, Qt::Key_Escape);
    giveTurnToRow(1);
    giveTurnToRow(0);
    giveTurnToRow(2);
    ASSERT_EQ(turns(), QStringList({"2", "1", "3"}));
    QTest::keyClick(FormDriver, Qt::Key_Escape);

    // One subscriber.
    QApplication::setActiveWindow(FormMain);
    QTest::keyClick(FormMain, Qt::Key_F5);
    ASSERT_TRUE(FormAcount->isVisible());
    QTest::mouseClick(FormAcount->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(FormNewAcount->isVisible());
    ASSERT_EQ(FormNewAcount->LabeledEdit1->text(), "1");
    const QString subscriber[] = {QStringLiteral("شركت نوين"), QStringLiteral("ونك، خيابان ملاصدرا"), "88776655"};
    QLineEdit* fields[] = {FormNewAcount->LabeledEdit2, FormNewAcount->LabeledEdit3, FormNewAcount->LabeledEdit4};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(FormNewAcount->focusWidget(), fields[i]);
        typeText(fields[i], subscriber[i]);
        QTest::keyClick(fields[i], Qt::Key_Return);
    }
    ASSERT_EQ(FormNewAcount->focusWidget(), FormNewAcount->BitBtn1);
    QTest::keyClick(FormNewAcount->BitBtn1, Qt::Key_Return);
    ASSERT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    QTest::keyClick(FormNewAcount, Qt::Key_Escape);
    QTest::keyClick(FormAcount, Qt::Key_Escape);

    // F2: a new service, number 1 of the day, the focus on the driver code.
    QApplication::setActiveWindow(FormMain);
    QTest::keyClick(FormMain, Qt::Key_F2);
    ASSERT_TRUE(FormService->isVisible());
    // The window shown is the active one, so that its keys (F1 among them) are its own
    // and not the main window's shortcuts.
    QApplication::setActiveWindow(FormService);
    EXPECT_EQ(FormService->EditServiceId->text(), "1");
    EXPECT_EQ(FormService->MaskEdit1->text(), kDay);
    EXPECT_EQ(FormService->focusWidget(), FormService->EditDriverId);
    EXPECT_TRUE(FormService->BitBtn1->isVisible());
    EXPECT_FALSE(FormService->BitBtn2->isVisible());

    // The driver first in turn: name banner, credit, no balance yet, green boxes.
    typeText(FormService->EditDriverId, "2");
    QTest::keyClick(FormService->EditDriverId, Qt::Key_Return);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_EQ(FormService->drvrname->text(), QStringLiteral("حسن كريمي"));
    EXPECT_EQ(FormService->creditshow->text(), QStringLiteral("اعتبار :500000"));
    EXPECT_EQ(FormService->mande->text(), QStringLiteral("مانده حساب راننده :"));
    EXPECT_EQ(ground(FormService->creditshow), TFormService::passColour());
    EXPECT_EQ(ground(FormService->mande), TFormService::passColour());
    EXPECT_EQ(FormService->focusWidget(), FormService->EditAcountId);

    // The subscriber: banner and origin, then on to the destination.
    typeText(FormService->EditAcountId, "1");
    QTest::keyClick(FormService->EditAcountId, Qt::Key_Return);
    EXPECT_EQ(FormService->accshow->text(), QStringLiteral("شركت نوين"));
    EXPECT_EQ(FormService->EditSource->text(), QStringLiteral("ونك، خيابان ملاصدرا"));
    EXPECT_EQ(FormService->focusWidget(), FormService->EditTarget);

    // F1: the destination picker; a search and Enter on the row pick place and price.
    QTest::keyClick(FormService->EditTarget, Qt::Key_F1);
    ASSERT_TRUE(FormSelectPrice->isVisible());
    typeText(FormSelectPrice->LabeledEdit1, "فرودگاه");
    ASSERT_EQ(DM->QueryPrice->recordCount(), 1);
    QTest::keyClick(FormSelectPrice->DBGrid1, Qt::Key_Return);
    EXPECT_FALSE(FormSelectPrice->isVisible());
    EXPECT_EQ(FormService->EditTarget->text(), QStringLiteral("فرودگاه مهرآباد"));
    EXPECT_EQ(FormService->EditMoney->text(), "25000");
    EXPECT_EQ(FormService->focusWidget(), FormService->EditTarget);

    // Enter to the register button, Enter on it; Yes to the print question.
    QTest::keyClick(FormService->EditTarget, Qt::Key_Return);
    ASSERT_EQ(FormService->focusWidget(), FormService->EditMoney);
    QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
    ASSERT_EQ(FormService->focusWidget(), FormService->BitBtn1);
    prompts.answers = {true};
    QTest::keyClick(FormService->BitBtn1, Qt::Key_Return);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_EQ(prompts.questions, QStringList{kPrintQuestion});

    // The stored row: every column a service row sets, and the payment columns at 0.
    const QStringList row = stored(
        db,
        "select service_id || '|' || driver_id || '|' || driver_name || '|' || acount_id || '|' || acount_name "
        "|| '|' || service_date || '|' || service_start_add || '|' || service_target_add || '|' || service_action "
        "|| '|' || service_moeny || '|' || service_percent || '|' || driver_bes || '|' || driver_bes_no from service");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0], QStringLiteral("1|2|حسن كريمي|1|شركت نوين|1405/09/20|ونك، خيابان ملاصدرا|فرودگاه مهرآباد|"
                                     "بابت انجام سرويس بشماره 1|250000000|37500000|0|0"));
    const QString time = stored(db, "select Service_time from service").value(0);
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(time).hasMatch()) << time.toStdString();

    // The served driver left the queue; the others moved up.
    EXPECT_EQ(turns(), QStringList({"1", "0", "2"}));
    ASSERT_GT(DM->QueryDriverM->recordCount(), 0);
    DM->QueryDriverM->first();
    EXPECT_EQ(DM->QueryDriverM->asString("driver_name"), QStringLiteral("علي رضايي"));

    // The receipt handed to the preview carries every filled label.
    ASSERT_EQ(previews.size(), 1);
    const reports::Page& page = previews[0]->pages.value(0);
    auto text = [&](const char* box) {
        const reports::PlacedBox* b = page.box(QString::fromLatin1(box));
        return b ? b->text : QStringLiteral("<missing>");
    };
    EXPECT_EQ(text("Title"), QStringLiteral("تاكسي تلفني پارس"));
    EXPECT_EQ(text("QRLabel19"), QStringLiteral("خيابان آزادي پلاك 12"));
    EXPECT_EQ(text("QRLabel20"), QStringLiteral("66001122 - 66001133"));
    EXPECT_EQ(text("QRLabel9"), "1");
    EXPECT_EQ(text("QRLabel10"), kDay);
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(text("QRLabel11")).hasMatch());
    EXPECT_EQ(text("QRLabel12"), QStringLiteral("2 حسن كريمي"));
    EXPECT_EQ(text("QRLabel23"), QStringLiteral("1 شركت نوين"));
    EXPECT_EQ(text("QRLabel13"), QStringLiteral("ونك، خيابان ملاصدرا"));
    EXPECT_EQ(text("QRLabel14"), QStringLiteral("فرودگاه مهرآباد"));
    EXPECT_EQ(text("QRLabel15"), QStringLiteral("25000 ريال"));

    // Reset for the next service with the next number; the boxes keep the last driver.
    EXPECT_EQ(FormService->EditServiceId->text(), "2");
    for (QLineEdit* e : {FormService->EditDriverId, FormService->EditDriverName, FormService->EditAcountId,
                         FormService->EditAcountName, FormService->EditSource, FormService->EditTarget})
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    EXPECT_EQ(FormService->EditMoney->text(), "0");
    EXPECT_EQ(FormService->MaskEdit1->text(), kDay);
    EXPECT_EQ(FormService->focusWidget(), FormService->EditDriverId);
    EXPECT_TRUE(FormService->drvrname->text().isEmpty());
    EXPECT_EQ(FormService->creditshow->text(), QStringLiteral("اعتبار :500000"));
    EXPECT_EQ(ground(FormService->creditshow), TFormService::passColour());
}

#include "controls/PickerBase.h"

#include "controls/Forms.h"
#include "controls/ScreenFonts.h"

#include <QBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>

TPickerBase::TPickerBase(const Face& face, QWidget* parent) : TFormBase(parent)
{
    setObjectName(QString::fromLatin1(face.name));
    setWindowTitle(face.title);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(face.size);

    Label1 = new QLabel(face.searchLabel, this);
    Label1->setObjectName("Label1");
    // In the screen face, so that the label is as tall as its Persian letters need
    // (a fallback face for them would draw below the default face's line).
    QFont labelFace = Label1->font();
    labelFace.setFamily(fonts::screenFace());
    Label1->setFont(labelFace);
    search_ = new QLineEdit(this);
    search_->setObjectName(QString::fromLatin1(face.searchName));
    Label1->setBuddy(search_);
    search_->installEventFilter(this);

    DBGrid1 = new TPickGrid(this);
    DBGrid1->setObjectName("DBGrid1");

    auto* v = new QVBoxLayout(this);
    searchRow_ = new QHBoxLayout;
    (face.labelAbove ? static_cast<QBoxLayout*>(v) : searchRow_)->addWidget(Label1);
    searchRow_->addWidget(search_, 1);
    v->addLayout(searchRow_);
    v->addWidget(DBGrid1, 1);

    connect(DBGrid1, &TPickGrid::picked, this, &TPickerBase::picked);
    setTabOrder(search_, DBGrid1);
    forms::centre(this);
}

QPushButton* TPickerBase::addNewButton(const QString& caption)
{
    QPushButton* b = forms::button(this, "BitBtn1", caption);
    searchRow_->addSpacing(20);
    searchRow_->addWidget(b);
    setTabOrder(DBGrid1, b);
    return b;
}

void TPickerBase::bringUp() { forms::bringUp(this); }

void TPickerBase::picked(bool doubleClick)
{
    // The row is picked as stored; a refused change stops the pick.
    guarded([&] {
        if (DBGrid1->storePending() && pick_)
            pick_(doubleClick);
    });
}

bool TPickerBase::FormShortCut(QKeyEvent* event)
{
    // Escape in a cell being typed gives the cell its old text back; the picker stays.
    if (event->key() == Qt::Key_Escape && DBGrid1->editing())
        return false;
    return TFormBase::FormShortCut(event);
}

bool TPickerBase::eventFilter(QObject* o, QEvent* e)
{
    if (o == search_ && e->type() == QEvent::KeyRelease)
        guarded([this] {
            // What was typed in the grid is stored before the list is read anew.
            DBGrid1->storePending();
            if (keyUp_)
                keyUp_();
        });
    return TFormBase::eventFilter(o, e);
}

void TPickerBase::hideEvent(QHideEvent* e)
{
    TFormBase::hideEvent(e);
    // A change typed in the grid is stored when the picker closes.
    if (!e->spontaneous())
        DBGrid1->storePending();
}

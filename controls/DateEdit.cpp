/*
 * A line edit whose input mask begins with two fixed century digits. The digits are taken from the
 * text put in, or from todaysCentury for an empty field, which falls back to "14" when the date
 * read does not start with two digits.
 */
#include "controls/DateEdit.h"

#include "platform/TarikhShamsi.h"

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent)
{
    setLayoutDirection(Qt::LeftToRight);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The mask has to exist before the empty text is set.
    setCentury(todaysCentury());
    QLineEdit::setText(QString());
}

QString TDateEdit::todaysCentury()
{
    // Zeroed buffers make sure the text read back is terminated.
    char16_t date[256] = {};
    char16_t companion[256] = {};
    date_shamsi(date, companion);
    const QString d = QString::fromUtf16(date);
    return d.size() >= 2 && d[0].isDigit() && d[1].isDigit() ? d.left(2) : QStringLiteral("14");
}

void TDateEdit::setCentury(const QString& digits)
{
    // When the digits are unchanged, the mask is not set again.
    if (digits == century_)
        return;
    century_ = digits;
    // The century digits are fixed characters of the mask; '9' takes a digit; blanks show as '_'.
    setInputMask(century_ + QStringLiteral("99/99/99;_"));
    // 2 century digits plus "99/99/99" make the 10 characters.
    setMaxLength(10);
}

QString TDateEdit::text() const
{
    QString t = displayText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

void TDateEdit::setText(const QString& text)
{
    // Only two leading ASCII digits set the century. Any other non-empty text keeps the current
    // one, and a blank text takes today's.
    if (text.size() >= 2 && text[0].isDigit() && text[1].isDigit() && text[0].unicode() < 128 &&
        text[1].unicode() < 128)
        setCentury(text.left(2));
    else if (text.trimmed().isEmpty())
        setCentury(todaysCentury());
    QLineEdit::setText(text);
}

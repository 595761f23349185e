#pragma once
// The shared date entry field: the two century digits fixed, then two-digit year, month
// and day, read left to right. Its text is used as typed, fixed characters and blanks
// included, blanks as spaces: an untouched field reads "14  /  /  " in this century.
//
// The century digits are those of the date put into the field, and of today's date for
// an empty field, so that dates from 1400 on can be shown and typed.
#include <QLineEdit>

class TDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    // The field's whole text as displayed, blanks as spaces.
    QString text() const;
    // Puts a date text into the field (what does not fit the mask is dropped, as typing
    // would); an empty text leaves only the century digits.
    void setText(const QString& text);
    // The fixed century digits now in use.
    QString century() const { return century_; }

    // The century digits of today's Solar Hijri date ("14" for 1405).
    static QString todaysCentury();

private:
    void setCentury(const QString& digits);
    QString century_;
};

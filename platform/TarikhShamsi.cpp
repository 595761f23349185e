/*
 * Converts a Gregorian day to the Solar Hijri (Jalali) calendar through QCalendar and writes the
 * date and its weekday name into buffers the caller supplies. Both exported functions go through
 * fill, which formats the date and copies it with put.
 */
#include "TarikhShamsi.h"

#include <QCalendar>
#include <QDate>
#include <QString>

namespace {

constexpr int kBufferChars = 255;

void put(char16_t* buffer, const QString& text)
{
    // Longer text is cut at 255 characters, so each buffer needs 256 slots for the terminating
    // zero.
    const int n = std::min<int>(int(text.size()), kBufferChars);
    for (int i = 0; i < n; ++i)
        buffer[i] = text[i].unicode();
    buffer[n] = 0;
}

void fill(const QDate& day, char16_t* date, char16_t* companion)
{
    const QCalendar jalali(QCalendar::System::Jalali);
    const QCalendar::YearMonthDay ymd = jalali.partsFromDate(day);
    // Zero-padded: year 1405, month 9, day 21 gives "1405/09/21".
    put(date, QStringLiteral("%1/%2/%3")
                  .arg(ymd.year, 4, 10, QLatin1Char('0'))
                  .arg(ymd.month, 2, 10, QLatin1Char('0'))
                  .arg(ymd.day, 2, 10, QLatin1Char('0')));
    static const char* const names[] = {"دوشنبه", "سه شنبه", "چهارشنبه", "پنجشنبه", "جمعه", "شنبه", "يكشنبه"};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so the table starts with Monday.
    put(companion, QString::fromUtf8(names[day.dayOfWeek() - 1]));
}

} // namespace

void date_shamsi(char16_t* date, char16_t* companion) { fill(QDate::currentDate(), date, companion); }

void date_shamsi_for(int y, int m, int d, char16_t* date, char16_t* companion)
{
    fill(QDate(y, m, d), date, companion);
}

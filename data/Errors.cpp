/*
 * Converts an operator's text to a signed 32-bit whole number. wholeNumber returns nothing for
 * text it refuses, and toInt32 turns that refusal into an AppError with the standard message.
 */
#include "data/Errors.h"

std::optional<qint32> wholeNumber(const QString& text)
{
    bool ok = false;
    const QString t = text.trimmed();
    // Plain decimal digits with an optional sign: no hexadecimal, no thousands separators.
    bool plain = !t.isEmpty();
    // Only ASCII digits are accepted, so other scripts' digits are refused. A sign is allowed only
    // as the first character and not alone: " -12 " gives -12, while "+" and "1-2" are refused.
    for (int i = 0; i < t.size() && plain; ++i)
        plain = t[i].isDigit() && t[i].unicode() < 128 ? true
                                                       : (i == 0 && (t[i] == '-' || t[i] == '+') && t.size() > 1);
    const qint64 v = plain ? t.toLongLong(&ok) : 0;
    // The value is parsed as 64 bits and then range-checked. "3000000000" parses but is above
    // INT32_MAX, so it is refused, and a digit run too long for 64 bits fails the parse.
    if (!plain || !ok || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return qint32(v);
}

qint32 toInt32(const QString& text)
{
    if (const std::optional<qint32> v = wholeNumber(text))
        return *v;
    throw AppError(notAnIntegerMessage(text));
}

#include "data/FieldValues.h"

#include "data/Errors.h"

#include <sqlite3.h>

#include <cmath>

namespace fieldvalues {

namespace {

QString columnText16(sqlite3_stmt* st, int col)
{
    const void* p = sqlite3_column_text16(st, col);
    return QString::fromUtf16(static_cast<const char16_t*>(p), sqlite3_column_bytes16(st, col) / 2);
}

} // namespace

QVariant read(sqlite3_stmt* st, int col, FieldType type)
{
    const int t = sqlite3_column_type(st, col);
    if (t == SQLITE_NULL)
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        if (t == SQLITE_TEXT) {
            bool ok = false;
            const qint64 v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)))
                                 .trimmed()
                                 .toLongLong(&ok);
            return ok ? QVariant(v) : QVariant();
        }
        if (t == SQLITE_FLOAT)
            return QVariant(qint64(std::llround(sqlite3_column_double(st, col))));
        return QVariant(qint64(sqlite3_column_int64(st, col)));
    case FieldType::Money:
        if (t == SQLITE_FLOAT) // an average: rounded to the nearest ten-thousandth
            return QVariant(qint64(std::llround(sqlite3_column_double(st, col))));
        if (t == SQLITE_TEXT) {
            auto m = Money::parse(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col))));
            return m ? QVariant(qint64(m->units())) : QVariant();
        }
        return QVariant(qint64(sqlite3_column_int64(st, col)));
    case FieldType::Bool:
        return QVariant(sqlite3_column_int64(st, col) != 0);
    case FieldType::Real:
        return QVariant(sqlite3_column_double(st, col));
    case FieldType::Text:
        break;
    }
    return QVariant(columnText16(st, col));
}

QVariant readNative(sqlite3_stmt* st, int col, int engineType)
{
    switch (engineType) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, col));
    default: // read as the file holds it, without a converted copy inside the engine
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                                          sqlite3_column_bytes(st, col)));
    }
}

QVariant convertNative(const QVariant& v, FieldType type)
{
    if (v.isNull())
        return {};
    const int t = v.typeId();
    const bool isInt = t == QMetaType::LongLong;
    const bool isReal = t == QMetaType::Double;
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        if (isInt)
            return v;
        if (isReal)
            return QVariant(qint64(std::llround(v.toDouble())));
        {
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            return ok ? QVariant(n) : QVariant();
        }
    case FieldType::Money:
        if (isInt)
            return v;
        if (isReal) // an average: rounded to the nearest ten-thousandth
            return QVariant(qint64(std::llround(v.toDouble())));
        {
            auto m = Money::parse(v.toString());
            return m ? QVariant(qint64(m->units())) : QVariant();
        }
    case FieldType::Bool:
        if (isInt)
            return QVariant(v.toLongLong() != 0);
        if (isReal)
            return QVariant(v.toDouble() != 0);
        return QVariant(v.toString().trimmed().toLongLong() != 0);
    case FieldType::Real:
        return QVariant(v.toDouble());
    case FieldType::Text:
        break;
    }
    if (isInt)
        return QVariant(QString::number(v.toLongLong()));
    if (isReal) {
        // The engine's own text of a real: 15 significant digits, ".0" on a whole value.
        QString text = QString::number(v.toDouble(), 'g', 15);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("n")))
            text += QLatin1String(".0");
        return QVariant(text);
    }
    return v;
}

QString displayText(const QVariant& v, FieldType type)
{
    if (v.isNull())
        return {};
    switch (type) {
    case FieldType::Money:
        return Money::fromUnits(v.toLongLong()).toString();
    case FieldType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QString::number(v.toLongLong());
    case FieldType::Real:
        return QString::number(v.toDouble(), 'g', 15);
    case FieldType::Text:
        break;
    }
    return v.toString();
}

qint32 toInteger(const QVariant& v, FieldType type)
{
    if (v.isNull())
        return 0;
    switch (type) {
    case FieldType::Text:
        return toInt32(v.toString());
    case FieldType::Money:
        return qint32(Money::fromUnits(v.toLongLong()).roundToRial());
    case FieldType::Real:
        return qint32(std::llround(v.toDouble()));
    default:
        return qint32(v.toLongLong());
    }
}

Money toMoney(const QVariant& v, FieldType type)
{
    if (v.isNull())
        return {};
    switch (type) {
    case FieldType::Money:
        return Money::fromUnits(v.toLongLong());
    case FieldType::Text: {
        auto m = Money::parse(v.toString());
        if (!m)
            throw AppError(QStringLiteral("'%1' is not a valid currency value").arg(v.toString()));
        return *m;
    }
    case FieldType::Real:
        return Money::fromUnits(std::llround(v.toDouble() * Money::kScale));
    default:
        return Money::fromRials(v.toLongLong());
    }
}

} // namespace fieldvalues

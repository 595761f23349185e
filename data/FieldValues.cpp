/*
 * Moves values between engine result columns, QVariants and the program's field types. read turns
 * a column straight into the field's form: integers and money as qint64, a bool, a double or text,
 * with NULL as an empty QVariant. readNative keeps the engine's own kind, and convertNative later
 * turns such a value into a field type by the same rules. displayText, toInteger and toMoney
 * derive the shown text and the numbers a handler asks for.
 */
#include "data/FieldValues.h"

#include "data/Engine.h"
#include "data/Errors.h"

#include <cmath>

namespace fieldvalues {

QVariant read(const engine::Statement& st, int col, FieldType type)
{
    // A NULL column is an empty QVariant for every field type.
    const engine::ValueKind t = st.kind(col);
    if (t == engine::ValueKind::Null)
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        // An integer stored as text is trimmed and parsed, and text that does not parse reads as
        // NULL. A real is rounded half away from zero, so 2.5 gives 3.
        if (t == engine::ValueKind::Text) {
            bool ok = false;
            const qint64 v = st.text(col).trimmed().toLongLong(&ok);
            return ok ? QVariant(v) : QVariant();
        }
        if (t == engine::ValueKind::Real)
            return QVariant(qint64(std::llround(st.real(col))));
        return QVariant(qint64(st.int64(col)));
    case FieldType::Money:
        if (t == engine::ValueKind::Real) // an average: rounded to the nearest ten-thousandth
            return QVariant(qint64(std::llround(st.real(col))));
        // Money is held as integer units. Text goes through Money::parse, and text that does not
        // parse reads as NULL.
        if (t == engine::ValueKind::Text) {
            auto m = Money::parse(st.text(col));
            return m ? QVariant(qint64(m->units())) : QVariant();
        }
        return QVariant(qint64(st.int64(col)));
    case FieldType::Bool:
        // Any nonzero integer reads as true.
        return QVariant(st.int64(col) != 0);
    case FieldType::Real:
        return QVariant(st.real(col));
    case FieldType::Text:
        break;
    }
    return QVariant(st.text(col));
}

QVariant readNative(const engine::Statement& st, int col, engine::ValueKind kind)
{
    switch (kind) {
    case engine::ValueKind::Null:
        return {};
    case engine::ValueKind::Integer:
        return QVariant(qint64(st.int64(col)));
    case engine::ValueKind::Real:
        return QVariant(st.real(col));
    case engine::ValueKind::Text:
        break;
    }
    return QVariant(st.text(col));
}

QVariant convertNative(const QVariant& v, FieldType type)
{
    if (v.isNull())
        return {};
    // Only LongLong and Double count as integer and real, the types readNative produces; anything
    // else is handled as text.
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
        // Text that does not parse as an integer gives 0 here, and so false.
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
        // Bool is shown as the English words True and False.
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
    // NULL counts as 0 for every type.
    if (v.isNull())
        return 0;
    switch (type) {
    case FieldType::Text:
        // Text goes through toInt32, which throws on anything but a whole number.
        return toInt32(v.toString());
    case FieldType::Money:
        // Money is rounded to whole rials by roundToRial before narrowing to 32 bits.
        return qint32(Money::fromUnits(v.toLongLong()).roundToRial());
    case FieldType::Real:
        return qint32(std::llround(v.toDouble()));
    default:
        return qint32(v.toLongLong());
    }
}

Money toMoney(const QVariant& v, FieldType type)
{
    // NULL gives a default-constructed Money.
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
        // A real is taken as an amount and scaled to units by Money::kScale, rounded to the
        // nearest unit.
        return Money::fromUnits(std::llround(v.toDouble() * Money::kScale));
    default:
        // Integer, AutoInc and Bool values are taken as whole rials.
        return Money::fromRials(v.toLongLong());
    }
}

} // namespace fieldvalues

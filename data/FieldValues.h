#pragma once
// Fields and their values: what a data set's field is, and the conversions of a value
// between the engine's kinds (whole number, real, text, empty), a field's own type and
// the text that grids, labels and reports show.
#include "data/Money.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace engine {
class Statement;
enum class ValueKind;
} // namespace engine

enum class FieldType { Integer, AutoInc, Text, Money, Bool, Real };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;         // text width in characters; 0 for other types
    QString displayLabel; // grid heading; the name when empty
    bool readOnly = false;
    int column = -1; // where the value stands in the statement's result

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

// A row's values: null QVariant for an empty value; Integer/AutoInc as qint64,
// Money as qint64 units, Text as QString, Bool as bool, Real as double.
using RowValues = QVector<QVariant>;

namespace fieldvalues {

// A column of the statement's current row in a field's type; null for an empty value.
QVariant read(const engine::Statement& st, int col, FieldType type);
// A column of the statement's current row as the engine holds it (kind is the value's
// kind there): whole number, real, text or empty.
QVariant readNative(const engine::Statement& st, int col, engine::ValueKind kind);
// A value read by readNative, in a field's type, as read() would have read it.
QVariant convertNative(const QVariant& v, FieldType type);

// Text of a value of the given field type as grids, labels and reports show it:
// money "12500", "300.75"; yes/no "True", "False".
QString displayText(const QVariant& v, FieldType type);
// A value of the given field type as a whole number (empty counts as 0); a text that is
// not one is refused with "'text' is not a valid integer value".
qint32 toInteger(const QVariant& v, FieldType type);
// A value of the given field type as money (empty counts as 0).
Money toMoney(const QVariant& v, FieldType type);

} // namespace fieldvalues

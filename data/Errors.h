#pragma once
// One exception type for every failure a handler may meet: a refused store, a failing
// query, a text that is not a number. The default error handler shows its message.
#include <QString>
#include <exception>
#include <optional>

// What kind of failure the storage engine reported, in terms that do not depend on the
// engine: the disk or database is full, it may not be written, another connection holds
// it, it is damaged or not a database of this program, a rule of the schema refused a
// value, the connection to the database was lost, or anything else.
enum class FailureKind { None, Full, ReadOnly, Busy, Damaged, Constraint, ConnectionLost, Other };

class AppError : public std::exception {
public:
    explicit AppError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    // A failure reported by the database engine: the operator's message, the engine's own
    // text (for the log and the details), its own result code and the kind of failure.
    AppError(QString message, QString details, int engineCode, FailureKind kind)
        : message_(std::move(message)), details_(std::move(details)), engineCode_(engineCode), kind_(kind),
          utf8_(message_.toUtf8())
    {
    }
    const QString& message() const { return message_; }
    const QString& details() const { return details_; }
    int engineCode() const { return engineCode_; }    // 0 when the engine did not report it
    FailureKind failureKind() const { return kind_; } // None when the engine did not report it
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QString details_;
    int engineCode_ = 0;
    FailureKind kind_ = FailureKind::None;
    QByteArray utf8_;
};

// The message shown when a typed text must be a whole number and is not.
inline QString notAnIntegerMessage(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

// Converts an operator's text to a signed 32-bit whole number, as the program's
// conversions do: surrounding blanks are allowed, anything else is refused with
// "'text' is not a valid integer value".
qint32 toInt32(const QString& text);
// The same conversion for a search field typed into: nothing when the text is not a whole
// number, so that the window can say so quietly instead of raising an error.
std::optional<qint32> wholeNumber(const QString& text);

#include "data/Passwords.h"

#include "data/Database.h"
#include "data/Errors.h"
#include "data/PendingRow.h"
#include "data/Table.h"

#include <sodium.h>

#include <QByteArray>

namespace passwords {

namespace {

void ensureReady()
{
    // sodium_init is safe to call more than once and from several threads; 1 means it
    // was already done.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(QStringLiteral("كتابخانه رمزنگاري آماده نشد؛ كلمه عبور بررسي نشد."));
}

constexpr char kPrefix[] = "$argon2id$";

} // namespace

Cost defaultCost()
{
    // 19 MiB and two passes: about 20 ms per hash on the desk's machine.
    return {2, std::size_t(19) * 1024 * 1024};
}

int characterCount(const QString& text) { return int(text.toUcs4().size()); }

QString hash(const QString& code) { return hash(code, defaultCost()); }

QString hash(const QString& code, Cost cost)
{
    ensureReady();
    const QByteArray bytes = code.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), std::size_t(bytes.size()), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(QStringLiteral("براي نگهداري كلمه عبور حافظه كافي نيست؛ چيزي ذخيره نشد."));
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored) { return stored.startsWith(QLatin1String(kPrefix)); }

bool matches(const QString& code, const QString& stored)
{
    if (!isHash(stored))
        return code == stored;
    ensureReady();
    const QByteArray h = stored.toLatin1();
    const QByteArray bytes = code.toUtf8();
    // A malformed hash matches nothing.
    return crypto_pwhash_str_verify(h.constData(), bytes.constData(), std::size_t(bytes.size())) == 0;
}

bool needsRehash(const QString& stored)
{
    if (!isHash(stored))
        return true;
    ensureReady();
    const Cost c = defaultCost();
    const QByteArray h = stored.toLatin1();
    // 1: other parameters; -1: not a hash this library reads. Either is written anew only
    // after the code matched, which a malformed hash never does.
    return crypto_pwhash_str_needs_rehash(h.constData(), c.opsLimit, c.memLimit) != 0;
}

bool rehashCurrentRow(Table& users, const QString& code)
{
    const QString stored = users.asString(QStringLiteral("PassWord"));
    if (!needsRehash(stored))
        return false;
    // The slow part before the write lock is taken.
    const QString fresh = hash(code);
    Database::Transaction tx(users.database());
    bool written = false;
    {
        PendingRow row(users, PendingRow::Edit); // reads the row again under the lock
        if (users.asString(QStringLiteral("PassWord")) == stored) {
            users.setValue(QStringLiteral("PassWord"), fresh);
            row.post();
            written = true;
        }
    }
    // Committed even when nothing was written, so that the table keeps its snapshot.
    tx.commit();
    return written;
}

} // namespace passwords

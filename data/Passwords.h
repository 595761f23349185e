#pragma once
// Users' entry codes kept safely: the users table holds a salted, slow hash of each code
// (Argon2id, in the self-describing text form "$argon2id$v=19$m=...,t=...,p=...$salt$hash"),
// never the code itself. Rows written before codes were hashed still hold the plain text;
// they are recognised and upgraded at their first successful login.
#include <QString>

#include <cstddef>

class Table;

namespace passwords {

// What one hash costs: Argon2id with `opsLimit` passes over `memLimit` bytes, one lane.
// Chosen so that a login walking ten users (every one verified when the code is wrong)
// stays well under 300 ms on the desk's machine (bench/login).
struct Cost {
    unsigned long long opsLimit;
    std::size_t memLimit;
};
Cost defaultCost();

// The most characters an entry code typed into the users windows may have.
constexpr int kTypedWidth = 50;
// The characters of a text as the file counts them (a letter outside the basic plane
// is one character, not two).
int characterCount(const QString& text);

// A new hash of `code` with a fresh random salt (about 97 characters). Throws AppError
// when the hash cannot be made (not enough memory).
QString hash(const QString& code);
QString hash(const QString& code, Cost cost);

// True when `stored` is a hash this program wrote (or could have), false for a code
// still held as plain text.
bool isHash(const QString& stored);

// True when `code` is the code `stored` holds: a hash is verified, plain text must be
// equal, letter case and blanks included.
bool matches(const QString& code, const QString& stored);

// True when `stored` should be written anew: plain text, or a hash made with another
// cost than defaultCost().
bool needsRehash(const QString& stored);

// After `code` matched the users table's current row at a login: when the row holds the
// code as plain text (or a hash of another cost), writes a fresh hash into its PassWord,
// under the file's write lock and only if the row still holds what matched (another desk
// may have changed it since). The table stays on the row. True when a hash was written;
// throws AppError when the file refuses the change.
bool rehashCurrentRow(Table& users, const QString& code);

} // namespace passwords

/*
 * Holds a single Session for the whole run, created on first use; logIn stores the user before it
 * emits loggedIn.
 */
#include "controls/Session.h"

Session& Session::instance()
{
    static Session session;
    return session;
}

void Session::logIn(const QString& name, qint64 rowKey)
{
    userName_ = name;
    userRowKey_ = rowKey;
    emit loggedIn();
}

void Session::clear()
{
    workingDate_.clear();
    userName_.clear();
    userRowKey_ = -1;
}

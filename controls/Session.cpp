#include "controls/Session.h"

Session& Session::instance()
{
    static Session session;
    return session;
}

void Session::logIn(const QString& name)
{
    userName_ = name;
    emit loggedIn();
}

void Session::clear()
{
    workingDate_.clear();
    userName_.clear();
}

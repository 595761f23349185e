#pragma once
// The state of this run of the program, below every window: the working date the shell
// sets and the windows read, who is logged in, and the news that a login succeeded, to
// which the shell answers by showing the main window.
#include <QObject>
#include <QString>

class Session : public QObject {
    Q_OBJECT
public:
    static Session& instance();

    // The date services are recorded on: today's at start, then whatever the operator
    // types into the main window's date field (kept to 255 characters).
    const QString& workingDate() const { return workingDate_; }
    void setWorkingDate(const QString& date) { workingDate_ = date.left(255); }

    // The name of the user who logged in last (empty before any login).
    const QString& userName() const { return userName_; }
    void setUserName(const QString& name) { userName_ = name; }
    // The row key (in the users table) of the row the login found; -1 before any login.
    // Names may repeat and differ only in letter case, so the password window changes
    // this row rather than whichever row has the name.
    qint64 userRowKey() const { return userRowKey_; }
    // A successful login: records the user and the row found, and tells whoever listens.
    void logIn(const QString& name, qint64 rowKey = -1);
    // Forgets the working date and the user, as at the start of a run.
    void clear();

signals:
    void loggedIn();

private:
    QString workingDate_;
    QString userName_;
    qint64 userRowKey_ = -1;
};

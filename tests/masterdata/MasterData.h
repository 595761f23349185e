#pragma once
// Helpers for the master-data tests: the drivers' turns as the file holds them, and
// putting drivers into it.
#include "TestDb.h"

#include <QStringList>
#include <QTest>

namespace masterdata_test {


// The turns of the drivers in table order.
inline QStringList storedTurns(const TestDb& db) { return stored(db, "select driver_status from driver order by rowid"); }

// Drivers with codes 1, 2, ... and the given turns ("-" leaves the turn empty).
inline void insertDrivers(TestDb& db, const QStringList& turns)
{
    for (int i = 0; i < turns.size(); ++i)
        db.exec(QStringLiteral("insert into driver (driver_id, driver_name, driver_status) values (%1, 'راننده %1', %2)")
                    .arg(i + 1)
                    .arg(turns[i] == "-" ? QStringLiteral("null") : turns[i]));
}

// Types a text key by key into a widget, Persian letters included (one key event per
// character, as a keyboard with the Persian layout sends them).
inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace masterdata_test

#pragma once
// The drivers' turn queue: driver_status 1 is the next driver to be sent, 2 the one
// after him, and so on; 0 or empty is a driver who is not queued.
//
// Several copies of the program may share one file, each with its own table objects
// read at some earlier moment. So every change of the queue runs in a write transaction
// (BEGIN IMMEDIATE: the file's write lock is taken before anything is read) and is
// computed from the turns as the file holds them under that lock, never from a table
// object's copy. While one desk holds the lock no other desk can write, and the next
// desk to take it reads what the first stored: the changes apply one after another, as
// they would at a single desk.
#include <QtGlobal>

class Table;

// A service by this driver: a queued driver (turn above 0) leaves the queue (turn 0),
// and every driver whose turn is above 1 moves up by one. A driver who is not queued,
// or a code no driver has, only moves the others up. Empty turns stay empty. A change
// left pending in the table object is stored first. Joins the running transaction, if
// any; the table object shows the turns stored, on the same row number.
void advanceRotation(Table& drivers, qint32 servedDriverId);

// A turn for the table object's current driver: the turn after the highest in the file,
// unless the driver already has a turn above 0. A change left pending is stored first;
// nothing happens when the table has no rows. A turn beyond a whole number is refused
// ("... is not a valid integer value") with nothing stored.
void giveTurnToCurrent(Table& drivers);

#pragma once

// A record class of every column kind, for the record-layer tests.

#include "data/QzSQLRestServerDB.h"

enum class TTestColour : int { tcRed, tcGreen, tcBlue };

class TSQLTestThing : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLTestThing)
public:
    QString Name;
    bool Flag = false;
    qint64 Big = 0;
    TTestColour Colour = TTestColour::tcRed;
    quint32 Kinds = 0; // set: bit n for ordinal n
    qint64 OwnerId = 0;
    QDateTime DueDate;
    double Ratio = 0;
    QStringList Words;
};

/// The model of the tests' database file.
TQzModel TestModel();

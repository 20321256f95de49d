/*
 * Builds the record definition that ties each field of TSQLTestThing to a named column, with three
 * indexes on top of the columns inherited from the base record, and gathers it with two other
 * definitions into the model for the tests' database.
 */
#include "TestRecords.h"

const TRecordDef& TSQLTestThing::RecordDef()
{
    using R = TSQLTestThing;
    // A static local is built on the first call and then shared, so its address, which TestModel
    // passes on, stays valid.
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("TestThing"), TSQLBaseAppSpecific::RecordDef())
                                      .Text("Name", &R::Name)
                                      .Bool("Flag", &R::Flag)
                                      .Int("Big", &R::Big)
                                      .Enum("Colour", &R::Colour)
                                      .SetMask("Kinds", &R::Kinds)
                                      .IdRef("OwnerId", &R::OwnerId)
                                      .DateTime("DueDate", &R::DueDate)
                                      .Float("Ratio", &R::Ratio)
                                      .Json("Words", &R::Words)
                                      .Index({QStringLiteral("Name")})
                                      .Index({QStringLiteral("Missing")})
                                      .Index({QStringLiteral("ID")})
                                      .Build();
    return def;
}

TQzModel TestModel()
{
    return TQzModel({&TSQLTestThing::RecordDef(), &TSQLQzOptionRecord::RecordDef(), &TSQLColumnInfoGroup::RecordDef()});
}

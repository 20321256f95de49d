/*
 * Builds a string tree whose texts come from a table kept beside it, so tests can set up and check
 * nodes by name. Adding a node creates it in the model, then records its row of texts and its
 * first cell; the model asks back for texts through a callback that reads the same table. The name
 * helpers turn nodes into strings, which makes a failed comparison readable.
 */
#pragma once

// A small tree for the tree tests: texts per node and column, nodes found by their first cell.

#include "foundation/Object.h"
#include "ui/QzStringTree.h"

#include <QHash>
#include <QStringList>

#include <memory>

/// A data object with one integer property ("Id") and one text property ("Name").
class TestItem : public TObject
{
public:
    explicit TestItem(qint64 id = 0, QString name = QString()) : Id(id), Name(std::move(name)) {}
    qint64 Id;
    QString Name;
    const TPublishedProps* PublishedProps() const override
    {
        // Built once and shared by all items; that works because it holds member pointers, not
        // values of one item.
        static const TPublishedProps props =
            TPublishedProps().Field(QStringLiteral("Id"), &TestItem::Id).Field(QStringLiteral("Name"), &TestItem::Name);
        return &props;
    }
};

struct TreeFixture
{
    std::unique_ptr<TQzStringTree> tree = std::make_unique<TQzStringTree>();
    QHash<PVirtualNode, QStringList> cells;
    QHash<QString, PVirtualNode> byName;

    explicit TreeFixture(const QStringList& columns = {QStringLiteral("Name"), QStringLiteral("Kind"),
                                                       QStringLiteral("Words")})
    {
        tree->Model()->SetColumns(columns);
        // The callback keeps the fixture's address, so a fixture must stay where it was made. A
        // node without a row, or a column outside its row, gives an empty text.
        tree->Model()->OnGetText = [this](PVirtualNode n, int c) {
            const QStringList& row = cells[n];
            return c >= 0 && c < row.size() ? row.at(c) : QString();
        };
        tree->resize(400, 300);
    }

    // The row is stored after the node is made, so a text asked for during AddChild() is still
    // empty. With a repeated first cell, the later node is the one found by name.
    PVirtualNode add(PVirtualNode parent, const QStringList& texts, TObject* data = nullptr)
    {
        PVirtualNode n = tree->Model()->AddChild(parent, data);
        cells.insert(n, texts);
        byName.insert(texts.value(0), n);
        return n;
    }
    // Gives null for an unknown name.
    PVirtualNode n(const QString& name) const { return byName.value(name); }
    // Null entries are written out as "<null>" and keep their place in the list.
    QStringList names(const TQzPVirtualNodeList& list) const
    {
        QStringList out;
        for (PVirtualNode p : list)
            out << (p ? cells.value(p).value(0) : QStringLiteral("<null>"));
        return out;
    }
    QString name(PVirtualNode p) const { return p ? cells.value(p).value(0) : QStringLiteral("<null>"); }
    // Needs a real node: the parent is read without a null check.
    QStringList childNames(PVirtualNode parent) const
    {
        QStringList out;
        for (int i = 0; i < parent->ChildCount(); ++i)
            out << name(parent->Child(i));
        return out;
    }

    /// Docs > (Chapter 1 > Scene a, Scene b), (Chapter 2 > Scene c); Notes > Idea; Archive.
    void buildOutline()
    {
        // Parents come first, since each child needs the node returned for its parent.
        PVirtualNode docs = add(nullptr, {QStringLiteral("Docs"), QStringLiteral("folder"), QStringLiteral("0")});
        PVirtualNode c1 = add(docs, {QStringLiteral("Chapter 1"), QStringLiteral("folder"), QStringLiteral("0")});
        add(c1, {QStringLiteral("Scene a"), QStringLiteral("file"), QStringLiteral("1200")});
        add(c1, {QStringLiteral("Scene b"), QStringLiteral("file"), QStringLiteral("800")});
        PVirtualNode c2 = add(docs, {QStringLiteral("Chapter 2"), QStringLiteral("folder"), QStringLiteral("0")});
        add(c2, {QStringLiteral("Scene c"), QStringLiteral("file"), QStringLiteral("45")});
        PVirtualNode notes = add(nullptr, {QStringLiteral("Notes"), QStringLiteral("folder"), QStringLiteral("0")});
        add(notes, {QStringLiteral("Idea"), QStringLiteral("file Red"), QStringLiteral("12")});
        add(nullptr, {QStringLiteral("Archive"), QStringLiteral("folder"), QStringLiteral("0")});
    }
};

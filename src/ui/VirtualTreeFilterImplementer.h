#pragma once

// Ties a search box to a TQzStringTree: every text change queues one filter run, which hides the
// nodes whose chosen columns do not contain the text and keeps the ancestors of matching nodes
// visible and expanded.

#include "ui/QzStringTree.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QLineEdit;

/// Gives the text a cell is to be matched by, when that is not the text the cell shows.
class IVirtualTreeFilterStringProvider
{
public:
    virtual ~IVirtualTreeFilterStringProvider() = default;
    virtual QString GetFilterText(TQzStringTree* tree, PVirtualNode node, int column) = 0;
};

class TVirtualTreeFilterImplementer : public QObject
{
    Q_OBJECT
public:
    /// `filteringColumns` empty means every header column. With `disableOnChangeEventWhenSearching`
    /// the tree's OnChange is parked during a run.
    TVirtualTreeFilterImplementer(TQzStringTree* tree, QLineEdit* searchBox, const QList<int>& filteringColumns,
                                  bool disableOnChangeEventWhenSearching, QObject* owner = nullptr,
                                  IVirtualTreeFilterStringProvider* textProvider = nullptr);
    ~TVirtualTreeFilterImplementer() override;

    /// Filters now with the search box's text, trimmed of blanks and control characters.
    void ForcePerformFilter();
    /// One run with an already trimmed text.
    void PerformFilter(const QString& text);
    /// The search box's clear button (shown only while the box holds text).
    QAction* ClearAction() const { return FClearAction; }

private:
    void OnSearchTextChanged();
    /// Shows the clear button while the box holds text, taking its icon the first time.
    void ShowClearAction();
    bool Matches(PVirtualNode node, const QString& text);
    void Decide(PVirtualNode parent, const QString& text);

    QPointer<TQzStringTree> FTree;
    QPointer<QLineEdit> FSearchBox;
    QList<int> FColumns;
    bool FDisableOnChange;
    IVirtualTreeFilterStringProvider* FProvider;
    QAction* FClearAction = nullptr;
};

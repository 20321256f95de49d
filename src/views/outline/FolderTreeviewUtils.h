#pragma once

// What the program's trees of project items share: the application's look, finding and selecting the
// row of a path, reading the selected item, and pruning row lists. Each row's data is the
// TFileSysObjEx it shows. Paths compare exactly: names are case-sensitive on Linux, so "a.docx" and
// "A.docx" are two rows.

#include "ui/QzStringTree.h"

class IQzUiThemeProvider;
class TFileSysObjEx;

class TFolderTreeviewUtils
{
public:
    /// Font size of the scaling helper, focused and unfocused selection colours of the theme (the
    /// kit's light theme without one), black selected text. Nothing else of the tree changes.
    static void NormizeTreeViewAppearance(TQzStringTree* aTreeview, const IQzUiThemeProvider* aThemeProvider);
    /// The row's item, or null.
    static TFileSysObjEx* FsoOf(PVirtualNode aNode);
    /// The first row in tree order (collapsed or not) whose item has that full path; null when none.
    static PVirtualNode FindNodeByFilePath(TQzStringTree* aTreeV, const QString& aPath);
    /// Makes the row of the path the one selected and focused row, scrolled into view without
    /// centring or horizontal scrolling. False, changing nothing, when no row has the path or it is
    /// already selected.
    static bool SelectNodeByPath(TQzStringTree* aTreeview, const QString& aPath);
    /// The item of the first selected row in tree order; false (null) when none.
    static bool GetSelectedFileSysObj(TQzStringTree* aTreeview, TFileSysObjEx*& aFileInfo);
    /// Drops from the list (never from the tree) every entry whose item is a folder
    /// (`aRemoveFolderNodes`) or not a folder (`aRemoveFileNodes`); entries without an item stay.
    static void RemoveTreeNodesByFileSysObjType(TQzPVirtualNodeList& aNodes, TQzStringTree* aTreeview,
                                                bool aRemoveFileNodes, bool aRemoveFolderNodes);
    /// Drops from the list every entry whose item has that full path (duplicates too).
    static void RemoveTreeNodesByFilePath(TQzPVirtualNodeList& aNodes, TQzStringTree* aTreeview,
                                          const QString& aFullPath);
};

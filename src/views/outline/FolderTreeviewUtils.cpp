/*
 * Gives the project trees one look and translates between paths, rows and the items those rows
 * show. FsoOf is the step the others share: the path search, the selection reader and both list
 * filters go through it, so a row whose data is not a TFileSysObjEx is passed over instead of
 * being misread. Selecting by path is the path search followed by a change of selection. No state
 * is kept between calls; the tree or the list passed in holds everything.
 */
#include "views/outline/FolderTreeviewUtils.h"

#include "data/project/FileSysObjEx.h"
#include "ui/QzChromePanel.h"
#include "ui/QzUIScaleHelper.h"

#include <QScrollBar>

void TFolderTreeviewUtils::NormizeTreeViewAppearance(TQzStringTree* aTreeview, const IQzUiThemeProvider* aThemeProvider)
{
    if (!aTreeview)
        return;
    const TBaseUiThemeProvider fallback;
    const IQzUiThemeProvider* theme = aThemeProvider ? aThemeProvider : &fallback;
    // QFont takes only positive point sizes, so with a size of zero or less the tree keeps the
    // font it has.
    if (UIScaleHelper().FScaledFontSizeInPoint > 0) {
        QFont f = aTreeview->font();
        f.setPointSize(UIScaleHelper().FScaledFontSizeInPoint);
        aTreeview->setFont(f);
    }
    QPalette pal = aTreeview->palette();
    pal.setColor(QPalette::Active, QPalette::Highlight, theme->GetTreeSelectionColor());
    pal.setColor(QPalette::Inactive, QPalette::Highlight, theme->GetTreeUnfocusedSelectionColor());
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        pal.setColor(g, QPalette::HighlightedText, Qt::black);
    aTreeview->setPalette(pal);
}

TFileSysObjEx* TFolderTreeviewUtils::FsoOf(PVirtualNode aNode)
{
    return aNode ? dynamic_cast<TFileSysObjEx*>(aNode->Data) : nullptr;
}

PVirtualNode TFolderTreeviewUtils::FindNodeByFilePath(TQzStringTree* aTreeV, const QString& aPath)
{
    if (!aTreeV || aPath.isEmpty())
        return nullptr;
    // The rows mirror the tree of files, each one's path its parent's and its name: the search goes
    // down the rows whose paths lead to the path, building the paths of one row's siblings per
    // level, not those of every row (a project of 50,000 documents took a tenth of a second a look).
    for (PVirtualNode parent = aTreeV->RootNode(); parent;) {
        // At most one child is followed per level and the search never goes back up. A row without
        // an item is skipped together with everything below it.
        PVirtualNode next = nullptr;
        for (int i = 0; i < parent->ChildCount() && !next; ++i) {
            PVirtualNode n = parent->Child(i);
            const TFileSysObjEx* fso = FsoOf(n);
            if (!fso)
                continue;
            const QString path = fso->FullPath();
            if (path == aPath)
                return n;
            // A shared beginning is not enough. For "/p/ab/c.docx" the row "/p/a" matches as text,
            // but the next character is "b" and not "/", so its branch is not entered. The size
            // test comes first because it keeps at() inside the string.
            if (aPath.size() > path.size() && aPath.startsWith(path)
                && (path.endsWith(u'/') || aPath.at(path.size()) == u'/'))
                next = n;
        }
        parent = next;
    }
    return nullptr;
}

bool TFolderTreeviewUtils::SelectNodeByPath(TQzStringTree* aTreeview, const QString& aPath)
{
    PVirtualNode node = FindNodeByFilePath(aTreeview, aPath);
    if (!node || aTreeview->IsSelected(node))
        return false;
    const QModelIndex idx = aTreeview->IndexOf(node);
    // Into view vertically only: the tree keeps its horizontal position.
    QScrollBar* h = aTreeview->horizontalScrollBar();
    const int hpos = h ? h->value() : 0;
    aTreeview->ClearSelection();
    aTreeview->scrollTo(idx, QAbstractItemView::EnsureVisible);
    aTreeview->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Restored last, because changing the current index can scroll the view sideways just as
    // scrollTo can.
    if (h)
        h->setValue(hpos);
    return true;
}

bool TFolderTreeviewUtils::GetSelectedFileSysObj(TQzStringTree* aTreeview, TFileSysObjEx*& aFileInfo)
{
    aFileInfo = nullptr;
    if (!aTreeview)
        return false;
    const TQzPVirtualNodeList sel = aTreeview->SelectedNodes();
    if (sel.isEmpty())
        return false;
    // Only the first selected row counts: if it has no item the result is false, even when later
    // rows have one.
    aFileInfo = FsoOf(sel.first());
    return aFileInfo != nullptr;
}

void TFolderTreeviewUtils::RemoveTreeNodesByFileSysObjType(TQzPVirtualNodeList& aNodes, TQzStringTree*,
                                                           bool aRemoveFileNodes, bool aRemoveFolderNodes)
{
    // Runs backwards because removeAt shifts the later entries down. Going forwards over two
    // folders, removing index 0 would move the second one there and the loop would step past it.
    for (qsizetype i = aNodes.size() - 1; i >= 0; --i) {
        TFileSysObjEx* fso = FsoOf(aNodes[i]);
        if (!fso)
            continue;
        const bool folder = fso->IsDirectory();
        if ((folder && aRemoveFolderNodes) || (!folder && aRemoveFileNodes))
            aNodes.removeAt(i);
    }
}

void TFolderTreeviewUtils::RemoveTreeNodesByFilePath(TQzPVirtualNodeList& aNodes, TQzStringTree*,
                                                     const QString& aFullPath)
{
    for (qsizetype i = aNodes.size() - 1; i >= 0; --i)
        if (TFileSysObjEx* fso = FsoOf(aNodes[i]); fso && fso->FullPath() == aFullPath)
            aNodes.removeAt(i);
}

/*
 * Builds a drop-down window with a search box above a list, and a descendant that fills the list
 * from a folder. Typing filters the rows, and a click or Enter in the list closes the window with
 * the selection. For the file-system form, LoadContent reads the folder into objects held below
 * FRoot and adds one row for each, with a plain pointer to it. Row text, HTML and the answer for a
 * pick are worked out from that pointer, so the rows must be cleared before FRoot is replaced or
 * freed.
 */
#include "ui/QzSearchableDropdownU.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "ui/QzChromePanel.h"
#include "ui/QzEditControlKeyboardEnhancer.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzSearchableListCore.h"
#include "ui/QzUiUtils.h"
#include "ui/VirtualTreeFilterImplementer.h"
#include "foundation/QzCallbackGuard.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStatusBar>

namespace QzChooserText {
QString SizeSuffixHtml(qint64 size)
{
    // The formatted size is escaped because it goes into row HTML.
    return TQzHtmlUtils::WrapAsGraySpan(QStringLiteral(" (") + QzFileUtils::FormatFileSize(size).toHtmlEscaped()
                                        + QStringLiteral(")"));
}
} // namespace QzChooserText

TfrmQzSearchableDropdown::TfrmQzSearchableDropdown(QWidget* Owner) : TfrmQzBaseDropdown(Owner)
{
    const float f = QzUiUtils::ScreenFactor();
    auto* lay = new QVBoxLayout(ClientArea());
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    pnlTopToolbar = new TqzChromePanel(ClientArea());
    pnlTopToolbar->setObjectName(QStringLiteral("pnlTopToolbar"));
    pnlTopToolbar->SetLook(QColor(0xF7, 0xF7, 0xF7), QColor(0xF2, 0xF2, 0xF2), TqzChromePanel::frBottom);
    auto* bar = new QHBoxLayout(pnlTopToolbar);
    bar->setContentsMargins(8, 4, 8, 4);
    edtSearch = new QLineEdit(pnlTopToolbar);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("type to filter"));
    bar->addWidget(edtSearch);
    pnlTopToolbar->setFixedHeight(QzUiUtils::ScaleSizeByFactors(ToolbarDesignHeight(), f, 1));
    lay->addWidget(pnlTopToolbar);

    treeList = new TQzStringTree(ClientArea());
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->setFrameShape(QFrame::NoFrame);
    treeList->setHeaderHidden(true);
    treeList->setRootIsDecorated(false);
    treeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    treeList->SetDefaultNodeHeight(QzUiUtils::ScaleSizeByFactors(24, f, 1));
    // Stands in an empty list until the file-system form's LoadContent puts the not-found text in
    // its place.
    treeList->SetEmptyListMessage(QStringLiteral("Loading..."));
    lay->addWidget(treeList, 1);

    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(treeList, this, QString());
    new TQzEditControlKeyboardEnhancer(edtSearch, this);
    FFilter = new TVirtualTreeFilterImplementer(treeList, edtSearch, QList<int>{0}, false, this);
    FKeys = new TQzSearchListKeys(edtSearch, treeList, this);
    FKeys->OnTreeEnter = [this] { return CloseUpWithSelection(); };
    // a click picks the row
    connect(treeList, &QAbstractItemView::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzSearchableDropdownU"), [this](const QModelIndex& index) {
                if (index.isValid())
                    CloseUpWithSelection();
            }));
    // rows and their HTML at the design sizes until the window applies the user's scale
    PerformUserCustomScale(9, 13, 1.0f);
}

TfrmQzSearchableDropdown::~TfrmQzSearchableDropdown()
{
    // The painter was given the tree, so it goes first; the tree is a child widget and lives until
    // the base destructors run.
    FPainter.reset();
}

QString TfrmQzSearchableDropdown::SearchText() const
{
    return QzChooserText::TrimSearch(edtSearch->text());
}

void TfrmQzSearchableDropdown::TryFocusFileFilterBox()
{
    if (isVisible())
        FKeys->TryFocusSearch();
}

void TfrmQzSearchableDropdown::showEvent(QShowEvent* e)
{
    TfrmQzBaseDropdown::showEvent(e);
    TryFocusFileFilterBox();
}

void TfrmQzSearchableDropdown::RefilterIfSearching()
{
    // Newly loaded rows have not been through the filter, so text still in the search box is
    // applied to them here.
    if (!SearchText().isEmpty())
        FFilter->ForcePerformFilter();
}

QString TfrmQzSearchableDropdown::NotFoundText()
{
    const QString t = QzAppHooks::TranslateText(QStringLiteral("lngNotFound"), QStringLiteral("Not found!"));
    // A translation may come back empty; the list then still gets a message.
    return t.isEmpty() ? QStringLiteral("No files were found.") : t;
}

void TfrmQzSearchableDropdown::PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale)
{
    TfrmQzBaseDropdown::PerformUserCustomScale(aBaseFontSizePt, aBaseHtmlFontSizePixel, aScale);
    const float f = QzUiUtils::ScreenFactor();
    treeList->BeginUpdate();
    // Worked out from the design height of 24 and not from the current height, so repeated calls
    // do not add up. Both the default for rows to come and the rows already there are set.
    const int h = QzUiUtils::ScaleFontSizeByFactors(24, f, aScale, false);
    treeList->SetDefaultNodeHeight(h);
    treeList->UpdateAllNodeHeights(h);
    treeList->EndUpdate();
    pnlTopToolbar->setFixedHeight(QzUiUtils::ScaleFontSizeByFactors(ToolbarDesignHeight(), f, aScale, false));
}

// --- file-system drop-downs ------------------------------------------------------------------

TfrmQzFileSysDropdown::TfrmQzFileSysDropdown(QWidget* Owner) : TfrmQzSearchableDropdown(Owner)
{
    // Rows are given no text of their own; the model asks for it here, and columns other than 0
    // are blank.
    treeList->Model()->OnGetText = [this](PVirtualNode node, int column) {
        return column == 0 ? RowText(node) : QString();
    };
}

// FRoot is a member and dies after this body, while the tree is deleted later still by the base
// class. Rows left in it would point at freed objects.
TfrmQzFileSysDropdown::~TfrmQzFileSysDropdown()
{
    // the rows point into the root's children
    treeList->Model()->Clear();
}

void TfrmQzFileSysDropdown::DropDown(QWidget* ADropDownControl, bool aSetWidthAsControl,
                                     const QString& aCurrentSelectedText, const QString& aControlTextPropName,
                                     TBaseExtraParams* aExtraParams, int aScreenX, int aScreenY)
{
    // Drops the filter of an earlier call, which LoadContent would otherwise apply to this folder
    // scan too.
    FAccept = {};
    TfrmQzBaseDropdown::DropDown(ADropDownControl, aSetWidthAsControl, aCurrentSelectedText, aControlTextPropName,
                                 aExtraParams, aScreenX, aScreenY);
}

void TfrmQzFileSysDropdown::DropDown(TOnAcceptFileSysObjProc aOnAcceptFileSysObjProc, QWidget* ADropDownControl,
                                     bool aSetWidthAsControl, const QString& aCurrentSelectedText,
                                     const QString& aControlTextPropName, TBaseExtraParams* aExtraParams, int aScreenX,
                                     int aScreenY)
{
    // Stored before the base drops down, so it is in place when LoadContent passes it to the
    // folder scan.
    FAccept = std::move(aOnAcceptFileSysObjProc);
    TfrmQzBaseDropdown::DropDown(ADropDownControl, aSetWidthAsControl, aCurrentSelectedText, aControlTextPropName,
                                 aExtraParams, aScreenX, aScreenY);
}

TFileSysObj* TfrmQzFileSysDropdown::FsoOf(PVirtualNode node) const
{
    // Data is the untyped pointer that LoadContent passed to AddChild; the row does not own the
    // object.
    return node ? static_cast<TFileSysObj*>(node->Data) : nullptr;
}

QString TfrmQzFileSysDropdown::RowText(PVirtualNode node) const
{
    TFileSysObj* fso = FsoOf(node);
    if (!fso)
        return QString();
    return QzChooserText::WithDelimiter(QzChooserText::RelativeToRoot(fso->FullPath(), FRootPath), FPathDelim);
}

QString TfrmQzFileSysDropdown::GetSelectedText() const
{
    const TQzPVirtualNodeList sel = treeList->SelectedNodes();
    if (sel.isEmpty() || !FsoOf(sel.first()))
        return QString();
    // The full path is returned as the object has it; only the row text is relative and uses
    // FPathDelim.
    return FReturnFullPath ? FsoOf(sel.first())->FullPath() : RowText(sel.first());
}

QString TfrmQzFileSysDropdown::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring)
{
    Q_UNUSED(forMeasuring);
    TFileSysObj* fso = FsoOf(node);
    // handled stays as the caller set it, which leaves other cells unclaimed.
    if (column != 0 || !fso)
        return QString();
    QString html = QzChooserText::PathRowHtml(RowText(node), FPathDelim, SearchText());
    if (ShowSizes() && fso->IsFile())
        html += QzChooserText::SizeSuffixHtml(fso->Attributes().Size);
    handled = true;
    // The row HTML goes in last, because a later arg would also replace a %1 or %2 inside a file
    // name.
    return QStringLiteral("<p style=\"font-size: %1pt\">%2</p>").arg(HtmlFontSizePt()).arg(html);
}

void TfrmQzFileSysDropdown::LoadContent()
{
    if (!ExtraParams())
        throw EAppBaseException(QStringLiteral("file loading parameters are missing!"));
    const TQzFileSysDropSettings drop = DropSettings();
    const bool busy = QzUiUtils::SetScreenBusyCursor(true);
    treeList->BeginUpdate();
    // A folder that is not there lists nothing: no row of an earlier drop may stay pickable.
    treeList->Model()->Clear();
    // Only after the rows are gone, since they point at objects below FRoot.
    FRoot.reset();
    FRootPath.clear();
    if (QzFileUtils::IsExistingFolder(drop.Dir)) {
        FRoot = std::make_unique<TFileSysObj>();
        TFileSysObjUtils::LoadSingleFileSysObj(drop.Dir, *FRoot);
        FRootPath = FRoot->FullPath();
        FPathDelim = drop.PathDelim.isEmpty() ? QStringLiteral("/") : drop.PathDelim;
        FReturnFullPath = drop.ReturnFullPath;
        auto* list = new TFileSysObjList(true, nullptr);
        FRoot->SetChildren(list);
        TFileSysObjUtils::LoadFileSysObjList(FRootPath, *list, FAccept, drop.Extensions, drop.Recursive, drop.Types);
        // Sorted before the rows are made, because the rows are added in list order.
        list->SortFileSysObjList(drop.SortKind, true);
        for (int i = 0; i < list->Count(); ++i)
            treeList->Model()->AddChild(nullptr, list->Items(i));
    }
    treeList->EndUpdate();
    if (FRoot) {
        RefilterIfSearching();
        QString current = CurrentSelectedText();
        // The selection is looked up by cell text, so the current value is brought to the
        // delimiter the rows use.
        if (FPathDelim == QLatin1String("/"))
            current = QzFileUtils::NormalizePathDelimiters(current); // written by older settings
        if (!current.isEmpty())
            treeList->SelectByCellText(current, 0, true);
    }
    if (busy)
        QzUiUtils::SetScreenBusyCursor(false);
    // From now on an empty list means that nothing was found and no longer that loading is under
    // way.
    treeList->SetEmptyListMessage(NotFoundText());
}

/*
 * Offers a searchable list of captions, taken either from ready row objects or from text with one
 * caption per line. LoadContent puts the rows into FRows and gives each a tree node that only
 * points to it, so the nodes must be cleared before FRows is. The model callbacks read caption,
 * hint and icon from the row, while GetHtmlForCell builds the marked-up cell; the pick is returned
 * as the plain caption.
 */
#include "ui/QzDropDownStringListChooserFormU.h"

#include "foundation/AppBaseException.h"
#include "ui/QzFormInstance.h"
#include "ui/QzSearchableListCore.h"
#include "ui/QzUiUtils.h"

TfrmQzDropDownStringListChooser::TfrmQzDropDownStringListChooser(QWidget* Owner) : TfrmQzSearchableDropdown(Owner)
{
    setObjectName(QStringLiteral("frmQzDropDownStringListChooser"));
    setMinimumSize(350, 55);
    const float f = QzUiUtils::ScreenFactor();
    resize(QzUiUtils::ScaleSizeByFactors(428, f, 1), QzUiUtils::ScaleSizeByFactors(515, f, 1));
    TQzTreeModel* model = treeList->Model();
    model->OnGetText = [this](PVirtualNode node, int column) {
        TTextDataObject* row = RowOf(node);
        return row && column == 0 ? row->FCaption : QString();
    };
    model->OnGetHint = [this](PVirtualNode node, int) {
        TTextDataObject* row = RowOf(node);
        return row ? row->FHintText : QString();
    };
    model->OnGetIcon = [this](PVirtualNode node, int column) {
        TTextDataObject* row = RowOf(node);
        // An image index that FImages does not hold yields an empty icon, because value() falls
        // back to a default.
        return row && column == 0 ? FImages.value(row->FImageIndex) : QIcon();
    };
    // the tint of the row under the mouse is part of its HTML
    treeList->AutoInvalidateChangedHotNodes = true;
}

TfrmQzDropDownStringListChooser::~TfrmQzDropDownStringListChooser()
{
    // FRows is destroyed before the tree, which goes with the child widgets, so the nodes pointing
    // to its rows are dropped here.
    treeList->Model()->Clear();
    TQzFormInstance<TfrmQzDropDownStringListChooser>::Forget(this);
}

TfrmQzDropDownStringListChooser* TfrmQzDropDownStringListChooser::Instance()
{
    return TQzFormInstance<TfrmQzDropDownStringListChooser>::Instance();
}

bool TfrmQzDropDownStringListChooser::HasInstance()
{
    return TQzFormInstance<TfrmQzDropDownStringListChooser>::HasInstance();
}

void TfrmQzDropDownStringListChooser::ReleaseInstance()
{
    TQzFormInstance<TfrmQzDropDownStringListChooser>::Release();
}

TTextDataObject* TfrmQzDropDownStringListChooser::RowOf(PVirtualNode node) const
{
    return node ? static_cast<TTextDataObject*>(node->Data) : nullptr;
}

TTextDataObject* TfrmQzDropDownStringListChooser::GetSelectedRow() const
{
    PVirtualNode focused = treeList->FocusedNode();
    // A node can have the focus without being selected, so both are required before it counts as
    // the pick.
    return focused && treeList->IsSelected(focused) ? RowOf(focused) : nullptr;
}

QString TfrmQzDropDownStringListChooser::GetSelectedText() const
{
    const TQzPVirtualNodeList sel = treeList->SelectedNodes();
    TTextDataObject* row = sel.isEmpty() ? nullptr : RowOf(sel.first());
    return row ? row->FCaption : QString();
}

void TfrmQzDropDownStringListChooser::LoadContent()
{
    // Parameters of another type, or none, throw here, before the rows of the previous drop are
    // touched.
    auto* p = dynamic_cast<TfrmQzDropDownStringListChooserParms*>(ExtraParams());
    if (!p)
        throw EAppBaseException(QStringLiteral("GetExtraParams is nil!"));
    FImages = p->FImages;
    const bool busy = QzUiUtils::SetScreenBusyCursor(true);
    treeList->BeginUpdate();
    treeList->Model()->Clear();
    FRows.Clear();
    if (p->FUseDataObjectList) {
        // the rows move here: the caller's list is left empty and owns nothing
        while (p->FDataObjectList.Count() > 0) {
            TObject* row = p->FDataObjectList.Items(0);
            // Extract takes the row out without freeing it, so it is never in both lists. Loading
            // again from the same parameters would therefore find no rows.
            p->FDataObjectList.Extract(row);
            FRows.Add(row);
        }
        p->FDataObjectList.SetOwnsObjects(false);
    } else {
        // Example: "a\r\n\nb\n" splits into "a\r", "", "b" and "", giving the rows "a", an empty
        // one and "b". Blank lines inside the text are kept, and an empty text gives no rows at
        // all.
        const QStringList lines = p->FStringList.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString line = lines.at(i);
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (i == lines.size() - 1 && line.isEmpty())
                break; // the line break after the last line starts no row
            auto* row = new TTextDataObject;
            row->FCaption = line;
            FRows.Add(row);
        }
    }
    for (int i = 0; i < FRows.Count(); ++i) {
        PVirtualNode node = treeList->Model()->AddChild(nullptr, FRows.Items(i));
        Q_UNUSED(node);
    }
    treeList->EndUpdate();
    // The object is matched by its address, so it must be one of the rows moved in above; rows
    // made from text lines are new on each load and cannot match. This has to wait until the nodes
    // exist.
    if (p->FSelectedDataObject)
        if (PVirtualNode node = treeList->GetTreeNodeByData(p->FSelectedDataObject))
            treeList->SetSelectedFocusedNode(node, true);
    // The nodes are new and have not been filtered yet, so a search still in force must be applied
    // to them.
    RefilterIfSearching();
    if (busy)
        QzUiUtils::SetScreenBusyCursor(false);
}

QString TfrmQzDropDownStringListChooser::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring)
{
    Q_UNUSED(forMeasuring);
    TTextDataObject* row = RowOf(node);
    // Returns with `handled` unchanged, which leaves the cell to the caller.
    if (column != 0 || !row || row->FCaption.isEmpty())
        return QString();
    // the caption is text, not mark-up: it is escaped before the match is marked
    const QString marked = QzChooserText::MarkMatches(
        row->FCaption, SearchText(), QStringLiteral("<span style=\"color: red\">"), QStringLiteral("</span>"));
    // Only the row under the mouse gets an extra style: an underline if it is selected, a
    // background tint otherwise. With a font size of 13, an unselected hot row gets "font-size:13;
    // background-color: #c7edcc;".
    QString hotStyle;
    if (node == treeList->HotNode())
        hotStyle = treeList->IsSelected(node) ? QStringLiteral("text-decoration: underline;")
                                              : QStringLiteral("background-color: #c7edcc;");
    handled = true;
    // The style and the caption are filled in by one arg call, in a single pass. With chained
    // calls, a caption containing "%3" or another place marker could be taken for part of the
    // template.
    return QStringLiteral("<p style=\"font-size:%1; %2\">%3</p>").arg(HtmlFontSizePt()).arg(hotStyle, marked);
}

void TfrmQzDropDownStringListChooser::PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel,
                                                             float aScale)
{
    // The inherited scaling runs first, so that the tree font set below is the one that stays.
    TfrmQzSearchableDropdown::PerformUserCustomScale(aBaseFontSizePt, aBaseHtmlFontSizePixel, aScale);
    QFont f = treeList->font();
    // Points are the same size on every screen: only the user's scale applies.
    f.setPointSize(QzUiUtils::ScaleFontSizeByFactors(aBaseFontSizePt, 1.0f, aScale, true));
    treeList->setFont(f);
}

#pragma once

// The searchable drop-down: a search box over a string tree with HTML rows, filtered as the user
// types, with the keys of TQzSearchListKeys. Enter or a click on a row closes accepting it. The
// subfolder, file and string-list choosers build on it; the first two share the file-system part
// (TfrmQzFileSysDropdown): a flat list of the entries below a folder, shown relative to it.

#include "foundation/AppBaseException.h"
#include "foundation/QzFileSysObjUtilsU.h"
#include "ui/QzBaseDropdownFormU.h"
#include "ui/QzHtmlVirtualTreePainter.h"

#include <memory>

class QLineEdit;
class TqzChromePanel;
class TQzSearchListKeys;
class TVirtualTreeFilterImplementer;

class TfrmQzSearchableDropdown : public TfrmQzBaseDropdown, public IHtmlTreePainterSupport
{
    Q_OBJECT
public:
    explicit TfrmQzSearchableDropdown(QWidget* Owner = nullptr);
    ~TfrmQzSearchableDropdown() override;

    /// Focuses the search box when the form is visible and the box can take the focus.
    void TryFocusFileFilterBox();
    void PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale) override;
    /// The search box's text without blanks and control characters at its ends.
    QString SearchText() const;

    TqzChromePanel* pnlTopToolbar = nullptr;
    QLineEdit* edtSearch = nullptr;
    TQzStringTree* treeList = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    /// Runs the filter now when the search box holds text (after the rows were rebuilt).
    void RefilterIfSearching();
    /// The design height of the search bar.
    virtual int ToolbarDesignHeight() const { return 36; }
    /// The empty-list text after a load: "Not found!" or its translation.
    static QString NotFoundText();

    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
    TVirtualTreeFilterImplementer* FFilter = nullptr;
    TQzSearchListKeys* FKeys = nullptr;
};

/// The folder, delimiter and kind of a file-system drop.
struct TQzFileSysDropSettings
{
    QString Dir;
    QString PathDelim = QStringLiteral("/");
    bool ReturnFullPath = false;
    QString Extensions;
    bool Recursive = false;
    TFileSysObjTypes Types = 0;
    TFileSortKind SortKind = TFileSortKind::fskSortByFullName_FileFirst;
};

/// The parameters every folder-content drop-down takes: the folder, how a pick is written back, and
/// whether entries at every depth are listed.
class TQzFileSysDropParms : public TBaseExtraParams
{
public:
    TQzFileSysDropParms(QString ADir, QString APathDelim, bool AReturnFullPath, bool ARecursive,
                        bool AOwnedByDropDownForm)
        : TBaseExtraParams(AOwnedByDropDownForm),
          FDir(std::move(ADir)),
          FPathDelim(std::move(APathDelim)),
          FReturnFullPath(AReturnFullPath),
          FRecursive(ARecursive)
    {}
    QString FDir;
    QString FPathDelim;
    bool FReturnFullPath;
    bool FRecursive;

    /// The settings these give for entries of `types`, listed in `sortKind` order.
    TQzFileSysDropSettings Settings(TFileSysObjTypes types, TFileSortKind sortKind) const
    {
        TQzFileSysDropSettings s;
        s.Dir = FDir;
        s.PathDelim = FPathDelim;
        s.ReturnFullPath = FReturnFullPath;
        s.Recursive = FRecursive;
        s.Types = types;
        s.SortKind = sortKind;
        return s;
    }
};

class TfrmQzFileSysDropdown : public TfrmQzSearchableDropdown
{
    Q_OBJECT
public:
    explicit TfrmQzFileSysDropdown(QWidget* Owner = nullptr);
    ~TfrmQzFileSysDropdown() override;

    /// A drop through the base: no accept procedure (one of an earlier drop is not kept).
    void DropDown(QWidget* ADropDownControl, bool aSetWidthAsControl, const QString& aCurrentSelectedText,
                  const QString& aControlTextPropName, TBaseExtraParams* aExtraParams, int aScreenX = -1,
                  int aScreenY = -1) override;
    /// A drop whose entries pass `aOnAcceptFileSysObjProc` (this drop only).
    void DropDown(TOnAcceptFileSysObjProc aOnAcceptFileSysObjProc, QWidget* ADropDownControl, bool aSetWidthAsControl,
                  const QString& aCurrentSelectedText, const QString& aControlTextPropName,
                  TBaseExtraParams* aExtraParams, int aScreenX = -1, int aScreenY = -1);

    /// The row's path below the folder, with the drop's delimiter.
    QString RowText(PVirtualNode node) const;
    /// Empty without a selection; the full path or the row text.
    QString GetSelectedText() const override;
    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;
    TFileSysObj* FsoOf(PVirtualNode node) const;

protected:
    /// The drop's folder and kind; raises "file loading parameters are missing!" without parameters.
    virtual TQzFileSysDropSettings DropSettings() const = 0;
    /// The form's parameters as the chooser's own class; raises when the form was dropped without them.
    template <class TParms>
    const TParms& DropParms() const
    {
        auto* p = dynamic_cast<const TParms*>(ExtraParams());
        if (!p)
            throw EAppBaseException(QStringLiteral("file loading parameters are missing!"));
        return *p;
    }
    void LoadContent() override;
    /// The entries' sizes follow their names (files only).
    virtual bool ShowSizes() const { return false; }

private:
    std::unique_ptr<TFileSysObj> FRoot;
    QString FRootPath;
    QString FPathDelim = QStringLiteral("/");
    bool FReturnFullPath = false;
    TOnAcceptFileSysObjProc FAccept;
};

namespace QzChooserText {
/// " (size)" in a grey span.
QString SizeSuffixHtml(qint64 size);
} // namespace QzChooserText

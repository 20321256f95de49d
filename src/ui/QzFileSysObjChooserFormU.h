#pragma once

// Modal choosers of a file or a folder below one folder, at any depth, as one flat searchable list
// of paths relative to it (the folder part grey, files with their sizes). OK answers the full path
// of the pick. Each of the two kinds has one shared dialog.

#include "foundation/QzFileSysObjUtilsU.h"
#include "ui/QzHtmlVirtualTreePainter.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TQzSearchListKeys;
class TVirtualTreeFilterImplementer;

class TfrmQzFileSysObjChooser : public QDialog, public IHtmlTreePainterSupport
{
    Q_OBJECT
public:
    explicit TfrmQzFileSysObjChooser(QWidget* aOwner = nullptr);
    ~TfrmQzFileSysObjChooser() override;

    /// On entry `aChosenFileSysObj` is the row text to preselect; on OK it receives the full path of
    /// the pick (empty when nothing is selected) and the answer is true; otherwise it is unchanged.
    virtual bool ShowTheForm(const QString& aDir, QWidget* aParentForm, QString& aChosenFileSysObj,
                             const QString& aCaption, const QString& aExtList, bool aAllowCreateNew);
    /// (Re)loads the rows from the root folder; a folder that is not there empties the list.
    void LoadFileSysObjsFromFolder(const QString& aPathDelim);
    void TryFocusFileFilterBox();
    virtual void PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale);

    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;
    /// The row text: the path below the root, starting with the delimiter ("/sub/b.png").
    QString RowText(PVirtualNode node) const;
    TFileSysObj* FsoOf(PVirtualNode node) const;
    /// The full path of the first selected row; empty without one.
    QString SelectedFullPath() const;
    void SetRootFolder(const QString& dir) { FRootFolder = dir; }
    QString RootFolder() const { return FRootFolder; }
    void SetExtList(const QString& extList) { FExtList = extList; }
    void SetPreselection(const QString& text) { FPreselection = text; }

    QLabel* lblCaption = nullptr;
    QLineEdit* edtSearch = nullptr;
    TQzStringTree* treeList = nullptr;
    QWidget* pnlBottomToolbar = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    virtual QString GetExtList() const { return FExtList; }
    virtual TFileSysObjTypes GetFsoTypes() const;
    virtual void EnableCreateNewButton(bool aEnable) = 0;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QWidget* FParentForm = nullptr;

private:
    void UpdateOkButton();

    int FHtmlFontSize = 13;
    QString FExtList;
    std::unique_ptr<TFileSysObj> FRoot;
    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
    TVirtualTreeFilterImplementer* FFilter = nullptr;
    TQzSearchListKeys* FKeys = nullptr;
    QString FPathDelim = QStringLiteral("/");
    QString FRootFolder;
    QString FRootPath;
    QString FPreselection;
};

class TfrmQzFileChooser : public TfrmQzFileSysObjChooser
{
    Q_OBJECT
public:
    explicit TfrmQzFileChooser(QWidget* aOwner = nullptr);
    ~TfrmQzFileChooser() override;
    static TfrmQzFileChooser* GetInst();
    static bool HasInstance();
    QPushButton* btnAddFile = nullptr;

    /// Picks an image file and asks which sub-folder it is for; copying it is not offered yet.
    void AddFile();

protected:
    TFileSysObjTypes GetFsoTypes() const override;
    void EnableCreateNewButton(bool aEnable) override;
};

class TfrmQzDirChooser : public TfrmQzFileSysObjChooser
{
    Q_OBJECT
public:
    explicit TfrmQzDirChooser(QWidget* aOwner = nullptr);
    ~TfrmQzDirChooser() override;
    static TfrmQzDirChooser* GetInst();
    static bool HasInstance();

    using TfrmQzFileSysObjChooser::ShowTheForm;
    bool ShowTheForm(const QString& aDir, QWidget* aParentForm, QString& aChosenFileSysObj, const QString& aCaption,
                     bool aEnableCreateNewDirButton);
    void EnableCreateNewDirButton(bool aEnable);
    QPushButton* btnCreateNewDir = nullptr;

protected:
    QString GetExtList() const override { return QString(); }
    TFileSysObjTypes GetFsoTypes() const override;
    /// The folder button was set by EnableCreateNewDirButton already.
    void EnableCreateNewButton(bool) override {}
};

/// The extensions the file chooser lists unless told otherwise.
inline constexpr const char* QzImageExtList = ".svg;.png;.jpg;.jpeg;.gif;.webp;.bgp";

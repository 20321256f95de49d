#pragma once

// The metadata page of every item whose kind has no page of its own: files other than the main
// document kind, folders without their default document, and the project folder. It shows the
// star, the times, the size (the number of items for a folder), status, label, tags and notes;
// the notes are stored on every change.

#include "views/DocMetadataSubpanel.h"

class QLabel;
class QTextEdit;
class QToolButton;

class TfrmAnyFileMetadataSubpanel : public TfrmBaseDocMetadataSubpanel
{
    Q_OBJECT
public:
    TfrmAnyFileMetadataSubpanel(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    void LoadMetadataToUI(const QString& aFilePath, const std::shared_ptr<TSQLFileMeta>& aMeta) override;
    void ClearUI() override;
    void SetReadOnly(bool aReadOnly) override;

    /// The size text of an item: a file's size, or a folder's number of direct children with "Items".
    static QString SizeText(TFileSysObjEx* aFso, const QString& aPath);

    QWidget* pnlClient = nullptr;
    QToolButton* btnStar = nullptr;
    QLabel* lblCreated = nullptr;
    QLabel* lblModDate = nullptr;
    QLabel* lblFileSize = nullptr;
    QToolButton* btnStatus = nullptr;
    QToolButton* btnLabel = nullptr;
    QWidget* pnlTagsParent = nullptr;
    QLabel* lblNotes = nullptr;
    QTextEdit* memNotes = nullptr;
    QWidget* pnlFileName = nullptr;
    QLabel* lblFileName = nullptr;

private:
    /// Star, status, label and notes as for no item.
    void ClearItemFields();
    void memNotesChange();
};

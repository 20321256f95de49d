#pragma once

// The metadata sidebar of a project tab: the page of the one selected item. It keeps one page per
// kind of item (by lower-case extension; a folder with its default document counts as a main
// document; every kind without a page of its own shares one any-file page), makes each on first
// need and shows one at a time. It follows the project's selection, also while its panel is hidden.

#include "app/QzEventBus.h"
#include "workspace/SidebarImplHelper.h"

#include <QString>

#include <map>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class TFileSysObjEx;
class TfrmBaseDocMetadataSubpanel;

class TfrmDocMetadata : public TfrmBaseSidebar
{
    Q_OBJECT
public:
    static constexpr const char* cAnyFileKey = "._anyfile_";

    TfrmDocMetadata(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                    TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmDocMetadata() override;
    bool NeedsWorkspaceEventBus() const override { return true; }

    void HandleNewlySelectedFile(TFileSysObjEx* aFso);
    /// The key of the page for an item: its lower-case extension with the dot, the main document
    /// extension for a folder (not the project folder) that holds its default document.
    static QString KeyForItem(TFileSysObjEx* aFso);
    TfrmBaseDocMetadataSubpanel* GetSubpanelForExt(const QString& aKey);
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    /// Stores the typed text every page still holds.
    void FlushPendingEdits();

    const std::map<QString, TfrmBaseDocMetadataSubpanel*>& Subpanels() const { return FSubpanels; }
    TfrmBaseDocMetadataSubpanel* VisibleSubpanel() const;

    QScrollArea* sboxClient = nullptr;
    QLabel* lblSelectFileHint = nullptr;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void OnDocSelected(const void* aSender);
    TfrmBaseDocMetadataSubpanel* CreateSubpanel(QString aKey, bool aUseFallback);
    void HideOtherSubpanels(TfrmBaseDocMetadataSubpanel* aShown);
    void ShowCurrentSelection();

    QWidget* FClientBody = nullptr;
    QVBoxLayout* FClientLayout = nullptr;
    std::map<QString, TfrmBaseDocMetadataSubpanel*> FSubpanels;
    TQzSubscriptions FSubscriptions;
};

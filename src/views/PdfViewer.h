#pragma once

// The PDF viewer: our own page view over the PDF module (poppler) (pages drawn as they come into view, fit to the
// page height or width or a zoom in percent, every search hit painted and the current one
// stronger), the page number box and zoom buttons in the top bar, and a find box per viewer in
// which Next at the last hit and Previous at the first start the search over again.

#include "views/Viewers.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class IPdfDocument;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

/// A PDF that cannot be shown (damaged, not a PDF, protected by a password).
QUIRE_DECLARE_EXCEPTION(EPdfLoadError, EAppBaseException)

class TQzPdfView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class TZoomMode { zmPercent, zmFitHeight, zmFitWidth };
    struct THit
    {
        int Page = 0;
        QRectF Rect; ///< in points on the page
    };

    explicit TQzPdfView(QWidget* parent = nullptr);
    ~TQzPdfView() override;

    /// Raises EPdfLoadError when the file cannot be shown; the previous document is closed first.
    void LoadFromFile(const QString& path);
    void CloseDocument();
    int PageCount() const { return int(FPageSizes.size()); }
    /// The page at the top of the view (0-based).
    int PageIndex() const;
    void GotoPage(int index);

    TZoomMode ZoomMode() const { return FZoomMode; }
    void SetZoomMode(TZoomMode mode);
    /// The zoom in percent that the view draws at (for a fitted view, the fitted zoom).
    double ZoomPercent() const;
    void SetZoomPercent(double percent);

    bool SearchHighlightAll = true;
    bool SearchMatchCase = false;
    bool SearchWholeWords = false;
    int SearchCount() const { return int(FHits.size()); }
    int SearchIndex() const { return FSearchIndex; }
    const std::vector<THit>& Hits() const { return FHits; }
    /// Searches the whole document with the current flags and goes to the first hit; false when
    /// nothing was found.
    bool SearchAll(const QString& text);
    bool FindNext();
    bool FindPrevious();
    void ClearSearch();
    bool HasNextSearchMatch() const { return SearchCount() > 0 && FSearchIndex < SearchCount() - 1; }
    bool HasPreviousSearchMatch() const { return SearchCount() > 0 && FSearchIndex > 0; }

    /// Where a page sits in the laid-out document, in view pixels at the current zoom.
    QRect PageRect(int index) const;
    /// A page drawn at the current zoom (what the view paints), null without a document.
    QImage RenderPage(int index);

signals:
    /// The view scrolled vertically.
    void scrolled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double scale() const; ///< view pixels per point
    void relayout();
    void showHit();

    std::unique_ptr<IPdfDocument> FDoc;
    std::vector<QSizeF> FPageSizes; ///< points
    std::vector<int> FPageTops;     ///< view pixels at the current zoom
    int FDocHeight = 0, FDocWidth = 0;
    TZoomMode FZoomMode = TZoomMode::zmFitWidth;
    double FZoomPercent = 100;
    std::vector<THit> FHits;
    int FSearchIndex = 0;
    QCache<qint64, QImage> FRendered;
};

class TfrmQzPdfiumMiniSearchDialog;

class TfrmPdfViewer : public TfrmBaseViewer
{
    Q_OBJECT
public:
    TfrmPdfViewer(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                  TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmPdfViewer() override;

    /// Clears a running search, loads the file (raising EPdfLoadError when it cannot be shown) and
    /// goes to page 1.
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    /// A file that cannot be shown is reported to the user here; the container then removes the tab.
    bool HandleFileOpenException(const std::exception& aExp) override;
    bool FocusEditor() override;

    void ZoomBy(double delta);
    /// The find box, made on first use.
    TfrmQzPdfiumMiniSearchDialog* FindBox();
    void ShowFindDialog();
    /// Goes to the page the page box shows (what Enter in it queues).
    void GotoEditedPage();
    void UpdatePageIndexEdit();

    TQzPdfView* PdfControl() const { return FPdf; }
    QSpinBox* edtPageIndex = nullptr;
    QLabel* lblPageCount = nullptr;
    QAction* actFitPage = nullptr;
    QAction* actFitWidth = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actFind = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TQzPdfView* FPdf = nullptr;
    TfrmQzPdfiumMiniSearchDialog* FFindBox = nullptr;
};

class TfrmQzPdfiumMiniSearchDialog : public QDialog
{
    Q_OBJECT
public:
    TfrmQzPdfiumMiniSearchDialog(TQzPdfView* pdf, QWidget* parent = nullptr);
    TQzPdfView* PdfViewer() const { return FPdf; }
    void SetPdfViewer(TQzPdfView* pdf);
    /// The next hit; at the last one (or with none) the search runs again from the start.
    void FindNextMatch();
    /// The previous hit; at the first one (or with none) the search runs again from the start.
    void FindPreviousMatch();

    QLineEdit* edtSearch = nullptr;
    QCheckBox* chkWholeWords = nullptr;
    QCheckBox* chkCase = nullptr;
    QPushButton* btnPrev = nullptr;
    QPushButton* btnNext = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void UpdateButtons();
    QPointer<TQzPdfView> FPdf;
};

#pragma once

// Read-only viewers of the pictures a project holds: the base every viewer shares (a light grey
// page with a toolbar strip), the raster image viewer (wheel zoom about the mouse, drag to pan,
// rotation, double-click back to 100 %) and the SVG viewer (drawn once, at its own size).

#include "workspace/FileEditors.h"

#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;
class QGraphicsSimpleTextItem;
class QScrollArea;
class QSvgRenderer;

class TfrmBaseViewer : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    TfrmBaseViewer(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmDocContent; }
    static QColor BackColor() { return QColor(0xF2, 0xF2, 0xF2); }

    /// Holds the viewer's own control and the toolbar strip.
    QWidget* pnlClient = nullptr;
    QWidget* pnlTopToolbar = nullptr;
    QAction* actRotateLeft = nullptr;
    QAction* actRotateRight = nullptr;

protected:
    /// Puts the viewer's control into the client panel (below the strip, or above it with
    /// `toolbarAtBottom`).
    void SetViewerControl(QWidget* control, bool toolbarAtBottom);
};

/// The raster view: zooms by 15 % per wheel notch about the mouse, pans by dragging.
class TQzImageView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit TQzImageView(QWidget* parent = nullptr);
    void SetImage(const QImage& image);
    QImage Image() const { return FImage; }
    void SetMessage(const QString& text);
    /// The zoom in percent (100 = one image pixel per screen pixel).
    double Zoom() const;
    void SetZoom(double percent);
    /// Zooms by `notches` wheel steps (positive: in) keeping the image point under `viewportPos`.
    void ZoomAt(const QPoint& viewportPos, int notches);
    /// Back to 100 % when the zoom differs; true when it changed.
    bool ResetZoom();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage FImage;
    QGraphicsPixmapItem* FItem = nullptr;
    QGraphicsSimpleTextItem* FMessage = nullptr;
};

class TfrmImageViewer : public TfrmBaseViewer
{
    Q_OBJECT
public:
    TfrmImageViewer(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                    TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    /// Reads the picture (its format found from its content); false, with the view empty, when it
    /// cannot be read or would decode larger than MaxDecodedBytes.
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    void RotateLeft();
    void RotateRight();
    static constexpr qint64 MaxDecodedBytes = qint64(512) * 1024 * 1024;

    TQzImageView* pnlViewer = nullptr;
};

class TfrmSvgViewer : public TfrmBaseViewer
{
    Q_OBJECT
public:
    TfrmSvgViewer(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                  TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmSvgViewer() override;
    /// Draws the file at its own size; false, with the panel cleared, when it cannot be read.
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    /// The drawing as last rendered (null when the last file could not be read).
    QImage Drawing() const { return FDrawing; }

    QScrollArea* pnlViewer = nullptr;

private:
    QLabel* FCanvas = nullptr;
    std::unique_ptr<QSvgRenderer> FSvgReader;
    QImage FDrawing;
};

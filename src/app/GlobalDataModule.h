#pragma once

// The process-wide data module: the icon-font image lists scaled to the screen, the image source of
// every HTML view ("/ImageList/<list>/<index>"), the file-type icons of corkboard cards, activation
// forwarding to the host application, and the crash hook that silences background crashes already
// reported. Made once at start-up and kept until the process ends; UI thread unless said otherwise.

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class TCentralDb;
class TQzEventBus;
class IApp;
struct TEndUserBug;
struct TExceptionIdentity;

/// An image list whose icons are glyphs of the icon font, drawn at the list's size.
class TIconFontImageList
{
public:
    TIconFontImageList(QString name, QVector<char32_t> glyphs, QString color = QStringLiteral("#555555"));
    const QString& Name() const { return FName; }
    int Count() const { return int(FGlyphs.size()); }
    char32_t Glyph(int index) const { return FGlyphs.value(index); }
    const QString& Color() const { return FColor; }
    /// The colour one icon is drawn in: its own when it has one, else the list's.
    QString ColorOf(int index) const { return FGlyphColors.value(index, FColor); }
    void SetGlyphColor(int index, QString color) { FGlyphColors.insert(index, std::move(color)); }
    int Width() const { return FSize; }
    int Height() const { return FSize; }
    void SetSize(int size) { FSize = size; }

private:
    QString FName;
    QVector<char32_t> FGlyphs;
    QString FColor;
    QHash<int, QString> FGlyphColors;
    int FSize = 20;
};

/// Draws one icon of a list as PNG bytes; the default uses the icon font (needs a GUI application).
using TIconRenderer = std::function<QByteArray(const TIconFontImageList& list, int index)>;

class TdmGlobal : public QObject
{
    Q_OBJECT
public:
    /// The icon font's family and the file the program loads it from.
    static const QString IconFontFamily;
    static QString IconFontFilePath();

    explicit TdmGlobal(QObject* parent = nullptr, TIconRenderer renderer = {});
    ~TdmGlobal() override;

    /// The process's module (null before it is made).
    static TdmGlobal* Instance();

    /// Loads the icon font; false (after telling the user) when it cannot be loaded.
    bool LoadIconFont();
    /// Reads the system's font list on a worker of Qt's pool (the font database's calls may run on
    /// any thread), so that the first text the window draws, and LoadIconFont, find it read; a call
    /// that comes first waits for it. False when it was started already or there is no application.
    static bool ReadFontsInBackground();

    /// 20 pixels at 130 pixels per inch, scaled to `ppi` with rounding; a user scale other than 1
    /// multiplies it, dropping the fraction.
    static int CalcIconSize(double ppi, double userScale);
    /// Sizes the standard, status and label lists and empties the image caches.
    void UpdateIconSizeScale(double ppi, double userScale);
    int IconSize() const { return FIconSize; }

    TIconFontImageList& NormalImageList() { return *FNormal; }
    TIconFontImageList& StatusImageList() { return *FStatus; }
    TIconFontImageList& LabelImageList() { return *FLabel; }
    TIconFontImageList& CorkboardImageList() { return *FCorkboard; }
    /// The status (or label) list for an index below 1000, else null.
    TIconFontImageList* DetectImageListForStatusByIconIndex(int iconIndex);
    TIconFontImageList* DetectImageListForLabelByIconIndex(int iconIndex);
    /// A negative index becomes icon 70 of the standard list.
    void EnsureIconIndex(int& iconIndex, TIconFontImageList*& imageList);

    /// The image source of the HTML views: PNG bytes of "/ImageList/<list>/<index>" (list names
    /// "Status", "Label", "Standard", ignoring case), empty for any other address. Cached until
    /// the icon size changes.
    QByteArray OnGetImageHandlerForHtmlCompLib(const QString& address);
    int CachedImageCount() const { return int(FImageCache.size()); }
    /// The same icon as a pixmap for widgets: drawn straight from the icon font (no PNG on the way)
    /// or decoded from a given renderer's bytes, and cached the same way. Null for any other address.
    /// UI thread only.
    QPixmap IconPixmap(const QString& address);

    /// One file-type icon of the cards: its key, the icon of `CorkboardImageList` it shows, and the
    /// extensions that show it too.
    struct TCardIcon
    {
        QString Key;
        int Index = 0;
        QStringList Aliases;
    };
    /// Every card icon, in the order they are registered with the card images.
    static const QVector<TCardIcon>& CardIconTable();
    /// The card icon key of a file extension (".docx", "folder", ".ImageFile", ".pdf", ".txt", or
    /// ".UnknownFile"), ignoring case, and the icon of `CorkboardImageList` each key shows.
    static QString CardIconKeyForExt(const QString& ext);
    static int CardIconIndex(const QString& key);
    /// A card icon key's picture as PNG bytes (empty without a GUI application).
    QByteArray CardIconPng(const QString& key);

    TCentralDb* CentralDb() const { return FCentralDb.get(); }
    void SetCentralDb(std::shared_ptr<TCentralDb> db) { FCentralDb = std::move(db); }
    TQzEventBus* GlobalEventBus() const { return FGlobalEventBus; }
    void SetGlobalEventBus(TQzEventBus* bus);
    /// The host application activation is forwarded to (not owned).
    void SetApp(std::shared_ptr<IApp> app) { FApp = std::move(app); }

    /// The crash hook: true when the crash is silenced (a background crash already reported);
    /// otherwise lets the host add its facts to the report. Never throws. Any thread.
    bool HandleCaughtException(const TExceptionIdentity& identity, bool isMainThread, TEndUserBug* report);
    /// Called after each report the issue upload sent: counts it in the central database
    /// (asynchronously when called on the UI thread).
    void OnReportSubmitted(const TEndUserBug& report, bool success, bool onMainThread);

    /// The text shown when the icon font is missing (the font file exists beside the program or not).
    static QString FontMissingText(bool fontFileExists);

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    /// The list and index of an "/ImageList/<list>/<index>" address; false for any other address.
    bool ResolveImageAddress(const QString& address, TIconFontImageList*& list, int& index) const;

    std::unique_ptr<TIconFontImageList> FNormal, FStatus, FLabel, FCorkboard;
    TIconRenderer FRenderer;
    bool FFontRenderer = false; ///< FRenderer is the icon font's own
    int FIconSize = 20;
    QHash<QString, QByteArray> FImageCache;
    QHash<QString, QPixmap> FPixmapCache;
    std::shared_ptr<TCentralDb> FCentralDb; ///< shared with the central database manager
    TQzEventBus* FGlobalEventBus = nullptr;
    std::shared_ptr<IApp> FApp;
};

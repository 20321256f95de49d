#pragma once

// The card image source: the four card backgrounds (nine-patch pictures of the program's own,
// rendered once at their inner size), thumbnails of them for the pickers, and the file-type icons
// of the cards, found by extension through an alias table. One instance serves the whole program.

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

/// What a card and the pickers ask of the image source. The images stay owned by the source.
class ICorkboardImageProvider
{
public:
    virtual ~ICorkboardImageProvider() = default;
    /// The background of that name; an unknown or empty name gives the default (pink) one.
    virtual const QImage* GetCardBgBitmap(const QString& aName) = 0;
    virtual const QImage* GetFileTypeIconBitmap(const QString& aExt) = 0;
    virtual int GetCardBgCount() const = 0;
    /// Empty for an index outside 0..count-1.
    virtual QString GetCardBgName(int aIndex) const = 0;
    /// One 100 x 96 thumbnail per background, in the order of the names.
    virtual const QList<QImage>& GetCardBgThumbnails() const = 0;
    virtual QString GetDefaultCardBgName() const = 0;
};

class TdmCorkboardGraphics : public ICorkboardImageProvider
{
public:
    static constexpr int cThumbWidth = 100;
    static constexpr int cThumbHeight = 96;

    /// The program's instance, made on first use.
    static TdmCorkboardGraphics& GetInstance();

    /// Renders the built-in backgrounds; throws EAppBaseException "Error loading nine-patch PNG
    /// from resource: <name>" when one cannot be read.
    TdmCorkboardGraphics();

    const QImage* GetCardBgBitmap(const QString& aName) override;
    const QImage* GetFileTypeIconBitmap(const QString& aExt) override;
    int GetCardBgCount() const override { return int(FNames.size()); }
    QString GetCardBgName(int aIndex) const override;
    const QList<QImage>& GetCardBgThumbnails() const override { return FThumbnails; }
    QString GetDefaultCardBgName() const override { return QStringLiteral("LIGHT_PINK_CARD_BG"); }

    /// Appends an icon for the extension (kept lower-case; the first entry of an extension wins).
    void AddFileTypeIconBitmap(const QString& aFileExt, const QImage& aBmp32);
    /// The same from PNG bytes; false when they are no picture.
    bool AddFileTypeIconPng(const QString& aFileExt, const QByteArray& aPng);
    void ClearFileTypeIconCache() { FIcons.clear(); }
    /// Lets an extension use another extension's icon (replaces an earlier alias of it).
    void RegisterFileExtensionAlias(const QString& aFileExt, const QString& aAlias);

    /// The built-in background of a name as a nine-patch resource path.
    static QString ResourcePathOf(const QString& aName);
    /// The two built-in icons (a folder, a page), 96 x 96, drawn by the program.
    static QImage DrawBuiltInIcon(bool aFolder);

private:
    void LoadCardBackgrounds();
    void LoadBuiltInFileTypeIcons();
    const QImage* findIcon(const QString& ext) const;

    QStringList FNames;
    QHash<QString, QImage> FBackgrounds;
    QList<QImage> FThumbnails;
    std::vector<std::pair<QString, QImage>> FIcons;
    QHash<QString, QString> FAliases;
};

#pragma once

// A .docx document held by the native engine: the object model's document over an in-memory
// package. One document is used by one thread at a time; different documents are independent.

#include "docx/WordObjectModel.h"

#include <QHash>
#include <memory>
#include <pugixml.hpp>
#include <vector>

// The content types of a document's and a template's main part.
inline constexpr const char* kDocxDocumentMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr const char* kDocxTemplateMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";

class TDocxPackage;
class TNativeWordApplication;

class TNativeWordDocument : public IWordDocument, public std::enable_shared_from_this<TNativeWordDocument>
{
public:
    /// Takes over a loaded package; `fullName` empty for a new document.
    TNativeWordDocument(std::unique_ptr<TDocxPackage> package, const QString& fullName, bool readOnly,
                        std::weak_ptr<TNativeWordApplication> app);
    ~TNativeWordDocument() override;

    QString FullName() override;
    bool Saved() override;
    void SetSaved(bool saved) override;
    IWordRangePtr Content() override;
    IWordSectionsPtr Sections() override;
    IWordParagraphsPtr Paragraphs() override;
    IWordStylesPtr Styles() override;
    IWordStoryRangesPtr StoryRanges() override;
    QVariant BuiltInDocumentProperty(int index) override;
    std::optional<qint64> ComputeStatistics(int statistic) override;
    int ProtectionType() override;
    void Protect(int type, bool noReset, const QString& password) override;
    void Unprotect(const QString& password) override;
    void UndoClear() override;
    void CopyStylesFromTemplate(const QString& templatePath) override;
    void SaveAs(const TWordSaveAsArgs& args) override;
    void Save() override;
    void Close(bool saveChanges) override;
    IWordWindowPtr ActiveWindow() override;
    IWordBibliographyPtr Bibliography() override;

    // ---- for the engine's own objects

    TDocxPackage& Package() { return *FPackage; }
    /// The main part's name ("word/document.xml").
    const QString& MainPart() const { return FMainPart; }
    /// The w:body element.
    pugi::xml_node Body();
    /// Records a change of a part: the document is unsaved from now on. Changes of the main
    /// story's structure also invalidate paragraph and section objects taken earlier.
    void Changed(const QString& partName, bool structure);
    /// Bumped by every structural change of the main story.
    quint64 Generation() const { return FGeneration; }
    /// The paragraphs of the main story in document order (table cells included, text boxes not).
    const std::vector<pugi::xml_node>& ParagraphNodes();
    /// Outline level of a paragraph (1-9, 10 body text) through its own setting and its styles.
    int OutlineLevelOf(const pugi::xml_node& paragraph);
    /// The main story's text (cached until the next change).
    const QString& ContentText();
    /// The part of a relationship id of the main part.
    QString PartOfRelationship(const QString& relId);
    /// Bumped whenever a bibliography source is added or deleted.
    quint64& SourcesGeneration() { return FSourcesGeneration; }
    /// Raises unless the document can be changed.
    void CheckOpen() const;
    /// Copies the style named `name` (ignoring case) from another open document, as the organizer
    /// does; documents never saved have no name to be found by, so this goes by the objects.
    void CopyStyleFrom(TNativeWordDocument& src, const QString& name);

private:
    void RefreshStyleLevels();
    void UpdateStatisticsProperties();
    /// The time of the last change in the core properties, when the file keeps one.
    void StampModified();

    std::unique_ptr<TDocxPackage> FPackage;
    QString FFullName;
    QString FMainPart;
    bool FReadOnly = false;
    bool FSaved = true;
    bool FClosed = false;
    bool FContentChanged = false;
    quint64 FGeneration = 1;
    std::weak_ptr<TNativeWordApplication> FApp;

    quint64 FParagraphsGeneration = 0;
    std::vector<pugi::xml_node> FParagraphs;
    bool FTextValid = false;
    bool FCountsValid = false;
    qint64 FCounts[5] = {}; // words, characters, with spaces, paragraphs, far-east characters
    quint64 FSourcesGeneration = 1;
    QString FText;
    bool FStyleLevelsValid = false;
    QHash<QString, int> FStyleLevels; // style id -> outline level
};

#pragma once

// Opening and converting documents through LibreOffice, the way the word-processor operations promise
// it: opening under retries with a password that makes a protected document fail, conversions chosen
// by Word's save-format numbers, temporary copies of documents that are in use, and clean-up of the
// copies on every path.

#include <QString>
#include <memory>
#include <optional>

class TOfficeInstance;
class TOfficeDocument;

namespace OfficeWordOps {

/// The password passed wherever a prompt would block: a protected document fails instead of asking.
inline constexpr const char* DummyDocPassword = "ForcedFailure$$DummyKeyMakingTheEditorErrorsOutNotPromptAtAll";

/// The user's private temporary folder (mode 0700) where profiles and copies of documents go.
QString PrivateTempFolder();

/// A free path "TEMP_" + the local time as "yyyyMMddhhmm" + the extension of `srcFile` in `folder`;
/// "02", "03"... go before the extension while the name is taken.
QString MakeTempCopyPath(const QString& folder, const QString& srcFile);

/// Word's save format for an extension (with its dot, any case): ".docx" 12, ".doc" 0, ".rtf" 6,
/// ".txt" 7, else the format of the first file converter that saves it, else -1.
int GetSaveFormatByFileExt(const QString& fileExt);

/// Opens a document, `totalRetry` attempts `sleepMs` apart (a time-out or a missing office is not
/// tried again). The last failure carries the history of the earlier ones.
std::shared_ptr<TOfficeDocument> OpenDoc(TOfficeInstance& office, const QString& filePath, const QString& docPassword,
                                         bool showWindow, bool readOnly, int totalRetry = 6, int sleepMs = 500);

/// True when `office` has the document open.
bool IsDocumentOpened(TOfficeInstance& office, const QString& fileFullPath);

/// Converts `srcFile` into `targetFile` in `targetFileFormat` (Word's number; empty means RTF) through
/// `office` (null: the process-wide private instance). A source that the office has open, that
/// another live office has locked, or when `forceToCopySrcFileFirst`, is converted from a temporary
/// copy (beside the target with `useTargetFolderForTempFile`, else in the private temporary folder),
/// which is removed afterwards whatever happens. The save is tried `totalRetry` times `sleepMs` apart.
/// True when the target exists afterwards. Failures get "; File extension in context:" + the source's
/// extension and the error code appended.
bool ConvertFile(const QString& srcFile, const QString& targetFile, std::optional<int> targetFileFormat,
                 const std::shared_ptr<TOfficeInstance>& office, bool forceToCopySrcFileFirst,
                 const QString& docPassword, bool useTargetFolderForTempFile, int totalRetry, int sleepMs);

/// `ConvertFile` with the format of `targetFileExt` and 6 attempts 500 ms apart.
bool ConvertFile(const QString& srcFile, const QString& targetFile, const QString& targetFileExt,
                 const std::shared_ptr<TOfficeInstance>& office, bool forceToCopySrcFileFirst,
                 const QString& docPassword, bool useTargetFolderForTempFile);

/// The page count of a file from the office's live layout (null office: the private instance).
int GetLayoutPageCount(const QString& filePath, const std::shared_ptr<TOfficeInstance>& office = nullptr);

} // namespace OfficeWordOps

#pragma once

// The metadata of a project as one CSV file: UTF-8 with a byte-order mark, CR LF line ends, the
// header line and one unquoted line of eighteen values per document (see MetadataExportColumns for
// how values are cleaned). The file is written whole once the walk ends, also when it was cancelled.

#include "publish/exports/MetadataExportCompiler.h"
#include "publish/framework/BasePublishImpl.h"

class TMetadataToCsvCompilerImpl : public TMetadataExportCompiler
{
public:
    /// The file's whole content for the lines: BOM, header, lines, each ended by CR LF.
    static QByteArray FileContent(const QStringList& aLines);

protected:
    QString DefaultFileName(const QString& aProjectFolder) const override;
    bool BeginOutput(const QString& aTarget) override;
    void WriteRow(const TMetadataExportRow& aRow) override;
    bool EndOutput(bool aKeep) override;

private:
    static void AppendLine(QByteArray& aContent, const QString& aLine);

    QString FTarget;
    QByteArray FContent;
};

class TMetadataToCsvPublishImpl : public TBasePublishImpl
{
public:
    int GetServiceCode() override { return 23; }
    QString GetDefaultOutputFileName(const QString& aProjectFolder) override;
};

namespace MetadataExportPublishing {
/// Registers the CSV and Excel exports' compilers and publish services; once at start-up.
void Register();
} // namespace MetadataExportPublishing

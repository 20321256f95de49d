#pragma once

// The metadata of a project as an Excel workbook (libxlsxwriter, no office program): row 1 holds
// the column names, each further row one document. Values are typed as a spreadsheet would read
// them: counts as numbers, the two file times as dates, the two flags as booleans, the rest as text
// with line breaks kept. The workbook is written to a temporary file beside the target and renamed
// onto it only when complete, so a cancelled or failed export leaves no file behind. Rows stream
// out in constant memory.

#include "publish/exports/MetadataExportCompiler.h"
#include "publish/framework/BasePublishImpl.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class TMetadataToExcelCompilerImpl : public TMetadataExportCompiler
{
public:
    ~TMetadataToExcelCompilerImpl() override;

protected:
    QString DefaultFileName(const QString& aProjectFolder) const override;
    bool BeginOutput(const QString& aTarget) override;
    void WriteRow(const TMetadataExportRow& aRow) override;
    bool EndOutput(bool aKeep) override;

private:
    void Discard();

    QString FTarget;
    QString FTempFile;
    lxw_workbook* FWorkbook = nullptr;
    lxw_worksheet* FSheet = nullptr;
    lxw_format* FDateFormat = nullptr;
    lxw_format* FWrapFormat = nullptr;
    quint32 FRow = 0;
};

class TMetadataToExcelPublishImpl : public TBasePublishImpl
{
public:
    int GetServiceCode() override { return 24; }
    QString GetDefaultOutputFileName(const QString& aProjectFolder) override;
};

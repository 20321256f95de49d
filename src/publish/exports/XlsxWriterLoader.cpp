// libxlsxwriter, loaded when the first workbook is written. Only the Excel export uses it, so the
// program does not link it: the few libxlsxwriter functions the export calls are defined here, and
// the first call opens the installed library and passes every call on to it. Where the library cannot
// be opened, a new workbook cannot be made (null), as libxlsxwriter itself reports a failure, and
// `Available` says why.
//
// The definitions are hidden: were they exported, the library's own calls to these functions could
// find them in place of its own. The library is opened with its symbols kept to itself.

#pragma GCC visibility push(hidden)
#include <xlsxwriter.h>
#pragma GCC visibility pop

#include "publish/exports/XlsxWriterLoader.h"

#include "foundation/QzModuleLoader.h"

namespace {

struct TXlsxApi
{
    TQzLateLibrary Lib{"libxlsxwriter.so.4", "libxlsxwriter"};
    // Every function was found: an older library than the program needs is not used at all.
    bool All = false;

    lxw_workbook* (*WorkbookNewOpt)(const char*, lxw_workbook_options*) = nullptr;
    lxw_worksheet* (*WorkbookAddWorksheet)(lxw_workbook*, const char*) = nullptr;
    lxw_format* (*WorkbookAddFormat)(lxw_workbook*) = nullptr;
    lxw_error (*WorkbookClose)(lxw_workbook*) = nullptr;
    void (*FormatSetNumFormat)(lxw_format*, const char*) = nullptr;
    void (*FormatSetTextWrap)(lxw_format*) = nullptr;
    lxw_error (*WriteString)(lxw_worksheet*, lxw_row_t, lxw_col_t, const char*, lxw_format*) = nullptr;
    lxw_error (*WriteNumber)(lxw_worksheet*, lxw_row_t, lxw_col_t, double, lxw_format*) = nullptr;
    lxw_error (*WriteDatetime)(lxw_worksheet*, lxw_row_t, lxw_col_t, lxw_datetime*, lxw_format*) = nullptr;
    lxw_error (*WriteBoolean)(lxw_worksheet*, lxw_row_t, lxw_col_t, int, lxw_format*) = nullptr;
    char* (*StrError)(lxw_error) = nullptr;

    TXlsxApi()
    {
        if (!Lib.IsOpen())
            return;
        All = Lib.Bind(WorkbookNewOpt, "workbook_new_opt") && Lib.Bind(WorkbookAddWorksheet, "workbook_add_worksheet")
            && Lib.Bind(WorkbookAddFormat, "workbook_add_format") && Lib.Bind(WorkbookClose, "workbook_close")
            && Lib.Bind(FormatSetNumFormat, "format_set_num_format")
            && Lib.Bind(FormatSetTextWrap, "format_set_text_wrap") && Lib.Bind(WriteString, "worksheet_write_string")
            && Lib.Bind(WriteNumber, "worksheet_write_number") && Lib.Bind(WriteDatetime, "worksheet_write_datetime")
            && Lib.Bind(WriteBoolean, "worksheet_write_boolean") && Lib.Bind(StrError, "lxw_strerror");
    }

    bool Ok() const { return All; }
};

const TXlsxApi& Api()
{
    static const TXlsxApi api; // opened once, by whichever thread first needs it
    return api;
}

} // namespace

// Every call below but the first comes with a workbook, a worksheet or a format that only a
// working library could have made.
extern "C" {

lxw_workbook* workbook_new_opt(const char* filename, lxw_workbook_options* options)
{
    const TXlsxApi& a = Api();
    return a.Ok() ? a.WorkbookNewOpt(filename, options) : nullptr;
}

lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname)
{
    return Api().WorkbookAddWorksheet(workbook, sheetname);
}

lxw_format* workbook_add_format(lxw_workbook* workbook)
{
    return Api().WorkbookAddFormat(workbook);
}

lxw_error workbook_close(lxw_workbook* workbook)
{
    const TXlsxApi& a = Api();
    return a.Ok() ? a.WorkbookClose(workbook) : LXW_ERROR_NULL_PARAMETER_IGNORED;
}

void format_set_num_format(lxw_format* format, const char* num_format)
{
    Api().FormatSetNumFormat(format, num_format);
}

void format_set_text_wrap(lxw_format* format)
{
    Api().FormatSetTextWrap(format);
}

lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, const char* string,
                                 lxw_format* format)
{
    return Api().WriteString(worksheet, row, col, string, format);
}

lxw_error worksheet_write_number(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, double number,
                                 lxw_format* format)
{
    return Api().WriteNumber(worksheet, row, col, number, format);
}

lxw_error worksheet_write_datetime(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, lxw_datetime* datetime,
                                   lxw_format* format)
{
    return Api().WriteDatetime(worksheet, row, col, datetime, format);
}

lxw_error worksheet_write_boolean(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, int value, lxw_format* format)
{
    return Api().WriteBoolean(worksheet, row, col, value, format);
}

char* lxw_strerror(lxw_error error_num)
{
    const TXlsxApi& a = Api();
    return a.Ok() ? a.StrError(error_num) : const_cast<char*>("libxlsxwriter is not available");
}

} // extern "C"

namespace XlsxWriterLoader {

bool Available(std::string* failure)
{
    const TXlsxApi& a = Api();
    if (!a.Ok() && failure)
        *failure = a.Lib.Failure();
    return a.Ok();
}

} // namespace XlsxWriterLoader

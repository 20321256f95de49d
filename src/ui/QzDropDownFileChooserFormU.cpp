/*
 * Turns the searchable folder drop-down into a file picker by setting its size and translating the
 * parameters of the current drop into list settings.
 */
#include "ui/QzDropDownFileChooserFormU.h"

#include "ui/QzFormInstance.h"
#include "ui/QzUiUtils.h"

TfrmQzDropDownFileChooser::TfrmQzDropDownFileChooser(QWidget* Owner) : TfrmQzFileSysDropdown(Owner)
{
    setObjectName(QStringLiteral("frmQzDropDownFileChooser"));
    setMinimumSize(55, 55);
    const float f = QzUiUtils::ScreenFactor();
    resize(QzUiUtils::ScaleSizeByFactors(518, f, 1), QzUiUtils::ScaleSizeByFactors(468, f, 1));
}

TfrmQzDropDownFileChooser::~TfrmQzDropDownFileChooser()
{
    TQzFormInstance<TfrmQzDropDownFileChooser>::Forget(this);
}

TQzFileSysDropSettings TfrmQzDropDownFileChooser::DropSettings() const
{
    const auto& p = DropParms<TfrmQzDropDownFileChooserParms>();
    // The type mask admits files and no folders. The extensions exist only in this chooser's
    // parameters, so they are added after the shared Settings call.
    TQzFileSysDropSettings s =
        p.Settings(FileSysObjTypeBit(TFileSysObjType::ftFile), TFileSortKind::fskSortByFullName_FileFirst);
    s.Extensions = p.FFileExtensions;
    return s;
}

/*
 * Narrows the inherited file-system drop-down to directories sorted by full name, and tells the
 * single-form holder when the form is destroyed.
 */
#include "ui/QzDropDownSubfolderChooserFormU.h"

#include "ui/QzFormInstance.h"

TfrmQzDropDownSubfolderChooser::TfrmQzDropDownSubfolderChooser(QWidget* Owner) : TfrmQzFileSysDropdown(Owner)
{
    setObjectName(QStringLiteral("frmQzDropDownSubfolderChooser"));
}

TfrmQzDropDownSubfolderChooser::~TfrmQzDropDownSubfolderChooser()
{
    TQzFormInstance<TfrmQzDropDownSubfolderChooser>::Forget(this);
}

TQzFileSysDropSettings TfrmQzDropDownSubfolderChooser::DropSettings() const
{
    // The type mask carries the directory bit alone; the remaining settings come from the caller's
    // parameters.
    return DropParms<TfrmQzDropDownSubfolderChooserParms>().Settings(FileSysObjTypeBit(TFileSysObjType::ftDir),
                                                                     TFileSortKind::fskSortByFullNameLikeExplorer);
}

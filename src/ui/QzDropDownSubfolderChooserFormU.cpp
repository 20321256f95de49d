#include "ui/QzDropDownSubfolderChooserFormU.h"

#include "foundation/AppBaseException.h"
#include "ui/QzFormInstance.h"

TfrmQzDropDownSubfolderChooser::TfrmQzDropDownSubfolderChooser(QWidget* Owner) : TfrmQzFileSysDropdown(Owner)
{
    setObjectName(QStringLiteral("frmQzDropDownSubfolderChooser"));
}

TfrmQzDropDownSubfolderChooser::~TfrmQzDropDownSubfolderChooser()
{
    TQzFormInstance<TfrmQzDropDownSubfolderChooser>::Forget(this);
}

TfrmQzDropDownSubfolderChooser* TfrmQzDropDownSubfolderChooser::AccessInstance(int request)
{
    return TQzFormInstance<TfrmQzDropDownSubfolderChooser>::Access(request);
}

TfrmQzDropDownSubfolderChooser* TfrmQzDropDownSubfolderChooser::Instance()
{
    return TQzFormInstance<TfrmQzDropDownSubfolderChooser>::Instance();
}

bool TfrmQzDropDownSubfolderChooser::HasInstance()
{
    return TQzFormInstance<TfrmQzDropDownSubfolderChooser>::HasInstance();
}

void TfrmQzDropDownSubfolderChooser::ReleaseInstance()
{
    TQzFormInstance<TfrmQzDropDownSubfolderChooser>::Release();
}

TQzFileSysDropSettings TfrmQzDropDownSubfolderChooser::DropSettings() const
{
    auto* p = dynamic_cast<TfrmQzDropDownSubfolderChooserParms*>(ExtraParams());
    if (!p)
        throw EAppBaseException(QStringLiteral("file loading parameters are missing!"));
    TQzFileSysDropSettings s;
    s.Dir = p->FDir;
    s.PathDelim = p->FPathDelim;
    s.ReturnFullPath = p->FReturnFullPath;
    s.Recursive = p->FRecursive;
    s.Types = FileSysObjTypeBit(TFileSysObjType::ftDir);
    s.SortKind = TFileSortKind::fskSortByFullNameLikeExplorer;
    return s;
}

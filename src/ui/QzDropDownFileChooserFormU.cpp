#include "ui/QzDropDownFileChooserFormU.h"

#include "foundation/AppBaseException.h"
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

TfrmQzDropDownFileChooser* TfrmQzDropDownFileChooser::AccessInstance(int request)
{
    return TQzFormInstance<TfrmQzDropDownFileChooser>::Access(request);
}

TfrmQzDropDownFileChooser* TfrmQzDropDownFileChooser::Instance()
{
    return TQzFormInstance<TfrmQzDropDownFileChooser>::Instance();
}

bool TfrmQzDropDownFileChooser::HasInstance()
{
    return TQzFormInstance<TfrmQzDropDownFileChooser>::HasInstance();
}

void TfrmQzDropDownFileChooser::ReleaseInstance()
{
    TQzFormInstance<TfrmQzDropDownFileChooser>::Release();
}

TQzFileSysDropSettings TfrmQzDropDownFileChooser::DropSettings() const
{
    auto* p = dynamic_cast<TfrmQzDropDownFileChooserParms*>(ExtraParams());
    if (!p)
        throw EAppBaseException(QStringLiteral("file loading parameters are missing!"));
    TQzFileSysDropSettings s;
    s.Dir = p->FDir;
    s.PathDelim = p->FPathDelim;
    s.ReturnFullPath = p->FReturnFullPath;
    s.Recursive = p->FRecursive;
    s.Extensions = p->FFileExtensions;
    s.Types = FileSysObjTypeBit(TFileSysObjType::ftFile);
    s.SortKind = TFileSortKind::fskSortByFullName_FileFirst;
    return s;
}

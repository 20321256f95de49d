#include "ui/QzDropDownFileChooserFormU.h"

#include "foundation/AppBaseException.h"
#include "ui/QzUiUtils.h"

#include <QPointer>

TfrmQzDropDownFileChooser::TfrmQzDropDownFileChooser(QWidget* Owner) : TfrmQzFileSysDropdown(Owner)
{
    setObjectName(QStringLiteral("frmQzDropDownFileChooser"));
    setMinimumSize(55, 55);
    const float f = QzUiUtils::ScreenFactor();
    resize(QzUiUtils::ScaleSizeByFactors(518, f, 1), QzUiUtils::ScaleSizeByFactors(468, f, 1));
}

TfrmQzDropDownFileChooser::~TfrmQzDropDownFileChooser()
{
    if (AccessInstance(0) == this)
        AccessInstance(2);
}

TfrmQzDropDownFileChooser* TfrmQzDropDownFileChooser::AccessInstance(int request)
{
    static QPointer<TfrmQzDropDownFileChooser> inst;
    switch (request) {
    case 0: return inst.data();
    case 1:
        if (!inst)
            inst = new TfrmQzDropDownFileChooser(nullptr);
        return inst.data();
    case 2: inst = nullptr; return nullptr;
    default: throw EAppBaseException(QStringLiteral("Illegal request %1 in AccessInstance").arg(request));
    }
}

TfrmQzDropDownFileChooser* TfrmQzDropDownFileChooser::Instance()
{
    return AccessInstance(1);
}

bool TfrmQzDropDownFileChooser::HasInstance()
{
    return AccessInstance(0) != nullptr;
}

void TfrmQzDropDownFileChooser::ReleaseInstance()
{
    delete AccessInstance(0);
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

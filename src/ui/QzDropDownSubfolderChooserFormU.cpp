#include "ui/QzDropDownSubfolderChooserFormU.h"

#include "foundation/AppBaseException.h"

#include <QPointer>

TfrmQzDropDownSubfolderChooser::TfrmQzDropDownSubfolderChooser(QWidget* Owner) : TfrmQzFileSysDropdown(Owner)
{
    setObjectName(QStringLiteral("frmQzDropDownSubfolderChooser"));
}

TfrmQzDropDownSubfolderChooser::~TfrmQzDropDownSubfolderChooser()
{
    if (AccessInstance(0) == this)
        AccessInstance(2);
}

TfrmQzDropDownSubfolderChooser* TfrmQzDropDownSubfolderChooser::AccessInstance(int request)
{
    static QPointer<TfrmQzDropDownSubfolderChooser> inst;
    switch (request) {
    case 0: return inst.data();
    case 1:
        if (!inst)
            inst = new TfrmQzDropDownSubfolderChooser(nullptr);
        return inst.data();
    case 2: inst = nullptr; return nullptr;
    default: throw EAppBaseException(QStringLiteral("Illegal request %1 in AccessInstance").arg(request));
    }
}

TfrmQzDropDownSubfolderChooser* TfrmQzDropDownSubfolderChooser::Instance()
{
    return AccessInstance(1);
}

bool TfrmQzDropDownSubfolderChooser::HasInstance()
{
    return AccessInstance(0) != nullptr;
}

void TfrmQzDropDownSubfolderChooser::ReleaseInstance()
{
    delete AccessInstance(0);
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

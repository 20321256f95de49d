#pragma once

// The drop-down list of the subfolders of a folder (optionally at every depth), shown as paths
// relative to it; the pick is written back into the control it dropped from. One per process.

#include "ui/QzFormInstance.h"
#include "ui/QzSearchableDropdownU.h"

class TfrmQzDropDownSubfolderChooserParms : public TQzFileSysDropParms
{
public:
    TfrmQzDropDownSubfolderChooserParms(const QString& ADir, bool ARecursive, const QString& APathDelim,
                                        bool AReturnFullPath, bool AOwnedByDropDownForm = true)
        : TQzFileSysDropParms(ADir, APathDelim, AReturnFullPath, ARecursive, AOwnedByDropDownForm)
    {}
};

class TfrmQzDropDownSubfolderChooser : public TfrmQzFileSysDropdown,
                                       public TQzSingleForm<TfrmQzDropDownSubfolderChooser>
{
    Q_OBJECT
public:
    explicit TfrmQzDropDownSubfolderChooser(QWidget* Owner = nullptr);
    ~TfrmQzDropDownSubfolderChooser() override;

protected:
    TQzFileSysDropSettings DropSettings() const override;
};

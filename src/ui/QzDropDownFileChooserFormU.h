#pragma once

// The drop-down list of the files below a folder (some extensions, optionally at every depth),
// shown as paths relative to it with their sizes; the pick is written back into the edit box it
// dropped from. The website settings pick the logo, favicon and home page with it, and a page's
// properties its template. One per process.

#include "ui/QzFormInstance.h"
#include "ui/QzSearchableDropdownU.h"

class TfrmQzDropDownFileChooserParms : public TQzFileSysDropParms
{
public:
    TfrmQzDropDownFileChooserParms(const QString& ADir, const QString& APathDelim, bool AReturnFullPath,
                                   const QString& AFileExtensions, bool AOwnedByDropDownForm = true,
                                   bool ARecursive = false)
        : TQzFileSysDropParms(ADir, APathDelim, AReturnFullPath, ARecursive, AOwnedByDropDownForm),
          FFileExtensions(AFileExtensions)
    {}
    /// With dots, separated by ";" (".png;.jpg").
    QString FFileExtensions;
};

class TfrmQzDropDownFileChooser : public TfrmQzFileSysDropdown, public TQzSingleForm<TfrmQzDropDownFileChooser>
{
    Q_OBJECT
public:
    explicit TfrmQzDropDownFileChooser(QWidget* Owner = nullptr);
    ~TfrmQzDropDownFileChooser() override;

protected:
    TQzFileSysDropSettings DropSettings() const override;
    bool ShowSizes() const override { return true; }
};

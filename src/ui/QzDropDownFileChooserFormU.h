#pragma once

// The drop-down list of the files below a folder (some extensions, optionally at every depth),
// shown as paths relative to it with their sizes; the pick is written back into the edit box it
// dropped from. The website settings pick the logo, favicon and home page with it, and a page's
// properties its template. One per process.

#include "ui/QzSearchableDropdownU.h"

class TfrmQzDropDownFileChooserParms : public TBaseExtraParams
{
public:
    TfrmQzDropDownFileChooserParms(const QString& ADir, const QString& APathDelim, bool AReturnFullPath,
                                   const QString& AFileExtensions, bool AOwnedByDropDownForm = true,
                                   bool ARecursive = false)
        : TBaseExtraParams(AOwnedByDropDownForm),
          FDir(ADir),
          FPathDelim(APathDelim),
          FReturnFullPath(AReturnFullPath),
          FFileExtensions(AFileExtensions),
          FRecursive(ARecursive)
    {}
    QString FDir;
    QString FPathDelim;
    bool FReturnFullPath;
    /// With dots, separated by ";" (".png;.jpg").
    QString FFileExtensions;
    bool FRecursive;
};

class TfrmQzDropDownFileChooser : public TfrmQzFileSysDropdown
{
    Q_OBJECT
public:
    explicit TfrmQzDropDownFileChooser(QWidget* Owner = nullptr);
    ~TfrmQzDropDownFileChooser() override;

    static TfrmQzDropDownFileChooser* Instance();
    static bool HasInstance();
    static void ReleaseInstance();
    /// 0 answers the form, 1 makes it when missing, 2 forgets it; anything else raises
    /// "Illegal request %d in AccessInstance".
    static TfrmQzDropDownFileChooser* AccessInstance(int request);

protected:
    TQzFileSysDropSettings DropSettings() const override;
    bool ShowSizes() const override { return true; }
};

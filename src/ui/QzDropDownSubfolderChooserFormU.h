#pragma once

// The drop-down list of the subfolders of a folder (optionally at every depth), shown as paths
// relative to it; the pick is written back into the control it dropped from. One per process.

#include "ui/QzSearchableDropdownU.h"

class TfrmQzDropDownSubfolderChooserParms : public TBaseExtraParams
{
public:
    TfrmQzDropDownSubfolderChooserParms(const QString& ADir, bool ARecursive, const QString& APathDelim,
                                        bool AReturnFullPath, bool AOwnedByDropDownForm = true)
        : TBaseExtraParams(AOwnedByDropDownForm),
          FPathDelim(APathDelim),
          FDir(ADir),
          FReturnFullPath(AReturnFullPath),
          FRecursive(ARecursive)
    {}
    QString FPathDelim;
    QString FDir;
    bool FReturnFullPath;
    bool FRecursive;
};

class TfrmQzDropDownSubfolderChooser : public TfrmQzFileSysDropdown
{
    Q_OBJECT
public:
    explicit TfrmQzDropDownSubfolderChooser(QWidget* Owner = nullptr);
    ~TfrmQzDropDownSubfolderChooser() override;

    /// The one form, made on first use.
    static TfrmQzDropDownSubfolderChooser* Instance();
    static bool HasInstance();
    static void ReleaseInstance();
    /// 0 answers the form, 1 makes it when missing, 2 forgets it; anything else raises
    /// "Illegal request %d in AccessInstance".
    static TfrmQzDropDownSubfolderChooser* AccessInstance(int request);

protected:
    TQzFileSysDropSettings DropSettings() const override;
};

#pragma once

// The part that the pages writing one local file share: the destination's link shows the file in
// the file manager, and its edit button asks for a folder and a file name, which the page then
// checks and stores in its own way.

#include "publish/forms/BasePublishForm.h"

#include <functional>

class TfrmLocalFilePublishForm : public TfrmBasePublishForm
{
    Q_OBJECT
public:
    using TfrmBasePublishForm::TfrmBasePublishForm;

    /// The link shows the file in the file manager; the edit button chooses folder and name.
    void EditDestination(const QString& aLink) override;
    /// Stores a chosen folder and name the page's way, shows and saves them. True when it stored.
    virtual bool ApplyChosenFile(const QString& aFolder, const QString& aFileName) = 0;

    /// How folder and name are chosen (tests replace it): true when the user chose.
    using TFileChooser = std::function<bool(QString& aFolder, QString& aFileName)>;
    void SetFileChooser(TFileChooser aChooser) { FChooseFile = std::move(aChooser); }

protected:
    QString DestinationLink(const TPublishSettings& aSettings) const override;

    TFileChooser FChooseFile;
};

#pragma once
// TFmSelectAccount: chooses one of the two accounts (for a backup, or as
// the target of a restore: the caption says which). The list always offers
// the cloud account first, then the local account.
#include "forms/Form.ModalForm.h"

#include <optional>

class QComboBox;
class QLabel;

class TFmSelectAccount : public TFmModal {
    Q_OBJECT
public:
    explicit TFmSelectAccount(QWidget* AHandle);

    // What the account is chosen for.
    enum class TPurpose { Backup, Restore };

    // True with the account chosen (true: cloud) on OK. The cloud account
    // is selected first, or the account proposed (the one a backup to
    // restore was made of).
    static bool ShowForm(bool& ACloudAccount, QWidget* AHandle, TPurpose APurpose = TPurpose::Backup,
                         std::optional<bool> AProposed = std::nullopt);

    // The account flag of the selected entry.
    bool SelectedCloudAccount() const;

    QLabel* lblAccount;
    QComboBox* cbAccount;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

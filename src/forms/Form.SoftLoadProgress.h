#pragma once
// The loading window that the main window runs while it is created: it
// brings every shared data manager into memory in a fixed order, showing a
// bar that runs from 1 to 13.
//
// - The steps belong to the subsystems that own the data; each registers
//   its work at its fixed position (TLoadStepPosition) in the registry.
//   Steps at one position run in their order key, then in the order they
//   were registered (the four tree states at position 11: folder/project,
//   work breakdown, contact categories, knowledge).
// - The window is shown on its own in the middle of the screen (the main
//   window is not shown yet) and painted before the first step.
// - The bar stands at 1 before the first step and rises by one after each
//   position; the window is painted after every change.
// - A step that throws stops the loading: the remaining steps are skipped
//   and ShowForm answers the error; the main window is then not made and the
//   program ends with a start-up failure. The window reports nothing itself.
#include "forms/Form.ModalForm.h"

#include <exception>
#include <functional>
#include <vector>

class QLabel;
class QProgressBar;

enum TLoadStepPosition : int {
    lspClearTemplate = 1,      // queue the temporary template folders for deletion
    lspCorrectOrderIndex,      // renumber the order indexes of both accounts
    lspGenerateInboxCirculate, // due recurring items: cloud, then local account
    lspLoadDream,
    lspLoadFolderProject,
    lspLoadContactCategory,
    lspCreateEditForms,        // the editor-window pools and their idle editors
    lspExecuteRemind,
    lspLoadPreRemind,
    lspLoadContactBirthday,
    lspLoadTreeStates,
    lspLoadProjectCache,
    lspEnd,                    // the bar's maximum, 13
};

class TLoadStepRegistry {
public:
    struct TStep {
        int Position = 0;
        int Order = 0;
        QString Name;
        std::function<void()> Run;
    };

    void Register(TLoadStepPosition APosition, const QString& AName, std::function<void()> ARun, int AOrder = 0);
    // The steps of a position in the order they run.
    std::vector<TStep> StepsAt(int APosition) const;
    void Clear() { FSteps.clear(); }

private:
    std::vector<TStep> FSteps;
};

// The steps of the program's loading window.
TLoadStepRegistry& LoadStepRegistry();

struct TLoadResult {
    bool Completed = false;
    int Position = 0;   // where the bar stopped (13 when complete)
    QString FailedStep; // name of the step that threw
    QString Error;      // its message
    std::exception_ptr Exception; // what it threw
};

class TFmSoftLoadProgress : public TFmModal {
    Q_OBJECT
public:
    explicit TFmSoftLoadProgress(QWidget* AHandle);
    ~TFmSoftLoadProgress() override;

    // Shows the window (not modal) above AHandle, runs the steps and frees it.
    static TLoadResult ShowForm(QWidget* AHandle, const TLoadStepRegistry& ARegistry = LoadStepRegistry());

    // The window while ShowForm runs; null otherwise.
    static TFmSoftLoadProgress* Current();
    int Position() const;

    QLabel* lblDescription;
    QProgressBar* pbLoad;

private:
    void SetPosition(int APosition);
    // Shows the window in the middle of the screen and waits (briefly) until
    // the window system shows it.
    void ShowOnScreen();
};

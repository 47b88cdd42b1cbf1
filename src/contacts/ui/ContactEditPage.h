#pragma once
// TContactEditPage: a tab of the contact editor that edits the buffer's
// row, filled at every selection of its tab and written when the tab is
// left and on save. TContactFieldsPage: such a tab laid out from a table
// of controls and columns (text boxes, drop-downs over a pick list of the
// data centre, the region cascade), with the option captions set at every
// filling. Text columns are written only when their control differs, so a
// NULL column left alone stays NULL.
#include "contacts/store/ContactDefine.h"
#include "core/DataMgr.Center.h"
#include "forms/Frame.BaseFrame.h"

#include <QSet>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;
class TFormMgrContactEdit;
class TGlobalCity;
class TContactOptions;

// A tab frame of the contact editor that edits the buffer's row.
class TContactEditPage : public TFamBase {
    Q_OBJECT
public:
    using TFamBase::TFamBase;
    // Not owned; set before filling.
    TFormMgrContactEdit* FContactEdit = nullptr;
    // Raised for every change the user makes, never while the frame fills.
    std::function<void()> FOnChange;

    virtual void ShowContact() = 0;
    // Writes into the buffer's row (between EditCache and PostCache).
    virtual void SaveContact() = 0;
    // Commits a cell editor still open (a typed answer not yet taken).
    virtual void CommitEditor() {}
    // The details tab: the category keys chosen for the contact.
    virtual bool HasContactCategories() const { return false; }
    virtual QStringList ContactCategoryIDs() const { return {}; }
};


class TContactFieldsPage : public TContactEditPage {
    Q_OBJECT
public:
    explicit TContactFieldsPage(QWidget* AOwner = nullptr);
    ~TContactFieldsPage() override;

    void ShowContact() override;
    void SaveContact() override;

    // The control of a column (tests).
    QWidget* Control(TContactField AField) const;

protected:
    // A label caption: fixed text or a caption of the contact options.
    using TCaption = std::function<QString(const TContactOptions*)>;
    static TCaption Fixed(const QString& AText);
    // Controls at row, column pair (0 or 1); a pick list of -1 is a plain
    // text box.
    QWidget* AddField(int ARow, int APair, const char* AName, TCaption ACaption, TContactField AField,
                      int APickList = -1);
    // Five drop-downs and a street box for one address.
    void AddAddress(int ARow, const QString& ACaption, const std::array<TContactField, 6>& AFields);
    QGridLayout* Grid() const { return FGrid; }
    void Changed();
    bool Filling() const { return FFilling; }
    bool FFilling = false;

private:
    // The user typed into or chose in the control: its field is the
    // user's at the next save, whatever it then holds.
    void Touch(const QObject* AControl);
    void Watch(QLineEdit* AEdit);
    void Watch(QComboBox* ABox);
    struct TEntry {
        QWidget* Control;
        QLabel* Label;
        TCaption Caption;
        TContactField Field;
        int PickList;
    };
    std::vector<TEntry> FEntries;
    QSet<const QObject*> FTouched;
    QGridLayout* FGrid;
    std::unique_ptr<TGlobalCity> FGlobalCity;
};

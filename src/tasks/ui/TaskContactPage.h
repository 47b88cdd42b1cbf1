#pragma once
// ITaskContactPage: the contacts page of the record editors, as the editors
// use it: load the record's linked contacts, store the links, the names of
// the linked contacts, and a change event. The contact workspace provides
// the real page through SetTaskContactPageFactory; until then the editors
// show a placeholder that links nothing and never speaks for ContactName
// (KnowsContacts is false, so a save keeps the stored names).
#include <QString>

#include <functional>

class QWidget;

class ITaskContactPage {
public:
    virtual ~ITaskContactPage() = default;
    virtual QWidget* Widget() = 0;
    virtual void LoadTaskContact(bool ACloudAccount, const QString& ATaskID) = 0;
    virtual void SaveTaskContact() = 0;
    virtual QString GetContactNames() const = 0;
    // False for a page that does not hold the record's contacts.
    virtual bool KnowsContacts() const = 0;
    // Fired after the user added or removed a contact; empty: detached.
    virtual void SetOnChange(std::function<void()> AOnChange) = 0;
};

// The editor window deletes a page that is not a QObject when it goes; a
// page that is a QObject belongs to its Qt parent.
using TTaskContactPageFactory = std::function<ITaskContactPage*(QWidget* AParent)>;
// Empty: the placeholder.
void SetTaskContactPageFactory(TTaskContactPageFactory AFactory);
ITaskContactPage* NewTaskContactPage(QWidget* AParent);

#include "tasks/ui/TaskContactPage.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class TTaskContactPlaceholder : public ITaskContactPage {
public:
    explicit TTaskContactPlaceholder(QWidget* AParent) : FWidget(new QWidget(AParent))
    {
        FWidget->setObjectName(QStringLiteral("FamTaskContact"));
        auto* layout = new QVBoxLayout(FWidget);
        auto* label = new QLabel(QString::fromUtf8("联系人"), FWidget);
        label->setAlignment(Qt::AlignCenter);
        label->setEnabled(false);
        layout->addWidget(label);
    }
    QWidget* Widget() override { return FWidget; }
    void LoadTaskContact(bool, const QString&) override {}
    void SaveTaskContact() override {}
    QString GetContactNames() const override { return {}; }
    bool KnowsContacts() const override { return false; }
    void SetOnChange(std::function<void()>) override {}

private:
    // Child of the parent given to the constructor, which deletes it; this class has no destructor
    // for it.
    QWidget* FWidget;
};

TTaskContactPageFactory& Factory()
{
    static TTaskContactPageFactory factory;
    return factory;
}

} // namespace

void SetTaskContactPageFactory(TTaskContactPageFactory AFactory)
{
    Factory() = std::move(AFactory);
}

ITaskContactPage* NewTaskContactPage(QWidget* AParent)
{
    if (Factory())
        return Factory()(AParent);
    return new TTaskContactPlaceholder(AParent);
}

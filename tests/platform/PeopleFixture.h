#pragma once
// A small dataset shared by the in-memory dataset and model tests: an
// integer key "ID" and a text "Name".
#include "platform/MemData.h"

#include <QList>
#include <QString>

struct TPeople {
    TMemData Data;
    TMemField* Id;
    TMemField* Name;
    TPeople()
    {
        Id = Data.AddField("ID", ftInteger);
        Name = Data.AddField("Name", ftString, 20);
        Data.Open();
    }
    TBookmark Add(int id, const QString& name)
    {
        Data.Append();
        Id->SetAsInteger(id);
        Name->SetAsString(name);
        Data.Post();
        return Data.GetBookmark();
    }
    QList<int> Ids()
    {
        QList<int> ids;
        for (int row = 0; row < Data.RecordCount(); ++row)
            ids.append(Data.ValueAt(row, 0).toInt());
        return ids;
    }
};

// Rows of a tree: an integer key "ID" (the dataset's key), a "Name" and the
// key of the parent row, "Parent".
struct TNodes {
    TMemData Data;
    TMemField* Id;
    TMemField* Name;
    TMemField* Parent;
    TNodes()
    {
        Id = Data.AddField("ID", ftInteger);
        Name = Data.AddField("Name", ftString, 20);
        Parent = Data.AddField("Parent", ftInteger);
        Data.SetKeyFields({"ID"});
        Data.Open();
    }
    TBookmark Add(int id, const QString& name, const QVariant& parent = {})
    {
        Data.Append();
        Id->SetAsInteger(id);
        Name->SetAsString(name);
        Parent->SetValue(parent);
        Data.Post();
        return Data.GetBookmark();
    }
};

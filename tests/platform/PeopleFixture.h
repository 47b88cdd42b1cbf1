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

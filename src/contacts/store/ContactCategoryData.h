#pragma once
// TContactCategoryData: the record every node of the contact filter trees
// and of the category choosers carries. An account root stands for every
// live contact of its account; a node of type cctCategory carries the
// filter value: the category key in the category tree, the grouped value
// (CategorySubject, or Province and City in the address tree) in the value
// trees, the window kind in the contact-record tree.
#include "core/FolderProjectData.h"

#include <QDateTime>
#include <QString>

enum TContactCategoryType : quint8 {
    cctCloudAccount = 0,
    cctLocalAccount = 1,
    cctCategory = 2,
};

struct TContactCategoryData {
    // The category key; for a root CloudRootID or LocalRootID.
    QString ContactCategoryID;
    TContactCategoryType ContactCategoryType = cctCategory;
    // The parent category; for a top-level category the account root's key
    // or empty (both mean top level); empty for a root.
    QString ParentID;
    // Position among siblings, 1-based; cloud root 1, local root 2.
    int OrderIndex = 0;
    bool CloudAccount = false;
    // The category's creation time; for a root the time the node was made.
    QDateTime CreateDT;
    // The grouped value of a value tree; empty in the category tree.
    QString CategorySubject;
    // The address tree's two levels; empty elsewhere.
    QString Province;
    QString City;

    bool IsRoot() const { return ContactCategoryType != cctCategory; }
    // The record of an account root.
    static TContactCategoryData Root(bool cloudAccount, const QDateTime& built)
    {
        TContactCategoryData data;
        data.ContactCategoryID = AccountRootID(cloudAccount);
        data.ContactCategoryType = cloudAccount ? cctCloudAccount : cctLocalAccount;
        data.OrderIndex = cloudAccount ? 1 : 2;
        data.CloudAccount = cloudAccount;
        data.CreateDT = built;
        return data;
    }
};
using PContactCategoryData = TContactCategoryData*;

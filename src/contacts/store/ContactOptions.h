#pragma once
// The contact options of both accounts: three ordered value lists of
// ContactConfig and the two caption rows of ContactDisplay and
// ContactMK66Caption, all in the configuration database.
//
// TSQLiteContactConfig: the lists (core/SQLite.ConfigList.h); a value is
// handed out as one list entry, so a value holding a line break stays one
// value.
// TSQLiteContactDisplay, TSQLiteContactMK66Caption: the caption rows
// (contacts/store/SQLite.ContactCaptionRow.h) with their default captions
// from the text repository, in the language active when they are stored.
//
// TContactOptions: the options in memory; the global gContactOptions
// exists while the data centre is connected (created and loaded at the end
// of Connect, freed at Disconnect). Load creates the default rows of empty
// tables; Save writes the three lists, then both caption rows.
//
// Main thread only; database errors propagate.
#include "contacts/store/SQLite.ContactCaptionRow.h"
#include "core/SQLite.ConfigList.h"

#include <QString>
#include <QStringList>

enum TContactConfigType : int {
    cctNone = 0,
    cctJobTitle = 1,
    cctDepartment = 2,
    cctTag = 3,
    cctContactCircle = 4,
    cctTaskContact = 5
};

class TSQLiteContactConfig : public TSQLiteConfigList {
public:
    explicit TSQLiteContactConfig(TDMSQLite* dmSQLite) : TSQLiteConfigList(dmSQLite, QStringLiteral("ContactConfig")) {}

    void LoadAllContactConfig() { LoadAllRows(); }
    void LoadEmptyContactConfig() { LoadEmptyRows(); }
    void LoadSyncContactConfig() { LoadSyncRows(); }
    QStringList LoadContactConfig(TContactConfigType type) { return LoadValues(type); }
    void SaveContactConfig(TContactConfigType type, const QStringList& values) { SaveValues(type, values); }
};

// The captions of ContactDisplay, in its column order.
struct TContactDisplay {
    QString ContactDisplayID;
    QString PersonEmail, CompanyEmail, OtherEmail, BusinessPhone, BusinessPhone2, CompanyFax, CarPhone, CompanyPhone, HomePhone, HomePhone2, HomeFax, MobilePhone, OtherPhone, OtherFax, MainPhone, RadioPhone, Telex, PagerNumber, User1, User2, User3, User4, User5, User6;

    static const QStringList& Columns();
    QString& Caption(int index);
};

struct TMK66Caption {
    QString ContactMK66CaptionID;
    QString MK1, MK2, MK3, MK4, MK5, MK6, MK7, MK8, MK9, MK10, MK11;
    QString MK12, MK13, MK14, MK15, MK16, MK17, MK18, MK19, MK20, MK21, MK22;
    QString MK23, MK24, MK25, MK26, MK27, MK28, MK29, MK30, MK31, MK32, MK33;
    QString MK34, MK35, MK36, MK37, MK38, MK39, MK40, MK41, MK42, MK43, MK44;
    QString MK45, MK46, MK47, MK48, MK49, MK50, MK51, MK52, MK53, MK54, MK55;
    QString MK56, MK57, MK58, MK59, MK60, MK61, MK62, MK63, MK64, MK65, MK66;

    // Question 1 .. 66.
    QString& Caption(int number);
};

class TSQLiteContactDisplay : public TSQLiteContactCaptionRow {
public:
    explicit TSQLiteContactDisplay(TDMSQLite* dmSQLite);

    void LoadAllContactDisplay() { LoadAllRows(); }
    void LoadEmptyContactDisplay() { LoadEmptyRows(); }
    void LoadSyncContactDisplay() { LoadSyncRows(); }
    void LoadContactDisplay(TContactDisplay& value);
    void SaveContactDisplay(const TContactDisplay& value);

    // The 24 default captions of the repository, in column order.
    static QStringList DefaultCaptions();
    // The same captions in English, whatever texts are in use (the
    // captions that files exported with English headers carry).
    static QStringList EnglishCaptions();
};

class TSQLiteContactMK66Caption : public TSQLiteContactCaptionRow {
public:
    explicit TSQLiteContactMK66Caption(TDMSQLite* dmSQLite);

    void LoadAllContactMK66Caption() { LoadAllRows(); }
    void LoadEmptyContactMK66Caption() { LoadEmptyRows(); }
    void LoadSyncContactMK66Caption() { LoadSyncRows(); }
    void LoadContactMK66Caption(TMK66Caption& value);
    void SaveContactMK66Caption(const TMK66Caption& value);

    // The lines of the repository's default list (at most 66; fewer when
    // it has fewer).
    static QStringList DefaultCaptions();
};

class TContactOptions {
public:
    QStringList OptionsTags;
    QStringList OptionsContactCircles;
    QStringList OptionsTaskContacts;
    QString PersonEmailCaption, CompanyEmailCaption, OtherEmailCaption, BusinessPhoneCaption, BusinessPhone2Caption, CompanyFaxCaption, CarPhoneCaption, CompanyPhoneCaption, HomePhoneCaption, HomePhone2Caption, HomeFaxCaption, MobilePhoneCaption;
    QString OtherPhoneCaption, OtherFaxCaption, MainPhoneCaption, RadioPhoneCaption, TelexCaption, PagerNumberCaption, User1Caption, User2Caption, User3Caption, User4Caption, User5Caption, User6Caption;
    QString MK1, MK2, MK3, MK4, MK5, MK6, MK7, MK8, MK9, MK10, MK11;
    QString MK12, MK13, MK14, MK15, MK16, MK17, MK18, MK19, MK20, MK21, MK22;
    QString MK23, MK24, MK25, MK26, MK27, MK28, MK29, MK30, MK31, MK32, MK33;
    QString MK34, MK35, MK36, MK37, MK38, MK39, MK40, MK41, MK42, MK43, MK44;
    QString MK45, MK46, MK47, MK48, MK49, MK50, MK51, MK52, MK53, MK54, MK55;
    QString MK56, MK57, MK58, MK59, MK60, MK61, MK62, MK63, MK64, MK65, MK66;

    // The caption of the ContactDisplay column (case-insensitive), nullptr
    // for any other name.
    QString* DisplayCaption(const QString& column);
    // MK1 .. MK66; nullptr outside 1 .. 66.
    QString* MKCaption(int number);

    void Load(TDMSQLite* configDatabase);
    void Save(TDMSQLite* configDatabase);
};

// The options while the data centre is connected; null otherwise.
extern TContactOptions* gContactOptions;

// Creates and loads gContactOptions on the configuration database (the
// data centre's ConnectContactOptions), and frees it.
void ConnectContactOptions(TDMSQLite* configDatabase);
void DisconnectContactOptions();

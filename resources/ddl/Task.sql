-- Empty task database of an account (Data/Local/Task.db, Data/Cloud/Task.db).
--
-- Conventions of every table: keys and key references NVARCHAR(36) (a GUID of
-- 36 upper-case hexadecimal characters with hyphens, no braces), texts NTEXT,
-- whole numbers and 0/1 flags INT, stored times BIGINT (whole seconds since
-- 1970-01-01 00:00:00 local wall-clock time, NULL for no date), money FLOAT.
-- Synchronised tables end with DeleteFlag (0 live, 1 recycle bin, 2 removed)
-- where they have one, CreateDT, UpdateDT and ClientModify (1 = changed
-- locally since the last upload).
--
-- This file holds the tables in the shape the program ships them; the schema
-- upgrade that runs on every connect brings them to their current shape:
-- - it appends RemindID, PreRemindMinute and ConnectContactID to Task and
--   ForeignID and ForeignType to Remind (none of them is declared below);
-- - it creates GlobalConfig, ContactMK66 and ContactImage (not created here);
-- - it creates the index of the pre-start reminders, IX_Task_PreRemind on
--   (PreRemindMinute, StartDT), and in an older file the one of siblings
--   below (IX_Task_OrderIndex_ParentID);
-- - Dream.PictureFile, TaskCirculate.CirculateGTDType and the seven
--   TaskCirculate.Week_Create... columns are declared below, so its probes
--   find them and leave those tables alone.

-- Task: every item of the time-management side (folders, projects, meetings,
-- inbox items, awaited items, tasks, delegations, notes, recurring templates,
-- contact records), told apart by GTDType and arranged in one tree by
-- ParentID and OrderIndex.
CREATE TABLE Task (
  TaskID NVARCHAR(36) NOT NULL,
  Subject NTEXT,
  GTDType INT,
  ProjectType INT,
  Context NTEXT,
  Flagging INT,
  Status INT,
  CompletedPercent INT,
  EstimatedTime INT,
  StartDT BIGINT,
  ScheduleDT BIGINT,
  EndDT BIGINT,
  Quadrant INT,
  Tag NTEXT,
  Remark NTEXT,
  RemindCheck INT,
  RemindDT BIGINT,
  InMoney FLOAT,
  OutMoney FLOAT,
  Energy NTEXT,
  ParentID NVARCHAR(36),
  OrderIndex INT,
  ContactID NTEXT,
  ContactName NTEXT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_Task PRIMARY KEY (TaskID)
);
-- The sub-tree and order-index statements select children by parent.
CREATE INDEX IX_Task_ParentID ON Task (ParentID);
-- The start's order-index check finds siblings that share an order index
-- here, walking this index instead of the rows. The order index leads, so
-- that the look-ups by parent above keep their own index and its order.
CREATE INDEX IX_Task_OrderIndex_ParentID ON Task (OrderIndex, ParentID);

-- TaskSummary: the rich-text summary (HTML) of a task, one row per task.
-- Its images are HTMLAttachment rows in the attachment database.
CREATE TABLE TaskSummary (
  TaskSummaryID NVARCHAR(36) NOT NULL,
  TaskID NVARCHAR(36),
  SummaryText NTEXT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_TaskSummary PRIMARY KEY (TaskSummaryID)
);

-- TaskCirculate: the recurrence rule of a recurring template, keyed by the
-- template's TaskID. The Week_Create... marks are written by the generator
-- only.
CREATE TABLE TaskCirculate (
  TaskID NVARCHAR(36) NOT NULL,
  CirculateType INT,
  Day_DayInterval INT,
  Week_WeekInterval INT,
  Week_Monday INT,
  Week_Tuesday INT,
  Week_Wednesday INT,
  Week_Thursday INT,
  Week_Friday INT,
  Week_Saturday INT,
  Week_Sunday INT,
  Week_CreateMonday INT NULL,
  Week_CreateTuesday INT NULL,
  Week_CreateWednesday INT NULL,
  Week_CreateThursday INT NULL,
  Week_CreateFriday INT NULL,
  Week_CreateSaturday INT NULL,
  Week_CreateSunday INT NULL,
  Month_MonthInterval INT,
  Month_MonthCirType INT,
  Month_Day INT,
  Month_DayLunar INT,
  Month_WeekNum INT,
  Month_WeekDay INT,
  Year_MonthCirType INT,
  Year_Month INT,
  Year_Day INT,
  Year_MonthDayLunar INT,
  Year_WeekNum INT,
  Year_WeekDay INT,
  CirculateStartDate BIGINT,
  CirculateEndDate BIGINT,
  LastCirculateDate BIGINT,
  CirculateGTDType INT NULL,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_TaskCirculate PRIMARY KEY (TaskID)
);

-- Remind: reminders, stand-alone (ForeignType 0) or of a task (ForeignType 1,
-- ForeignID = the task's TaskID; both columns are appended by the upgrade).
CREATE TABLE Remind (
  RemindID NVARCHAR(36) NOT NULL,
  Subject NTEXT,
  Remark NTEXT,
  RemindType INT,
  RemindWithStart INT,
  RemindHour INT,
  RemindMinute INT,
  RemindCount INT,
  RemindInterval INT,
  IsForm INT,
  IsMusic INT,
  MusicFile NTEXT,
  Time_RemindDT BIGINT,
  Time_RemindDTLunar INT,
  Day_DayInterval INT,
  Week_WeekInterval INT,
  Week_Monday INT,
  Week_Tuesday INT,
  Week_Wednesday INT,
  Week_Thursday INT,
  Week_Friday INT,
  Week_Saturday INT,
  Week_Sunday INT,
  Month_MonthInterval INT,
  Month_MonthCirType INT,
  Month_Day INT,
  Month_DayLunar INT,
  Month_WeekNum INT,
  Month_WeekDay INT,
  Year_MonthCirType INT,
  Year_Month INT,
  Year_Day INT,
  Year_MonthDayLunar INT,
  Year_WeekNum INT,
  Year_WeekDay INT,
  RemindStartDate BIGINT,
  RemindEndDate BIGINT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_Remind PRIMARY KEY (RemindID)
);

-- Dream: the dream board (subject, picture, status).
CREATE TABLE Dream (
  DreamID NVARCHAR(36) NOT NULL,
  Subject NTEXT,
  Picture BLOB,
  PictureFile NTEXT NULL,
  Status INT,
  ParentID NVARCHAR(36),
  OrderIndex INT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_Dream PRIMARY KEY (DreamID)
);

-- TaskContact: links between tasks and contacts, with the contact's role.
CREATE TABLE TaskContact (
  TaskContactID NVARCHAR(36) NOT NULL,
  TaskID NVARCHAR(36),
  ContactID NVARCHAR(36),
  RoleSubject NTEXT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_TaskContact PRIMARY KEY (TaskContactID)
);

-- ContactMain: one row per contact; the detail tables below hold at most one
-- row per contact under the same ContactID and share its DeleteFlag.
CREATE TABLE ContactMain (
  ContactID NVARCHAR(36) NOT NULL,
  FirstName NTEXT,
  LastName NTEXT,
  FullName NTEXT,
  Company NTEXT,
  Department NTEXT,
  JobTitle NTEXT,
  Star INT,
  DisplayName NTEXT,
  Birthday BIGINT,
  BirthdayLunar INT,
  BirthdayRemind INT,
  PreDaysBirthdayRemind INT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactMain PRIMARY KEY (ContactID)
);

-- ContactPhone: telephone, fax and e-mail fields of a contact.
CREATE TABLE ContactPhone (
  ContactID NVARCHAR(36) NOT NULL,
  MobilePhone NTEXT,
  CompanyPhone NTEXT,
  BusinessPhone NTEXT,
  BusinessPhone2 NTEXT,
  HomePhone NTEXT,
  HomePhone2 NTEXT,
  MainPhone NTEXT,
  OtherPhone NTEXT,
  CompanyFax NTEXT,
  HomeFax NTEXT,
  OtherFax NTEXT,
  CompanyEmail NTEXT,
  PersonEmail NTEXT,
  OtherEmail NTEXT,
  AssistantName NTEXT,
  AssistantPhone NTEXT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactPhone PRIMARY KEY (ContactID)
);

-- ContactInternet: web site and instant-messaging accounts of a contact.
CREATE TABLE ContactInternet (
  ContactID NVARCHAR(36) NOT NULL,
  WEBSite NTEXT,
  InternetName NTEXT,
  IM1Name NTEXT,
  IM1Value NTEXT,
  IM2Name NTEXT,
  IM2Value NTEXT,
  IM3Name NTEXT,
  IM3Value NTEXT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactInternet PRIMARY KEY (ContactID)
);

-- ContactCompany: company details of a contact.
CREATE TABLE ContactCompany (
  ContactID NVARCHAR(36) NOT NULL,
  CompanyWEB NTEXT,
  CompanyKind NTEXT,
  CompanyIndustry NTEXT,
  CompanyBusiness NTEXT,
  CompanyBankName NTEXT,
  CompanyBankNumber NTEXT,
  CompanyScotNumber NTEXT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactCompany PRIMARY KEY (ContactID)
);

-- ContactAddress: home and company address of a contact.
CREATE TABLE ContactAddress (
  ContactID NVARCHAR(36) NOT NULL,
  HomeCountry NTEXT,
  HomeProvince NTEXT,
  HomeCity NTEXT,
  HomeCounty NTEXT,
  HomeAddress NTEXT,
  HomeZipCode NTEXT,
  CompanyCountry NTEXT,
  CompanyProvince NTEXT,
  CompanyCity NTEXT,
  CompanyCounty NTEXT,
  CompanyAddress NTEXT,
  CompanyZipCode NTEXT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactAddress PRIMARY KEY (ContactID)
);

-- ContactAuxiliary: personal details of a contact (tag, sex, education,
-- memorial day, identity document, ...).
CREATE TABLE ContactAuxiliary (
  ContactID NVARCHAR(36) NOT NULL,
  Tag NTEXT,
  Sex INT,
  ShengXiao NTEXT,
  GraduateSchool NTEXT,
  Speciality NTEXT,
  Folk NTEXT,
  BloodType NTEXT,
  Degree NTEXT,
  StrongSuit NTEXT,
  NickName NTEXT,
  NativePlace NTEXT,
  Constellation NTEXT,
  TechnicalPost NTEXT,
  InterestLove NTEXT,
  RememberContent NTEXT,
  RememberDate BIGINT,
  CertificateName NTEXT,
  CertificateNumber NTEXT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactAuxiliary PRIMARY KEY (ContactID)
);

-- ContactUser: the six free fields of a contact (captions in ContactDisplay).
CREATE TABLE ContactUser (
  ContactID NVARCHAR(36) NOT NULL,
  User1 NTEXT,
  User2 NTEXT,
  User3 NTEXT,
  User4 NTEXT,
  User5 NTEXT,
  User6 NTEXT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactUser PRIMARY KEY (ContactID)
);

-- ContactCategory: the tree of user-defined contact categories.
CREATE TABLE ContactCategory (
  ContactCategoryID NVARCHAR(36) NOT NULL,
  Subject NTEXT,
  ParentID NVARCHAR(36),
  OrderIndex INT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactCategory PRIMARY KEY (ContactCategoryID)
);
CREATE INDEX IX_ContactCategory_ParentID ON ContactCategory (ParentID);

-- ContactCategoryLink: memberships of contacts in categories.
CREATE TABLE ContactCategoryLink (
  ContactCategoryLinkID NVARCHAR(36) NOT NULL,
  ContactID NVARCHAR(36),
  ContactCategoryID NVARCHAR(36),
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactCategoryLink PRIMARY KEY (ContactCategoryLinkID)
);

-- ContactRemark: the rich-text remark (HTML) of a contact, one row per
-- contact. Its images are HTMLAttachment rows in the attachment database.
CREATE TABLE ContactRemark (
  ContactRemarkID NVARCHAR(36) NOT NULL,
  ContactID NVARCHAR(36),
  RemarkText NTEXT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactRemark PRIMARY KEY (ContactRemarkID)
);

-- ContactConnect: contact-record rows by contact. Nothing but the purge of
-- removed contacts touches it (DELETE ... WHERE ContactID IN (...)); contact
-- records themselves are Task rows with a ConnectContactID. Not synchronised.
CREATE TABLE ContactConnect (
  ContactConnectID NVARCHAR(36) NOT NULL,
  ContactID NVARCHAR(36),
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactConnect PRIMARY KEY (ContactConnectID)
);

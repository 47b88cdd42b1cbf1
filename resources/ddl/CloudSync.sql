-- Empty transfer database of the cloud synchronisation (Config/CloudSync.db).
-- Each run copies it and fills the copy with the cloud account's changed rows;
-- the server's change file has the same shape. It holds the 27 synchronised
-- tables with exactly the definitions they have in the account and
-- configuration databases after the schema upgrades, and no rows. Keep every
-- statement here identical to the one in the database the table comes from
-- (named above each statement); the tests compare them.

-- Task (task database)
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
  RemindID NVARCHAR(36) NULL,
  PreRemindMinute INT NULL,
  ConnectContactID NVARCHAR(36) NULL,
  CONSTRAINT sqlite_autoindex_Task PRIMARY KEY (TaskID)
);

-- TaskCirculate (task database)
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

-- TaskContact (task database)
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

-- TaskSummary (task database)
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

-- ContactCategory (task database)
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

-- ContactCategoryLink (task database)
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

-- ContactMain (task database)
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

-- ContactAddress (task database)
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

-- ContactAuxiliary (task database)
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

-- ContactPhone (task database)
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

-- ContactRemark (task database)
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

-- ContactUser (task database)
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

-- ContactImage (task database; created there by the schema upgrade, with this statement)
CREATE TABLE ContactImage (ContactID NVARCHAR(36) NOT NULL, ImageFileName NTEXT, ImageFileBlob BLOB, CreateDT BIGINT NOT NULL, UpdateDT BIGINT NOT NULL, ClientModify INT NOT NULL, CONSTRAINT sqlite_autoindex_ContactImage PRIMARY KEY (ContactID));

-- ContactCompany (task database)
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

-- ContactInternet (task database)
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

-- ContactMK66 (task database; created there by the schema upgrade, with this statement)
CREATE TABLE ContactMK66 (ContactID NVARCHAR(36) NOT NULL, MK1 NTEXT, MK2 NTEXT, MK3 NTEXT, MK4 NTEXT, MK5 NTEXT, MK6 NTEXT, MK7 NTEXT, MK8 NTEXT, MK9 NTEXT, MK10 NTEXT, MK11 NTEXT, MK12 NTEXT, MK13 NTEXT, MK14 NTEXT, MK15 NTEXT, MK16 NTEXT, MK17 NTEXT, MK18 NTEXT, MK19 NTEXT, MK20 NTEXT, MK21 NTEXT, MK22 NTEXT, MK23 NTEXT, MK24 NTEXT, MK25 NTEXT, MK26 NTEXT, MK27 NTEXT, MK28 NTEXT, MK29 NTEXT, MK30 NTEXT, MK31 NTEXT, MK32 NTEXT, MK33 NTEXT, MK34 NTEXT, MK35 NTEXT, MK36 NTEXT, MK37 NTEXT, MK38 NTEXT, MK39 NTEXT, MK40 NTEXT, MK41 NTEXT, MK42 NTEXT, MK43 NTEXT, MK44 NTEXT, MK45 NTEXT, MK46 NTEXT, MK47 NTEXT, MK48 NTEXT, MK49 NTEXT, MK50 NTEXT, MK51 NTEXT, MK52 NTEXT, MK53 NTEXT, MK54 NTEXT, MK55 NTEXT, MK56 NTEXT, MK57 NTEXT, MK58 NTEXT, MK59 NTEXT, MK60 NTEXT, MK61 NTEXT, MK62 NTEXT, MK63 NTEXT, MK64 NTEXT, MK65 NTEXT, MK66 NTEXT, CreateDT BIGINT NOT NULL, UpdateDT BIGINT NOT NULL, ClientModify INT NOT NULL, CONSTRAINT sqlite_autoindex_ContactMK66 PRIMARY KEY (ContactID));

-- Diary (knowledge database)
CREATE TABLE Diary (
  DiaryID NVARCHAR(36) NOT NULL,
  DiaryDT BIGINT,
  Subject NTEXT,
  RemarkText NTEXT,
  Encrypt INT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_Diary PRIMARY KEY (DiaryID)
);

-- Dream (task database)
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

-- Knowledge (knowledge database)
CREATE TABLE Knowledge (
  KnowledgeID NVARCHAR(36) NOT NULL,
  Subject NTEXT,
  RemarkText NTEXT,
  ParentID NVARCHAR(36),
  OrderIndex INT,
  ImageIndex INT,
  DocType INT,
  Encrypte INT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_Knowledge PRIMARY KEY (KnowledgeID)
);

-- Remind (task database)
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
  ForeignID NVARCHAR(36) NULL,
  ForeignType INT NULL,
  CONSTRAINT sqlite_autoindex_Remind PRIMARY KEY (RemindID)
);

-- Attachment (attachment database)
CREATE TABLE Attachment (
  AttachmentID NVARCHAR(36) NOT NULL,
  ForeignID NVARCHAR(36),
  ForeignType INT,
  FileName NTEXT,
  FileBlob BLOB,
  AttachmentLink INT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_Attachment PRIMARY KEY (AttachmentID)
);

-- HTMLAttachment (attachment database)
CREATE TABLE HTMLAttachment (
  HTMLAttachmentID NVARCHAR(36) NOT NULL,
  ForeignID NVARCHAR(36),
  ForeignType INT,
  FileName NTEXT,
  FileBlob BLOB,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_HTMLAttachment PRIMARY KEY (HTMLAttachmentID)
);

-- ContactConfig (configuration database)
CREATE TABLE ContactConfig (
  ContactConfigID NVARCHAR(36) NOT NULL,
  ConfigType INT,
  ConfigValue NTEXT,
  OrderIndex INT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactConfig PRIMARY KEY (ContactConfigID)
);

-- ContactDisplay (configuration database)
CREATE TABLE ContactDisplay (
  ContactDisplayID NVARCHAR(36) NOT NULL,
  PersonEmail NTEXT,
  CompanyEmail NTEXT,
  OtherEmail NTEXT,
  BusinessPhone NTEXT,
  BusinessPhone2 NTEXT,
  CompanyFax NTEXT,
  CarPhone NTEXT,
  CompanyPhone NTEXT,
  HomePhone NTEXT,
  HomePhone2 NTEXT,
  HomeFax NTEXT,
  MobilePhone NTEXT,
  OtherPhone NTEXT,
  OtherFax NTEXT,
  MainPhone NTEXT,
  RadioPhone NTEXT,
  Telex NTEXT,
  PagerNumber NTEXT,
  User1 NTEXT,
  User2 NTEXT,
  User3 NTEXT,
  User4 NTEXT,
  User5 NTEXT,
  User6 NTEXT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_ContactDisplay PRIMARY KEY (ContactDisplayID)
);

-- TaskConfig (configuration database)
CREATE TABLE TaskConfig (
  TaskConfigID NVARCHAR(36) NOT NULL,
  ConfigType INT,
  ConfigValue NTEXT,
  OrderIndex INT,
  DeleteFlag INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_TaskConfig PRIMARY KEY (TaskConfigID)
);

-- TaskTemplate (configuration database)
CREATE TABLE TaskTemplate (
  TaskTemplateID NVARCHAR(36) NOT NULL,
  Status INT,
  CompletedPercent INT,
  Context NTEXT,
  Energy NTEXT,
  Tag NTEXT,
  Quadrant INT,
  CreateDT BIGINT,
  UpdateDT BIGINT,
  ClientModify INT,
  CONSTRAINT sqlite_autoindex_TaskTemplate PRIMARY KEY (TaskTemplateID)
);

-- ContactMK66Caption (configuration database; created there by the schema upgrade, with this statement)
CREATE TABLE ContactMK66Caption (ContactMK66CaptionID NVARCHAR(36) NOT NULL, MK1 NTEXT, MK2 NTEXT, MK3 NTEXT, MK4 NTEXT, MK5 NTEXT, MK6 NTEXT, MK7 NTEXT, MK8 NTEXT, MK9 NTEXT, MK10 NTEXT, MK11 NTEXT, MK12 NTEXT, MK13 NTEXT, MK14 NTEXT, MK15 NTEXT, MK16 NTEXT, MK17 NTEXT, MK18 NTEXT, MK19 NTEXT, MK20 NTEXT, MK21 NTEXT, MK22 NTEXT, MK23 NTEXT, MK24 NTEXT, MK25 NTEXT, MK26 NTEXT, MK27 NTEXT, MK28 NTEXT, MK29 NTEXT, MK30 NTEXT, MK31 NTEXT, MK32 NTEXT, MK33 NTEXT, MK34 NTEXT, MK35 NTEXT, MK36 NTEXT, MK37 NTEXT, MK38 NTEXT, MK39 NTEXT, MK40 NTEXT, MK41 NTEXT, MK42 NTEXT, MK43 NTEXT, MK44 NTEXT, MK45 NTEXT, MK46 NTEXT, MK47 NTEXT, MK48 NTEXT, MK49 NTEXT, MK50 NTEXT, MK51 NTEXT, MK52 NTEXT, MK53 NTEXT, MK54 NTEXT, MK55 NTEXT, MK56 NTEXT, MK57 NTEXT, MK58 NTEXT, MK59 NTEXT, MK60 NTEXT, MK61 NTEXT, MK62 NTEXT, MK63 NTEXT, MK64 NTEXT, MK65 NTEXT, MK66 NTEXT, CreateDT BIGINT NOT NULL, UpdateDT BIGINT NOT NULL, ClientModify INT NOT NULL, CONSTRAINT sqlite_autoindex_ContactMK66Caption PRIMARY KEY (ContactMK66CaptionID));

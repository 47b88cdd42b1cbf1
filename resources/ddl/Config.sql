-- Empty configuration database (Config/Config.db), shared by both accounts.
-- Its option tables travel with the cloud account's synchronisation. Keys
-- NVARCHAR(36), texts NTEXT, numbers and flags INT, stored times BIGINT.
--
-- Not created here: ContactMK66Caption and the four tree-state tables
-- (FolderProjectTree, ProjectWBSTree, ContactCategoryTree, KnowledgeTree);
-- the configuration upgrade that runs on every connect creates them.

-- TaskTemplate: one row of default values for new tasks.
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

-- TaskConfig: the ordered pick lists of the task editors (ConfigType 1
-- contexts, 2 tags, 3 energies).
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

-- ContactConfig: the ordered value lists of the contact options (ConfigType
-- 3 contact tags, 4 contact circles, 5 task-contact roles).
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

-- ContactDisplay: one row with the user's captions of 24 contact fields.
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

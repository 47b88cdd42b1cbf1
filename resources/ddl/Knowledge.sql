-- Empty knowledge database of an account (Data/Local/Knowledge.db,
-- Data/Cloud/Knowledge.db). Same conventions as the task database: keys
-- NVARCHAR(36), texts NTEXT, numbers and flags INT, stored times BIGINT.

-- Knowledge: the tree of knowledge documents (HTML bodies), maxims and
-- success knowledge. Images are HTMLAttachment rows, files Attachment rows in
-- the attachment database.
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
-- The sub-tree and order-index statements select children by parent.
CREATE INDEX IX_Knowledge_ParentID ON Knowledge (ParentID);

-- Diary: dated diary entries (HTML bodies).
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

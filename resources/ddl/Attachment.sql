-- Empty attachment database of an account (Data/Local/Attachment.db,
-- Data/Cloud/Attachment.db). Keys NVARCHAR(36), texts NTEXT, file content
-- BLOB, kinds and flags INT, stored times BIGINT.

-- HTMLAttachment: the images of rich-text documents (task summaries,
-- knowledge documents, contact remarks, diary entries), one row per image
-- file. ForeignID is the owner's key, ForeignType its kind (1 task summary,
-- 2 knowledge, 3 contact remark, 4 diary).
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

-- Attachment: file attachments of tasks, contacts, knowledge documents and
-- diary entries (ForeignType 1 to 4). AttachmentLink: 0 link to a file on
-- disk, 1 copy in the account's attachment folder, 2 content in FileBlob.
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

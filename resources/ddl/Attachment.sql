CREATE TABLE PlaceholderAttachment (ID INT);

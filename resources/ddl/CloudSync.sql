CREATE TABLE PlaceholderCloudSync (ID INT);

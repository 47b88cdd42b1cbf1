CREATE TABLE PlaceholderConfig (ID INT);

CREATE TABLE PlaceholderKnowledge (ID INT);

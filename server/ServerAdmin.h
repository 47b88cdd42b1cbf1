#pragma once
// The administration commands of daymark-server:
//
//   user add NAME      asks the password twice (on the terminal without
//                      echo, else two lines of standard input)
//   user passwd NAME   the same, for an existing account
//   user disable NAME / user enable NAME
//   user delete NAME   removes the account, its file and partial uploads
//   user list          name, id, made, last login ("never" for an account
//                      never logged in to), enabled or disabled
//   compact [--older-than DAYS] [--unused-days DAYS] [--dry-run|--yes]
//                      --older-than: drops removals older than that which
//                      every device of their account has fetched, however
//                      long one has been away (counts those it keeps);
//                      --unused-days: removes the accounts never logged in
//                      to that were made that long ago and hold no data
//                      (registrations nobody used), only with --yes or a
//                      "y" typed on a terminal (without either it changes
//                      nothing and ends with 2); --dry-run lists what it
//                      would drop and remove and changes nothing
//
// compact and user delete change the accounts' files: they hold the data
// folder's lock while they run (TDataFolderLock), and while a server holds
// it they change nothing, say so and end with 1. The others change only
// server.db and run beside a server.
//
// Passwords are turned into the digest the program sends, and only its
// salted hash is stored.
#include "server/ServerOptions.h"
#include "server/ServerStore.h"

#include <functional>

int RunServerAdmin(IServerStore& AStore, const TServerCommandLine& ALine,
                   const std::function<void(const QString&)>& ALog);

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
//   device list NAME   the account's devices, the one seen last first: tag,
//                      last seen ("forgotten" once forgotten), the revision
//                      fetched of the account's, and "downloads in full
//                      when it comes back" for one that missed a removal
//                      compact dropped
//   device forget NAME TAG
//                      takes the device for gone (lost, or its program
//                      folder moved, which makes a new tag): it holds no
//                      removal back from compact; should it come back, it
//                      downloads in full where it missed a dropped removal
//   compact [--older-than DAYS] [--unused-days DAYS] [--dry-run|--yes]
//                      --older-than: drops removals older than that which
//                      every device of their account seen within that time
//                      has fetched (counts those it keeps); a device unseen
//                      for longer holds none back, and one that missed a
//                      removal dropped downloads in full when it comes
//                      back, its copy replaced;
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

#pragma once
// What the contact store adds to the data centre: the contact options
// (gContactOptions while connected, its tags as the tag pick list), the
// distinct values of the contact editors' pick lists, the category order
// repair, the shared category model and the category tree state (slots
// dmContactCategory and dmContactCategoryTree), the shared contact list and
// the contact-task models, the day's birthdays (slot
// dmContactBirthdayRemind, which answers the reminder module's birthday
// hook), and the reloads after a restore. The program calls this once,
// before the data centre is made.
void RegisterContactStore();

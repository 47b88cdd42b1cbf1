#pragma once
// What the contact store adds to the data centre: the distinct values of
// the contact editors' pick lists, the shared contact list and the
// contact-task models. The program calls this once, before the
// data centre is made.
void RegisterContactStore();

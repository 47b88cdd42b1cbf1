// Defines one integer with external linkage that starts at zero.
int x = 0;

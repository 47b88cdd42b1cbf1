#pragma once
// The reversible scrambler of remembered passwords (the general options
// keep the login password in this form). It hides the text from a glance
// at the options file, nothing more: it is no encryption.
#include <QString>

// The UTF-16LE bytes of the text, each XOR-ed with a 16-bit feedback state
// seeded from the key, written as upper-case hexadecimal (four digits per
// character). Unscrambling stops at the first pair that is not hexadecimal.
QString ScrambleText(const QString& text, int key);
QString UnscrambleText(const QString& text, int key);

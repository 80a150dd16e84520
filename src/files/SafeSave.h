// Saving a whole file without disturbing what the user set up around it: its links, owner,
// group and permissions, and whatever stands at the name when that is not a plain file.
// Private to the schedule files; not part of the module's public header.
#pragma once

#include <string>

// Makes `text` the whole content of `filename`: 0 when saved, 1 after an error line (nothing
// replaced; an in-place write that failed part way says the file may be incomplete).
int SafeSave_WriteFile(const char *filename, const std::string &text);
// Why the last SafeSave_WriteFile failed ("path: reason"); empty when it saved.
const std::string &SafeSave_LastError();

// LogLine: the one writer of the program's log lines, "file line: message [value]" on standard
// error. It needs neither GTK nor GLib, so the engine uses it and still builds on its own. Each
// module keeps its own debug switch and passes whether it is on; the modules' macros fill in
// the source file and line.
#pragma once

// A debug line when `show` is non-zero: the base name of `file`, the line, the message and the
// value if any (a null text prints as empty).
void main_LogLine(int show, const char *file, int line, const char *message);
void main_LogLine(int show, const char *file, int line, const char *message, int value);
void main_LogLine(int show, const char *file, int line, const char *message, unsigned value);
void main_LogLine(int show, const char *file, int line, const char *message, double value);
void main_LogLine(int show, const char *file, int line, const char *message, const char *value);
void main_LogLine(int show, const char *file, int line, const char *message, const void *value);
// An error line, "file line: #Error# message [value]", printed whatever the debug switches say.
void main_LogError(const char *file, int line, const char *message);
void main_LogError(const char *file, int line, const char *message, int value);
void main_LogError(const char *file, int line, const char *message, const char *value);

// Schedule files: the markup reader (ParserXML), the .sonaxis schedule format with its reader,
// writer and built-in default schedule, the schedule information strings, and the importer for
// the older plain-text schedule format.
#pragma once

#include <cstdio>

typedef struct _GtkWidget GtkWidget;

// ---- Constants ----------------------------------------------------------------------------

constexpr int PARSERXML_ELEMENT_SIZE = 512;  // bytes of the current-element buffer (511 + NUL)
constexpr const char *main_SONAXISFILE_VERSION = "1.20070707";  // format version written/expected

// ---- Records ------------------------------------------------------------------------------

// The markup reader's user handler: (element, attribute, value). Attribute non-null: an
// attribute; attribute null and value non-null: text; both null: the element closed.
typedef void (*ParserXML_UserHandler)(const char *element, const char *attribute,
                                      const char *value);

// ---- Globals ------------------------------------------------------------------------------
// All of this module's state belongs to the thread that reads or writes a schedule file (the
// window's main thread, or the console start-up); one parse runs at a time.

extern ParserXML_UserHandler UserParserXMLHandler;             // where the markup reader delivers
extern char ParserXML_CurrentElement[PARSERXML_ELEMENT_SIZE];  // name of the open element
extern int ParserXML_AbortFlag;  // a handler sets it non-zero to stop delivery for this parse

extern char *main_Info_Title;              // title of the loaded schedule (never null after reset)
extern char *main_Info_Description;        // description of the loaded schedule
extern char *main_Info_Author;             // author of the loaded schedule
extern int main_Sonaxis2File;              // non-zero once a read met the format-version element
extern int main_ParserXML_VoiceCount;      // voices counted in the file being read
extern int main_ParserXML_EntryCount;      // entries counted in the file being read
extern const char main_DefaultSchedule[];  // the built-in default schedule file text
// Tells the user, in one line, that a file was imported as an old plain-text schedule: in the
// window's status bar, on standard error in console mode (tests install their own).
extern void (*main_LegacyImportNotice)(const char *message);

// ---- Markup reader ------------------------------------------------------------------------

// Makes `handler` receive every later parse.
void SetUserParserXMLHandler(ParserXML_UserHandler handler);
// Parses a markup file (a leading UTF-8 byte-order mark is skipped): 0 parsed, 1 unreadable or
// not well formed, else the abort flag.
int ParserXML_parse_file_xml(const char *filename);
// Parses markup text in memory (length in bytes); results as for a file.
int ParserXML_parse_gchararray_xml(const char *text, long length);
// Why the last parse failed, with GLib's line and character position; empty after success.
const char *ParserXML_ErrorText();
// The initial handler: prints each call on standard error.
void DefaultParserXMLHandler(const char *element, const char *attribute, const char *value);
// Stand-alone dump of the markup file named by argv[1]; 1 without an argument.
int ParserXML_main(int argc, char **argv);

// ---- Schedule files -----------------------------------------------------------------------

// Empties the title, description and author of the schedule.
void main_ResetScheduleInfo();
// Makes the default schedule file in the program directory the current schedule file and
// writes the built-in default schedule into it ("Failed to open file for writing!" if it can't).
void main_WriteDefaultFile();
// Saves the schedule graph and the engine's overall settings to `filename`, keeping the file's
// links, owner, group and permissions and never writing to a device or pipe; a plain file is
// replaced only once the new one is complete. A graph without points writes nothing.
// 0 when saved, 1 when not (after an error line).
int main_XMLWriteFile(const char *filename);
// Why the last main_XMLWriteFile did not save, in words for the user.
const char *main_XMLWriteFile_ErrorText();
// Reads a schedule file (or imports a legacy one) into the graph and the engine; `merge` 1
// appends its voices. 0 when loaded; -1 when nothing was loaded, and then the graph, the
// engine, its settings, the information strings and the current file name are as before.
int main_XMLReadFile(const char *filename, GtkWidget *graphView, int merge);
// Counting-pass handler of the reader.
void main_XMLParser_counter(const char *element, const char *attribute, const char *value);
// Data-pass handler of the reader.
void main_XMLParser(const char *element, const char *attribute, const char *value);
// Stores one entry field (parent, duration, volumes, frequencies, state) into the staged entry
// `entryIndex`; 0 when `name` is an entry field, 1 when it is not.
int main_XMLEventDataParser(const char *name, const char *value, int entryIndex);

// ---- Legacy schedules ---------------------------------------------------------------------

// Imports a plain-text schedule of the first generation as a tone voice and a noise voice.
// 1 when imported; 0 when the file cannot be opened, holds fewer than three numbers or memory
// ran out (an error line says which), and nothing was changed.
int main_SONAXIS1FILE_SchedFilenameToSchedule(const char *filename);
// Reads one bracketed command (opening bracket already consumed) into the legacy settings.
void main_SONAXIS1FILE_ParseCmd(FILE *file);
// Builds the two-voice graph from comma-separated number text and the legacy settings;
// 1 when built, 0 (nothing changed) when the text holds fewer than three numbers or memory
// ran out.
int main_SONAXIS1FILE_SchedBuffToSchedule(const char *numbers);

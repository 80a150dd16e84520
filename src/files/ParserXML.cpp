// ParserXML: a thin front end over GLib's markup parser that turns a document into a flat
// stream of (element, attribute, value) calls to one user handler.
#include "files/SonaxisFiles.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <string>

ParserXML_UserHandler UserParserXMLHandler = DefaultParserXMLHandler;
char ParserXML_CurrentElement[PARSERXML_ELEMENT_SIZE] = "";
int ParserXML_AbortFlag = 0;

namespace {

// GLib's description of the last failure ("Error on line N char M: ..."), empty after a parse
// that succeeded.
std::string lastError;

// GMarkup hands text over with a length and no promise of a terminator; the handler wants a C
// string. One buffer reused for the whole parse keeps large files from allocating per piece.
std::string textPiece;

struct ContextFree {
  void operator()(GMarkupParseContext *context) const { g_markup_parse_context_free(context); }
};
using ContextPtr = std::unique_ptr<GMarkupParseContext, ContextFree>;

void startElement(GMarkupParseContext *, const gchar *elementName, const gchar **attributeNames,
                  const gchar **attributeValues, gpointer, GError **) {
  if (ParserXML_AbortFlag != 0) return;
  // Longer names are cut to the buffer; no element of the schedule format comes near it.
  g_strlcpy(ParserXML_CurrentElement, elementName, sizeof ParserXML_CurrentElement);
  for (int i = 0; attributeNames[i] != nullptr; ++i) {
    UserParserXMLHandler(ParserXML_CurrentElement, attributeNames[i], attributeValues[i]);
    if (ParserXML_AbortFlag != 0) return;
  }
}

void endElement(GMarkupParseContext *, const gchar *elementName, gpointer, GError **) {
  if (ParserXML_AbortFlag != 0) return;
  UserParserXMLHandler(elementName, nullptr, nullptr);
  ParserXML_CurrentElement[0] = '\0';
}

void textHandler(GMarkupParseContext *, const gchar *text, gsize textLength, gpointer, GError **) {
  if (ParserXML_AbortFlag != 0) return;
  if (text == nullptr) {
    fprintf(stderr, "ParserXML: #Error# %s\n", "ParserXML_text_handler: text == NULL!");
    return;
  }
  // Only the first character decides: the pretty-printing between elements starts with a
  // line feed or an indent, so whole pieces led by a blank are layout, not content.
  if (textLength == 0) return;
  switch (text[0]) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
      return;
    default:
      break;
  }
  textPiece.assign(text, textLength);
  UserParserXMLHandler(ParserXML_CurrentElement, nullptr, textPiece.c_str());
}

void ParserXML_passthrough_handler(GMarkupParseContext *, const gchar *, gsize, gpointer,
                                   GError **) {}

void ParserXML_error_handler(GMarkupParseContext *, GError *, gpointer) {}

const GMarkupParser parser = {startElement, endElement, textHandler, ParserXML_passthrough_handler,
                              ParserXML_error_handler};

void beginParse() {
  ParserXML_AbortFlag = 0;
  ParserXML_CurrentElement[0] = '\0';
  lastError.clear();
}

bool failed(GError *error, GMarkupParseContext *context = nullptr) {
  lastError = error != nullptr ? error->message : "not well formed";
  if (error != nullptr) g_error_free(error);
  // Most of GLib's texts name the line and the character; some (an unknown entity) only the
  // line, so the parser's own position is added to those.
  if (context != nullptr && lastError.find(" char ") == std::string::npos) {
    int line = 0, character = 0;
    g_markup_parse_context_get_position(context, &line, &character);
    lastError += " (line " + std::to_string(line) + " char " + std::to_string(character) + ")";
  }
  return true;
}

int parseText(const char *text, gssize length) {
  // Editors on some systems start UTF-8 files with a byte-order mark, which GMarkup refuses as
  // text before the document; it carries nothing, so it is skipped.
  if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    length -= 3;
  }
  ContextPtr context(g_markup_parse_context_new(&parser, GMarkupParseFlags(0), nullptr, nullptr));
  GError *error = nullptr;
  if (!g_markup_parse_context_parse(context.get(), text, length, &error) &&
      failed(error, context.get()))
    return 1;
  if (!g_markup_parse_context_end_parse(context.get(), &error) && failed(error, context.get()))
    return 1;
  return ParserXML_AbortFlag;
}

}  // namespace

void SetUserParserXMLHandler(ParserXML_UserHandler handler) { UserParserXMLHandler = handler; }

int ParserXML_parse_file_xml(const char *filename) {
  beginParse();
  if (filename == nullptr) return 1;
  gchar *raw = nullptr;
  gsize length = 0;
  GError *error = nullptr;
  if (!g_file_get_contents(filename, &raw, &length, &error)) {
    fprintf(stderr, "%s\n", error != nullptr ? error->message : filename);
    failed(error);
    return 1;
  }
  std::unique_ptr<gchar, decltype(&g_free)> contents(raw, g_free);
  return parseText(contents.get(), gssize(length));
}

int ParserXML_parse_gchararray_xml(const char *text, long length) {
  beginParse();
  if (text == nullptr) return 1;
  return parseText(text, gssize(length));
}

const char *ParserXML_ErrorText() { return lastError.c_str(); }

void DefaultParserXMLHandler(const char *element, const char *attribute, const char *value) {
  fprintf(stderr, "ParserXML: Element: %s, ", element);
  if (attribute != nullptr) fprintf(stderr, "Atribute: %s, ", attribute);
  if (value != nullptr) fprintf(stderr, "Value: %s\n", value);
}

int ParserXML_main(int argc, char **argv) {
  if (argc < 2 || argv[1] == nullptr) {
    fprintf(stderr, "Give a markup file on the command line\n");
    return 1;
  }
  SetUserParserXMLHandler(DefaultParserXMLHandler);
  return ParserXML_parse_file_xml(argv[1]);
}

/*
 * Splits a script into statements at the current terminator, which starts as ";" and lives only
 * for one call. SkipQuoted makes the main loop jump over literals, quoted names and comments, so a
 * terminator inside them is not matched. Each piece goes to finish, which trims it and uses a
 * normalised copy only for recognition. finish changes the terminator on SET TERM, drops blank
 * pieces and tool settings, and marks COMMIT and ROLLBACK. The stored text is the trimmed
 * original.
 */
#include "db/SqlScript.h"

#include <cctype>

namespace db {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The statement without comments and with blanks collapsed to one, in upper
// case: enough to recognise the few commands the splitter handles itself.
std::string Normalised(std::string_view s) {
  // Literals are not skipped here, so their contents are upper-cased too; the result only feeds
  // keyword matching. Example: "set  term ^" gives "SET TERM ^".
  std::string out;
  size_t i = 0;
  bool blank = false;
  while (i < s.size()) {
    if (s.compare(i, 2, "--") == 0) {
      size_t j = s.find('\n', i);
      i = j == std::string_view::npos ? s.size() : j;
      blank = true;
      continue;
    }
    if (s.compare(i, 2, "/*") == 0) {
      size_t j = s.find("*/", i + 2);
      i = j == std::string_view::npos ? s.size() : j + 2;
      blank = true;
      continue;
    }
    const char c = s[i++];
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool StartsWithWord(const std::string& s, const std::string& w) {
  // A word boundary is required: "SET LISTING" does not match "SET LIST", and "SET PLANONLY" needs
  // its own entry.
  return s.compare(0, w.size(), w) == 0 && (s.size() == w.size() || s[w.size()] == ' ');
}

bool IsToolSetting(const std::string& norm) {
  static const char* const kSettings[] = {
      "SET AUTODDL",  "SET SQL DIALECT", "SET NAMES", "SET ECHO",        "SET BAIL",
      "SET LIST",     "SET HEADING",     "SET STATS", "SET COUNT",       "SET PLAN",
      "SET PLANONLY", "SET WARNINGS",    "SET WNG",   "SET BLOBDISPLAY", "SET TIME",
  };
  for (const char* s : kSettings)
    if (StartsWithWord(norm, s)) return true;
  return false;
}

// Where the literal, quoted name or comment starting at i ends; i itself
// when nothing starts there.
size_t SkipQuoted(std::string_view s, size_t i) {
  const char c = s[i];
  if (c == '\'' || c == '"') {
    size_t j = i + 1;
    while (j < s.size()) {
      if (s[j] == c) {
        if (j + 1 < s.size() && s[j + 1] == c) {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    return s.size();
  }
  if (s.compare(i, 2, "--") == 0) {
    size_t j = s.find('\n', i);
    // Unlike Normalised, a line comment here ends after the newline.
    return j == std::string_view::npos ? s.size() : j + 1;
  }
  if (s.compare(i, 2, "/*") == 0) {
    size_t j = s.find("*/", i + 2);
    return j == std::string_view::npos ? s.size() : j + 2;
  }
  return i;
}

}  // namespace

std::vector<TScriptStatement> SplitSqlScript(std::string_view script) {
  std::vector<TScriptStatement> out;
  std::string term = ";";
  size_t start = 0;
  size_t i = 0;
  auto finish = [&](size_t end) {
    std::string text = TrimBlanks(script.substr(start, end - start));
    const std::string norm = Normalised(text);
    if (norm.empty()) return;
    // Example with term ";": the text "SET TERM ^ ;" yields the piece "SET TERM ^", t is "^", and
    // "^" becomes the terminator. Later, "SET TERM ; ^" restores ";".
    if (StartsWithWord(norm, "SET TERM")) {
      std::string t = TrimBlanks(norm.substr(8));
      // More than one word after SET TERM leaves the terminator unchanged, but the piece is still
      // dropped.
      if (!t.empty() && t.find(' ') == std::string::npos) {
        // Take the new terminator as written (not upper-cased).
        std::string raw = TrimBlanks(text);
        // The last blank-separated token of the original text is taken, so a letter terminator
        // keeps its case.
        size_t p = raw.size();
        while (p > 0 && !IsBlank(raw[p - 1])) --p;
        term = raw.substr(p);
      }
      return;
    }
    if (IsToolSetting(norm)) return;
    TScriptStatement st;
    // Only these exact forms are marked; "COMMIT RETAIN" stays an Sql statement.
    if (norm == "COMMIT" || norm == "COMMIT WORK")
      st.Kind = TScriptStatement::TKind::Commit;
    else if (norm == "ROLLBACK" || norm == "ROLLBACK WORK")
      st.Kind = TScriptStatement::TKind::Rollback;
    st.Text = std::move(text);
    out.push_back(std::move(st));
  };
  while (i < script.size()) {
    size_t j = SkipQuoted(script, i);
    if (j != i) {
      i = j;
      continue;
    }
    // The terminator is compared exactly, so case matters.
    if (script.compare(i, term.size(), term) == 0) {
      finish(i);
      i += term.size();
      start = i;
      continue;
    }
    ++i;
  }
  // A trailing piece with no terminator is still kept if it is not blank.
  finish(script.size());
  return out;
}

}  // namespace db
